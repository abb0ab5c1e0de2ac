// The controller link test without its window: the exact command sequence for
// both repeat counts, the pauses and synchronisation points on a recording
// clock, the log settings along the way, and a dropped TCP link.
#include "common/clock.h"
#include "link/expected_link_test.h"
#include "link/link_test.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"
#include "support/fd_pair.h"

#include <QtTest>

namespace {

// Sleeps, event pumps, sends and log changes in the order they happen.
class Recorder final : public Clock {
public:
    Recorder() { InstallClock(this); }
    ~Recorder() override { InstallClock(nullptr); }
    double Now() override { return 46000.5 + double(ms_) / 86400000.0; }
    qint64 MonotonicMs() override { return ms_; }
    void SleepMs(int ms) override {
        ms_ += ms;
        events << "sleep " + QByteArray::number(ms);
    }
    QList<QByteArray> events;

private:
    qint64 ms_ = 0;
};

LinkTestLog recordingLog(QList<QByteArray>& events) {
    LinkTestLog log;
    log.setKeepAllLines = [&events](bool on) { events << "keep " + QByteArray::number(on); };
    log.setRxOnly = [&events](bool on) { events << "rx only " + QByteArray::number(on); };
    log.setIgnoreTrackStatus = [&events](bool on) {
        events << "ignore TS " + QByteArray::number(on);
    };
    log.show = [&events] { events << "show"; };
    log.clear = [&events] { events << "clear"; };
    return log;
}

} // namespace

class TestLinkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandSequence_data();
    void commandSequence();
    void pausesAndSyncPoints();
    void logSettingsAlongTheRun();
    void droppedLinkWarnsOnce();
};

void TestLinkTest::commandSequence_data() {
    QTest::addColumn<int>("repeats");
    QTest::newRow("short") << int(LinkTest::kShortRepeats);
    QTest::newRow("long") << int(LinkTest::kLongRepeats);
}

void TestLinkTest::commandSequence() {
    QFETCH(int, repeats);
    FakeClock clock;
    ControllerLink link; // no port: every send is only logged
    QList<QByteArray> sent;
    link.LogHook = [&sent](const QByteArray& text, bool split) {
        if (split)
            sent << text;
    };
    int pumps = 0;
    LinkTest test(link, {});
    test.ProcessEvents = [&pumps] { ++pumps; };
    QElapsedTimer timer;
    timer.start();
    test.Run(repeats);
    qInfo("%d repetitions: %lld ms", repeats, timer.elapsed());

    const QList<QByteArray> expected = expectedCommands(repeats);
    const QList<QList<QByteArray>> got = phases(sent);
    const QList<QList<QByteArray>> want = phases(expected);
    QCOMPARE(got.size(), 6);
    const char* names[] = {
        "M1 and emergency stops", "engine selection", "engine queries", "speeds", "track power",
        "functions and idle"};
    for (qsizetype p = 0; p < want.size(); ++p) {
        qInfo("%-22s %6lld commands", names[p], qint64(got[p].size()));
        QCOMPARE(got[p], want[p]);
    }
    QCOMPARE(sent, expected);
    QCOMPARE(sent.count("!"), repeats);
    QCOMPARE(sent.count("PA1\n"), repeats / 2);
    QCOMPARE(sent.count("PB0\n"), repeats / 2);
    // Six pauses per repetition and 314 for the fixed steps.
    QCOMPARE(pumps, 6 * repeats + 314);
}

void TestLinkTest::pausesAndSyncPoints() {
    Recorder clock;
    ControllerLink link;
    link.LogHook = [&clock](const QByteArray& text, bool split) {
        if (split)
            clock.events << "send " + text;
    };
    LinkTest test(link, {});
    test.ProcessEvents = [&clock] { clock.events << "events"; };
    test.Run(LinkTest::kShortRepeats);

    const QList<QByteArray>& e = clock.events;
    int pauses = 0;
    int syncs = 0;
    QList<int> spread(11, 0);
    for (qsizetype i = 0; i < e.size(); ++i) {
        if (e[i] == "sleep 15") {
            // 15 ms, then 0..10 ms more, then the events once.
            QVERIFY(i + 2 < e.size());
            QVERIFY2(e[i + 1].startsWith("sleep "), e[i + 1].constData());
            const int extra = e[i + 1].mid(6).toInt();
            QVERIFY2(extra >= 0 && extra <= 10, e[i + 1].constData());
            ++spread[extra];
            QCOMPARE(e[i + 2], QByteArray("events"));
            ++pauses;
        } else if (e[i] == "send ?LPB\n") {
            // Half a second, and no events until the next command.
            QCOMPARE(e[i + 1], QByteArray("sleep 500"));
            for (qsizetype j = i + 2; j < e.size() && !e[j].startsWith("send "); ++j)
                QVERIFY2(e[j] != "events" && e[j] != "sleep 15", e[j].constData());
            ++syncs;
        }
    }
    QCOMPARE(pauses, 6 * LinkTest::kShortRepeats + 314);
    QCOMPARE(e.count("events"), pauses);
    QCOMPARE(syncs, 6);
    // Six synchronisation points and the one sleep of the drain that finds nothing.
    QCOMPARE(e.count("sleep 500"), 7);
    QCOMPARE(e.last(), QByteArray("sleep 500"));
    qInfo("extra pause ms 0..10 drawn: %s", qPrintable([&] {
              QStringList s;
              for (int v : spread)
                  s << QString::number(v);
              return s.join(u' ');
          }()));
    QVERIFY(spread.count(0) <= 2); // a random spread, not one value
}

void TestLinkTest::logSettingsAlongTheRun() {
    FakeClock clock;
    ControllerLink link;
    QList<QByteArray> events;
    link.LogHook = [&events](const QByteArray& text, bool split) {
        if (split)
            events << text;
    };
    LinkTest test(link, recordingLog(events));
    test.ProcessEvents = [] {};
    test.Run(4);
    const QList<QByteArray> expected = {"keep 1", "rx only 1", "show", "M1\n", "clear"};
    QCOMPARE(events.mid(0, 5), expected);
    // Received lines only until the speeds, track status from the power phase.
    QCOMPARE(events.indexOf("rx only 0") + 1, events.indexOf("E1\n", 6 + 4 + 127));
    const qsizetype ts = events.indexOf("ignore TS 0");
    QCOMPARE(events[ts + 1], QByteArray("PA1\n"));
    QCOMPARE(events[ts - 1], QByteArray("?LPB\n"));
    QCOMPARE(events.indexOf("?TS\n"), ts + 2);
    // The log keeps its cap again only after the drain, with track status ignored.
    QCOMPARE(events.mid(events.size() - 4),
             (QList<QByteArray>{"M0\n", "?LPB\n", "ignore TS 1", "keep 0"}));
    QCOMPARE(events.count("clear"), 1);
    QCOMPARE(events.count("show"), 1);
}

void TestLinkTest::droppedLinkWarnsOnce() {
    DialogScript script;
    FakeClock clock;
    FdPair pair;
    QVERIFY(MakeTcpPair(pair));
    ControllerLink link;
    link.LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    link.UseTCP = true;
    int sends = 0;
    link.LogHook = [&sends](const QByteArray&, bool split) { sends += split; };
    pair.closeB();

    script.answerMessage(mbOK);
    LinkTest test(link, {});
    test.ProcessEvents = [] {};
    test.Run(LinkTest::kShortRepeats);
    QCOMPARE(sends, int(expectedCommands(LinkTest::kShortRepeats).size()));
    QCOMPARE(script.messages().size(), 1);
    QVERIFY2(script.messages().constFirst().startsWith("Zorvel Wifi connection error: "),
             qPrintable(script.messages().constFirst()));
    QCOMPARE(script.calls().constFirst().type, MsgType::Warning);
    QVERIFY(script.unexpected().isEmpty());

    // After the run the user's next action that fails is told again.
    QVERIFY(!link.SendErrorShown);
    script.answerMessage(mbOK);
    link.NoteUserAction();
    link.Send("M0\n");
    QCOMPARE(script.messages().size(), 2);
}

QTEST_GUILESS_MAIN(TestLinkTest)
#include "tst_link_test.moc"
