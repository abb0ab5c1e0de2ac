// The service-mode window on a socket pair: its tick, how it applies each
// reply line, the gate in front of every action, the waits and their
// time-outs, the single-CV operations, the track outputs, the decoder reset
// menu, the speed-table file, files refused before they are read, and
// closing.
#include "service_fixture.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/hostile_files.h"

#include "common/clock.h"
#include "common/controls.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "service/multi_cv.h"
#include "service/sm_controls.h"
#include "service/sm_unit.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

using Writes = QList<QByteArray>;

namespace {

// Counts CR LF pairs, the line end of the files written here, and returns -1 when the file cannot
// be opened, so a missing file cannot equal an expected count.
int FileLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\r\n")) : -1;
}

// Plays the decoder on the controller's end of the pair while a batch run
// holds the event loop: records each command and answers it, after its delay,
// with the lines the test gives (none: the CV stays silent).
class DecoderPeer {
public:
    // One scripted response: the bytes to write back and how long after the command to write them.
    struct Answer {
        QByteArray lines; // LF included
        int delayMs = 0;
    };
    // take runs each time the notifier reports the peer's end readable; the notifier is a member
    // and the context of the connection and the timers below, so all of them end with the peer.
    DecoderPeer(int fd, std::function<Answer(const QByteArray&)> answer)
        : fd_(fd), answer_(std::move(answer)), notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { take(); });
    }

    // Every command received apart from the status poll, in order of arrival.
    Writes commands;
    // Commands that came while the answer to an earlier one was still due.
    int early = 0;

private:
    // Reads again until a read returns nothing, so commands that arrive together are all handled;
    // each read is recorded as one command, and the poll "?TS\n" is neither recorded nor answered.
    void take() {
        for (QByteArray m = ReadOnce(fd_, 0); !m.isEmpty(); m = ReadOnce(fd_, 0)) {
            if (m == "?TS\n")
                continue;
            commands << m;
            // due_ above zero means an earlier answer is still scheduled, so this command was sent
            // before that answer was written back.
            if (due_ > 0)
                ++early;
            // An answer without lines leaves the command unanswered and schedules nothing.
            const Answer a = answer_(m);
            if (a.lines.isEmpty())
                continue;
            ++due_;
            // The answer is written from a single-shot timer in the notifier's context; due_ falls
            // only once it is written, which is what early is measured against.
            QTimer::singleShot(a.delayMs, &notifier_, [this, lines = a.lines] {
                WriteAll(fd_, lines);
                --due_;
            });
        }
    }

    int fd_;
    std::function<Answer(const QByteArray&)> answer_;
    QSocketNotifier notifier_;
    // Answers scheduled and not yet written.
    int due_ = 0;
};

// The CV number of an "RV" or "WV" command.
int CommandCv(const QByteArray& command) {
    // mid(2) skips the two command letters and the part before "=" is the number (an RV command
    // has none, so the whole rest is taken); toInt gives 0 for text that is no number, and no
    // command asks for CV 0, so stopAt = 0 below matches nothing.
    const QByteArray digits = command.mid(2).split('=').first().trimmed();
    return digits.toInt();
}

} // namespace

// Each test gets a new ServiceFixture from init and loses it in cleanup; the windows are reached
// through the global form pointers such as ServiceModeForm.
class TestServiceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tickPollsEveryEighthAndSendsTheSlot();
    void statusLines_data();
    void statusLines();
    void cvResults_data();
    void cvResults();
    void controllerErrorLines();
    void canOperate_data();
    void canOperate();
    void readTimesOutFromTheSend();
    void writeWaitsItsTimeOut();
    void anyCvResultEndsTheWait();
    void cvRead();
    void cvWrite_data();
    void cvWrite();
    void cv29AndLongAddressWrites();
    void longAddressRead_data();
    void longAddressRead();
    void makerRead_data();
    void makerRead();
    void apo_data();
    void apo();
    void apoDoesNothingWhileBusy();
    void logButton();
    void openingSetsTheOutputs_data();
    void openingSetsTheOutputs();
    void useTrackBBox();
    void powerMenu_data();
    void powerMenu();
    void overloadResetItemAndStatusBar();
    void statusPanels();
    void decoderResetMenu_data();
    void decoderResetMenu();
    void linearFill_data();
    void linearFill();
    void speedTableFileRoundTrip();
    void speedTableLoadErrorsLeaveTheGrid();
    void speedTableSaveThatFailsKeepsTheOldFile();
    void hostileFilesRefused_data();
    void hostileFilesRefused();
    void largestSpeedTableFileLoads();
    void speedTableWriteChecksEveryCell();
    void speedTableWriteRefusesABadEndRow_data();
    void speedTableWriteRefusesABadEndRow();
    void closingRefusedWhileBusy();
    void waitsEndWithTheTimer();
    void batchWaitTakesOnlyAMatchingLine();
    void batchWaitWakesForTheLineOrAtItsDeadline();
    void batchWaitTakesABufferedLineAtOnce();
    void speedTableReadFillsOnlyItsOwnRows();
    void speedTableWriteWaitsForEachOk();
    void speedTableReadTakesBufferedAnswersAtOnce();
    void stopEndsOnlyItsOwnRun();
    void withoutCurrentSensor();
    void cvFileTakesAnyCvResult();

private:
    // Made afresh by init for each test and deleted by cleanup.
    ServiceFixture* f = nullptr;
    // Runs the handler while the window's timer runs and returns the writes it
    // made, without the poll.
    template <class Fn> Writes run(Fn&& handler) {
        f->writes();
        handler();
        return WithoutPoll(f->writes());
    }
};

// QVERIFY here fails the test before its body runs when the fixture could not be set up.
void TestServiceWindow::init() {
    f = new ServiceFixture;
    QVERIFY(f->ok());
}

// The script's leftovers are read before the fixture goes and checked after it is deleted, since a
// failing check returns at once and would otherwise leave the fixture alive.
void TestServiceWindow::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    const int pending = f->script.pendingAnswers();
    ServiceModeForm->Busy = false;
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    // Every scripted answer must have been used by a dialog.
    QCOMPARE(pending, 0);
}

// The timer is stopped so only f->tick() moves it, and Tag = 0 restarts its count, making the
// eighth tick the one that polls.
void TestServiceWindow::tickPollsEveryEighthAndSendsTheSlot() {
    f->open();
    ServiceModeForm->Timer->stop();
    ServiceModeForm->Timer->Tag = 0;
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(f->tick(), Writes{});
    // A command is handed over by setting OutCommand and raising OutCommandWaiting; the tick that
    // sends it lowers the flag.
    ServiceModeForm->OutCommand = "RV1\n";
    ServiceModeForm->OutCommandWaiting = true;
    // The poll first, then the waiting command, each in a write of its own.
    QCOMPARE(f->tick(), (Writes{"?TS\n", "RV1\n"}));
    QVERIFY(!ServiceModeForm->OutCommandWaiting);
    // The ninth tick sends nothing: the slot is empty and the next poll is eight ticks away.
    QCOMPARE(f->tick(), Writes{});
    // One line per tick.
    f->reply("CV1=3");
    f->reply("CV2=4");
    // With the spin box at 2, the first tick's CV1 result sets LastCVValue, and the second tick's
    // CV2 result, which matches the box, fills the edit.
    ServiceModeForm->seCVNumber->setValue(2);
    f->tick();
    QCOMPARE(ServiceModeForm->LastCVValue, quint8(3));
    f->tick();
    QCOMPARE(ServiceModeForm->edCVValue->text(), QStringLiteral("4"));
}

// Each row feeds its lines one per tick with the answers to the overload question queued, then
// checks how many questions came, panel 2's text, both outputs, the overload flag, the reset item
// and what was sent.
void TestServiceWindow::statusLines_data() {
    QTest::addColumn<Writes>("lines");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<bool>("aOn");
    QTest::addColumn<bool>("bOn");
    QTest::addColumn<bool>("overloaded");
    QTest::addColumn<bool>("resetItem");
    QTest::addColumn<Writes>("sent");

    QTest::newRow("both on") << Writes{"TS:AB:0123"} << QList<int>{} << 0 << "123mA" << true << true
                             << false << false << Writes{};
    // The same overload three times asks once.
    QTest::newRow("overload asked once")
        << Writes{"TS:**:NO-INA219", "TS:**:NO-INA219", "TS:**:NO-INA219"} << QList<int>{mbCancel}
        << 1 << "NO-INA219" << false << false << true << true << Writes{};
    // An OK line between two overloads makes the second one ask again.
    QTest::newRow("an OK line between makes it ask again")
        << Writes{"TS:**:NO-INA219", "OK", "TS:**:NO-INA219"} << QList<int>{mbCancel, mbCancel} << 2
        << "NO-INA219" << false << false << true << true << Writes{};
    // CV68=300 is a CV result whose value is out of range; unlike OK it does not re-arm the
    // question.
    QTest::newRow("a CV result that fails keeps the overload")
        << Writes{"TS:** 0", "CV68=300", "TS:** 0"} << QList<int>{mbCancel} << 1 << "0mA" << false
        << false << true << true << Writes{};
    // Yes writes OLRST on that same tick, and the reset item ends disabled while the flag stays
    // set.
    QTest::newRow("yes sends the reset at once")
        << Writes{"TS:** 0"} << QList<int>{mbYes} << 1 << "0mA" << false << false << true << false
        << Writes{"OLRST\n"};
    QTest::newRow("one star is no overload") << Writes{"TS:*B:250"} << QList<int>{} << 0 << "250mA"
                                             << false << true << false << false << Writes{};
    QTest::newRow("current that does not convert")
        << Writes{"TS:AB:12x"} << QList<int>{} << 0 << "TS ERROR" << true << true << false << false
        << Writes{};
    // TS:AB: is ignored, so the earlier line's 9mA stays on the panel.
    QTest::newRow("six characters is no status line")
        << Writes{"TS:AB 9", "TS:AB:"} << QList<int>{} << 0 << "9mA" << true << true << false
        << false << Writes{};
    // Although not a status line, TS:AB: clears the overload flag, while the reset item stays
    // enabled and nothing is asked again.
    QTest::newRow("six characters only clear the overload")
        << Writes{"TS:** 0", "TS:AB:"} << QList<int>{mbCancel} << 1 << "0mA" << false << false
        << false << true << Writes{};
    // The Yes to the first line sends OLRST and disables the item; the text current on the second
    // line enables it again although no overload is reported.
    QTest::newRow("text enables the reset item after an overload")
        << Writes{"TS:** 0", "TS:A- NO-INA219"} << QList<int>{mbYes} << 1 << "NO-INA219" << true
        << false << false << true << Writes{"OLRST\n"};
}

// Answers are queued before the lines so each question finds its answer; sent gathers each tick's
// writes without the poll.
void TestServiceWindow::statusLines() {
    QFETCH(Writes, lines);
    QFETCH(QList<int>, answers);
    f->open();
    ServiceModeForm->Timer->stop();
    for (const int a : answers)
        f->script.answerMessage(a);
    Writes sent;
    for (const QByteArray& line : lines) {
        f->reply(line);
        sent += WithoutPoll(f->tick());
    }
    const QStringList messages = f->script.messages();
    QTEST(int(messages.size()), "questions");
    for (const QString& m : messages)
        QCOMPARE(m, QStringLiteral("Overload detected, reset ?"));
    QTEST(ServiceModeForm->Status_Bar->PanelText(2), "panel");
    QTEST(ServiceModeForm->TrackAPowered, "aOn");
    QTEST(ServiceModeForm->TrackBPowered, "bOn");
    QTEST(ServiceModeForm->Overloaded, "overloaded");
    QTEST(ServiceModeForm->moOverloadReset->isEnabled(), "resetItem");
    QTEST(sent, "sent");
}

// A row of 0 skips the grid check. A result fills the edit only when its CV matches the spin box:
// CV29=37 with the box at 1 ticks bits 0, 2 and 5 (37 = 1 + 4 + 32) and leaves the edit empty.
void TestServiceWindow::cvResults_data() {
    QTest::addColumn<int>("cvNumber");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("bits"); // -1: boxes untouched
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<bool>("received");

    QTest::newRow("CV29 ticks bits 0, 2, 5") << 1 << QByteArray("CV29=37") << "" << 37 << ""
                                             << "" << 0 << "" << true;
    // Only the low six bits reach the six boxes: 230 gives 38 = 2 + 4 + 32; with the box at 29 the
    // value also shows in the edit.
    QTest::newRow("CV29 with the CV number at 29")
        << 29 << QByteArray("CV29=230") << "230" << 38 << ""
        << "" << 0 << "" << true;
    QTest::newRow("255, the highest value") << 3 << QByteArray("CV3=255") << "255" << -1 << ""
                                            << "" << 0 << "" << true;
    // A value above 255 is dropped whole: no box, no edit, no grid row (row 2 is CV 68) and
    // ReplyReceived stays false.
    QTest::newRow("value above 255 changes nothing")
        << 68 << QByteArray("CV68=300") << "" << -1 << ""
        << "" << 2 << "" << false;
    // The match with the spin box is not limited to CV 1024.
    QTest::newRow("CV beyond 1024 still fills the edit")
        << 300 << QByteArray("CV300=5") << "5" << -1 << ""
        << "" << 0 << "" << true;
    // Blanks around the equals sign and a trailing CR are accepted; speed-table row r is CV 66 +
    // r, so CV70 is row 4.
    QTest::newRow("speed table row") << 1 << QByteArray("CV70 = 9\r") << "" << -1 << ""
                                     << "" << 4 << "9" << true;
    // CV8 fills the maker edit with the table's name for its value; CV7 fills the model edit with
    // the number.
    QTest::newRow("maker") << 1 << QByteArray("CV8=13") << "" << -1 << "Public Domain && DIY"
                           << "" << 0 << "" << true;
    QTest::newRow("model") << 7 << QByteArray("CV7=12") << "12" << -1 << ""
                           << "12" << 0 << "" << true;
    // A CV line without an equals sign, or whose number does not convert, is not taken as a
    // result.
    QTest::newRow("no equals") << 1 << QByteArray("CV123") << "" << -1 << ""
                               << "" << 0 << "" << false;
    QTest::newRow("number does not convert") << 1 << QByteArray("CVx=1") << "" << -1 << ""
                                             << "" << 0 << "" << false;
}

void TestServiceWindow::cvResults() {
    QFETCH(int, cvNumber);
    QFETCH(QByteArray, line);
    QFETCH(int, bits);
    QFETCH(int, row);
    f->open();
    ServiceModeForm->Timer->stop();
    ServiceModeForm->seCVNumber->setValue(cvNumber);
    ServiceModeForm->cbCV29_Bit1->setChecked(true);
    // Bit 1 is ticked before each row, so rows that leave the boxes alone expect that box alone
    // ticked.
    const bool bit1Before = true;
    f->feed(line);
    QTEST(ServiceModeForm->edCVValue->text(), "value");
    // The six boxes are checked bit by bit against the expected value.
    for (int bit = 0; bit < 6; ++bit)
        QCOMPARE(ServiceModeForm->cbCV29[size_t(bit)]->isChecked(),
                 bits < 0 ? (bit == 1 && bit1Before) : ((bits >> bit) & 1) != 0);
    QTEST(ServiceModeForm->edMaker->text(), "maker");
    QTEST(ServiceModeForm->edModel->text(), "model");
    if (row > 0)
        QTEST(ServiceModeForm->sgSpeedtable->Cells(1, row), "rowText");
    QTEST(ServiceModeForm->ReplyReceived, "received");
}

// A lone "!" shows nothing; an error line with text is shown in an error box after the prefix
// "Controller error: ".
void TestServiceWindow::controllerErrorLines() {
    f->open();
    ServiceModeForm->Timer->stop();
    f->feed("!");
    QVERIFY(f->script.messages().isEmpty());
    f->script.answerMessage(mbOK);
    f->feed("!Out of range: RV2000");
    QCOMPARE(f->script.messages(), QStringList{"Controller error: !Out of range: RV2000"});
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
}

// CanOperate(isRead) shows one warning per reason it finds, in the listed order, and returns true
// only when it finds none.
void TestServiceWindow::canOperate_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("useB");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("isRead");
    QTest::addColumn<QStringList>("warnings");

    const QString power = QStringLiteral("Track Power is OFF.");
    QTest::newRow("A on") << QByteArray("TS:A- 100") << false << false << true << QStringList{};
    // Overload and power off are both reported, overload first.
    QTest::newRow("overload and power off, both said")
        << QByteArray("TS:** 0") << false << false << true
        << QStringList{"Overload detected, reset overload.", power};
    // With the B box ticked, track B's power decides; A being on is not enough.
    QTest::newRow("B chosen, only A on")
        << QByteArray("TS:A- 100") << true << false << false << QStringList{power};
    QTest::newRow("busy") << QByteArray("TS:A- 100") << false << true << false
                          << QStringList{"Previous Read/Write not yet complete."};
    // A text current refuses reads; the write row below passes with the same line.
    QTest::newRow("read without sensor")
        << QByteArray("TS:A- NO-INA219") << false << false << true
        << QStringList{"Cannot perform read operations without INA219."};
    QTest::newRow("write without sensor")
        << QByteArray("TS:A- NO-INA219") << false << false << false << QStringList{};
    // A current that fails to convert refuses writes as well as reads.
    QTest::newRow("track status error")
        << QByteArray("TS:A- 12x") << false << false << false
        << QStringList{"Cannot perform operations with track status error."};
}

// An overload line asks its question, so a Cancel is queued; the script is then cleared so only
// CanOperate's dialogs are counted, and each must be a warning.
void TestServiceWindow::canOperate() {
    QFETCH(QByteArray, status);
    QFETCH(bool, useB);
    QFETCH(bool, busy);
    QFETCH(bool, isRead);
    QFETCH(QStringList, warnings);
    f->open();
    ServiceModeForm->Timer->stop();
    if (status.startsWith("TS:**"))
        f->script.answerMessage(mbCancel);
    f->feed(status);
    f->script.clear();
    ServiceModeForm->cbUseTrackB->setChecked(useB);
    ServiceModeForm->Busy = busy;
    for (int i = 0; i < warnings.size(); ++i)
        f->script.answerMessage(mbOK);
    QCOMPARE(ServiceModeForm->CanOperate(isRead), warnings.isEmpty());
    QCOMPARE(f->script.messages(), warnings);
    for (const DialogScript::Call& c : f->script.calls())
        QCOMPARE(c.type, MsgType::Warning);
}

// On a clock that the window's ticks move on by their 50 ms, a wait ends on the
// first tick past its time-out, counted from the tick that sent the command,
// however late a busy machine runs the ticks.
void TestServiceWindow::readTimesOutFromTheSend() {
    f->open();
    f->powerA();
    ServiceModeForm->edCVValue->setText(QStringLiteral("old"));
    // The clock moves on 50 ms with each tick of the window's timer, so the wait's length is
    // counted in ticks, not in real time.
    const TickDrivenClock clock(*ServiceModeForm->Timer, 50);
    const SendTimes sentAt(*ComPortForm, [] { return MonotonicMs(); });
    const Writes sent = run([] { ServiceModeForm->btnCVReadClick(); });
    const qint64 ended = MonotonicMs();
    QCOMPARE(sent, Writes{"RV1\n"});
    // 3200 ms is the read's time-out, and the wait ends one 50 ms tick past it.
    QCOMPARE(ended - sentAt.of("RV1\n").value(0), qint64(3200 + 50));
    // With no answer the edit, emptied as the read began, stays empty, and the button and Busy are
    // restored.
    QVERIFY(!ServiceModeForm->ReplyReceived);
    QVERIFY(ServiceModeForm->edCVValue->text().isEmpty());
    QVERIFY(ServiceModeForm->btnCVRead->isEnabled());
    QVERIFY(!ServiceModeForm->Busy);
}

void TestServiceWindow::writeWaitsItsTimeOut() {
    f->open();
    f->powerA();
    ServiceModeForm->edCVValue->setText(QStringLiteral("5"));
    f->reply("OK"); // an acknowledgement does not end a write's wait
    const TickDrivenClock clock(*ServiceModeForm->Timer, 50);
    const SendTimes sentAt(*ComPortForm, [] { return MonotonicMs(); });
    const Writes sent = run([] { ServiceModeForm->btnCVWriteClick(); });
    const qint64 ended = MonotonicMs();
    QCOMPARE(sent, Writes{"WV1=5\n"});
    // A write waits 300 ms, against 3200 ms for a read.
    QCOMPARE(ended - sentAt.of("WV1=5\n").value(0), qint64(300 + 50));
}

void TestServiceWindow::anyCvResultEndsTheWait() {
    f->open();
    f->powerA();
    f->reply("CV68=300"); // out of range: does not end it
    f->reply("CV5=1");    // another CV's late answer: does
    QElapsedTimer clock;
    clock.start();
    run([] { ServiceModeForm->btnCVReadClick(); });
    // Under 1000 ms, far below the 3200 ms read time-out, so CV5's line ended the wait;
    // LastCVValue takes its value although CV1 was asked for.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(ServiceModeForm->ReplyReceived);
    QCOMPARE(ServiceModeForm->LastCVValue, quint8(1));
}

void TestServiceWindow::cvRead() {
    f->open();
    f->powerA();
    ServiceModeForm->seCVNumber->setValue(17);
    ServiceModeForm->edCVValue->setText(QStringLiteral("old"));
    f->reply("CV17=192");
    // The answer is queued before the click and taken during the read's wait.
    QCOMPARE(run([] { ServiceModeForm->btnCVReadClick(); }), Writes{"RV17\n"});
    QCOMPARE(ServiceModeForm->edCVValue->text(), QStringLiteral("192"));
    // Refused: nothing sent, the edit not emptied.
    f->script.answerMessage(mbOK);
    // Both outputs off, so the gate refuses with the power warning.
    f->feed("TS:-- 0");
    QCOMPARE(run([] { ServiceModeForm->btnCVReadClick(); }), Writes{});
    QCOMPARE(ServiceModeForm->edCVValue->text(), QStringLiteral("192"));
    QCOMPARE(f->script.messages(), QStringList{"Track Power is OFF."});
}

// The text is read as a whole number and must be 0 to 255; a refusal echoes the text as typed.
void TestServiceWindow::cvWrite_data() {
    QTest::addColumn<int>("cv");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<Writes>("sent");
    QTest::newRow("plain") << 3 << "7" << QStringList{} << Writes{"WV3=7\n"};
    QTest::newRow("leading zero goes as its number")
        << 3 << "07" << QStringList{} << Writes{"WV3=7\n"};
    QTest::newRow("255") << 3 << "255" << QStringList{} << Writes{"WV3=255\n"};
    QTest::newRow("256") << 3 << "256" << QStringList{"CV value invalid 256"} << Writes{};
    QTest::newRow("-1") << 3 << "-1" << QStringList{"CV value invalid -1"} << Writes{};
    QTest::newRow("letters") << 3 << "x1" << QStringList{"CV value invalid x1"} << Writes{};
    // CV7 gets a note first, and the write is sent anyway.
    QTest::newRow("CV7 note first")
        << 7 << "1" << QStringList{"CV 7 maybe read only.\r\nWrite attempt will be made."}
        << Writes{"WV7=1\n"};
}

void TestServiceWindow::cvWrite() {
    QFETCH(int, cv);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    f->open();
    f->powerA();
    ServiceModeForm->seCVNumber->setValue(cv);
    ServiceModeForm->edCVValue->setText(text);
    for (int i = 0; i < messages.size(); ++i)
        f->script.answerMessage(mbOK);
    QTEST(run([] { ServiceModeForm->btnCVWriteClick(); }), "sent");
    QCOMPARE(f->script.messages(), messages);
    // The write button is enabled again after each row, refused or sent.
    QVERIFY(ServiceModeForm->btnCVWrite->isEnabled());
}

void TestServiceWindow::cv29AndLongAddressWrites() {
    f->open();
    f->powerA();
    for (QCheckBox* box : ServiceModeForm->cbCV29)
        box->setChecked(false);
    // Bits 0 and 5 give 1 + 32 = 33 for CV29.
    ServiceModeForm->cbCV29_Bit0->setChecked(true);
    ServiceModeForm->cbCV29_Bit5->setChecked(true);
    QCOMPARE(run([] { ServiceModeForm->btnWriteCV29Click(); }), Writes{"WV29=33\n"});
    ServiceModeForm->seLongAddress->setValue(1000);
    // 1000 = 3 * 256 + 232, so CV18 gets 232 and CV17 gets 192 + 3 = 195; address 0 still writes
    // 192 to CV17.
    QCOMPARE(run([] { ServiceModeForm->btnWriteLongAddrClick(); }),
             (Writes{"WV17=195\n", "WV18=232\n"}));
    ServiceModeForm->seLongAddress->setValue(0);
    QCOMPARE(run([] { ServiceModeForm->btnWriteLongAddrClick(); }),
             (Writes{"WV17=192\n", "WV18=0\n"}));
    // The generic reset writes 8 to CV8.
    QCOMPARE(run([] { ServiceModeForm->btnGenResetClick(); }), Writes{"WV8=8\n"});
}

void TestServiceWindow::longAddressRead_data() {
    QTest::addColumn<QByteArray>("first");  // in the link before the read
    QTest::addColumn<QByteArray>("second"); // once RV18 has gone out; empty: silent
    QTest::addColumn<Writes>("sent");
    QTest::addColumn<int>("address");
    const Writes both{"RV17\n", "RV18\n"};
    QTest::newRow("195 and 232") << QByteArray("CV17=195") << QByteArray("CV18=232") << both
                                 << 1000;
    // The address is CV17's low six bits times 256 plus CV18: CV17=3 gives 3 * 256 + 232 = 1000
    // without the top bits set.
    QTest::newRow("top bits ignored")
        << QByteArray("CV17=3") << QByteArray("CV18=232") << both << 1000;
    // CV17=231 has low six bits 39, and 39 * 256 + 255 = 10239; CV17=224 leaves only bit 5, 32 *
    // 256 = 8192.
    QTest::newRow("bit 5 of CV17, the highest address")
        << QByteArray("CV17=231") << QByteArray("CV18=255") << both << 10239;
    QTest::newRow("bit 5 of CV17 alone")
        << QByteArray("CV17=224") << QByteArray("CV18=0") << both << 8192;
    // When CV18 stays silent, or its wait ends on another CV's result, the address keeps its old
    // value 5.
    QTest::newRow("CV18 silent") << QByteArray("CV17=195") << QByteArray() << both << 5;
    QTest::newRow("another CV's result during the CV18 wait")
        << QByteArray("CV17=195") << QByteArray("CV1=5") << both << 5;
    // A stray result during the CV17 wait ends the operation there, and RV18 is never sent.
    QTest::newRow("stray result during the CV17 wait")
        << QByteArray("CV1=5") << QByteArray() << Writes{"RV17\n"} << 5;
}

void TestServiceWindow::longAddressRead() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    f->open();
    f->powerA();
    ServiceModeForm->seLongAddress->setValue(5);
    f->reply(first);
    // The second answer is sent once RV18 has gone out, so it cannot end the CV17 wait.
    QTimer watcher;
    // Every 5 ms the watcher checks that RV18 has left the slot (it is in OutCommand and the
    // waiting flag is down), then queues the second answer once and stops.
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (!second.isEmpty() && ServiceModeForm->OutCommand == "RV18\n" &&
            !ServiceModeForm->OutCommandWaiting) {
            f->reply(second);
            watcher.stop();
        }
    });
    watcher.start(5);
    // run returns only after both reads, so the watcher fires inside their waits.
    QTEST(run([] { ServiceModeForm->btnReadLongAddrClick(); }), "sent");
    QTEST(ServiceModeForm->seLongAddress->value(), "address");
    QVERIFY(ServiceModeForm->btnReadLongAddr->isEnabled());
}

void TestServiceWindow::makerRead_data() {
    QTest::addColumn<bool>("cv8Answers");
    QTest::addColumn<QString>("maker");
    QTest::newRow("both answer") << true << "Public Domain && DIY";
    QTest::newRow("CV8 silent: CV7 is still read") << false << "";
}

void TestServiceWindow::makerRead() {
    QFETCH(bool, cv8Answers);
    f->open();
    f->powerA();
    // Both edits start as "old" to show that the read empties them.
    ServiceModeForm->edMaker->setText(QStringLiteral("old"));
    ServiceModeForm->edModel->setText(QStringLiteral("old"));
    // CV8's answer is queued before the click, CV7's only once RV7 has gone out, so the CV8 wait
    // cannot take CV7's line.
    if (cv8Answers)
        f->reply("CV8=13");
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (ServiceModeForm->OutCommand == "RV7\n" && !ServiceModeForm->OutCommandWaiting) {
            f->reply("CV7=12");
            watcher.stop();
        }
    });
    watcher.start(5);
    // CV8 is read first and CV7 after, even when CV8 stays silent.
    QCOMPARE(run([] { ServiceModeForm->btnReadMakerClick(); }), (Writes{"RV8\n", "RV7\n"}));
    QTEST(ServiceModeForm->edMaker->text(), "maker");
    QCOMPARE(ServiceModeForm->edModel->text(), QStringLiteral("12"));
}

// The typed text goes through the whole-number rules, so leading blanks and zeros pass and the
// number, not the text, is sent; 10 and 80 are both accepted.
void TestServiceWindow::apo_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<Writes>("sent");
    QTest::addColumn<QString>("kept");
    QTest::newRow("40") << "40" << QStringList{} << Writes{"APO=40\n"} << "40";
    QTest::newRow("typed text kept, number sent")
        << " 075" << QStringList{} << Writes{"APO=75\n"} << " 075";
    QTest::newRow("10, the lowest") << "10" << QStringList{} << Writes{"APO=10\n"} << "10";
    QTest::newRow("80, the highest") << "80" << QStringList{} << Writes{"APO=80\n"} << "80";
    // Out of range or not a number: one message, nothing sent, and LastAPOText keeps 33.
    QTest::newRow("9") << "9" << QStringList{"APO range limited to 10mA to 80mA only."} << Writes{}
                       << "33";
    QTest::newRow("81") << "81" << QStringList{"APO range limited to 10mA to 80mA only."}
                        << Writes{} << "33";
    QTest::newRow("abc") << "abc" << QStringList{"Invalid number: abc"} << Writes{} << "33";
    // A second line refuses the whole entry, so nothing after the line end is sent.
    QTest::newRow("a pasted second line")
        << "40\nPA1" << QStringList{"Invalid number: 40\nPA1"} << Writes{} << "33";
}

void TestServiceWindow::apo() {
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);
    f->open();
    // LastAPOText is preset so a refusal can be seen to leave it alone.
    ServiceModeForm->LastAPOText = QStringLiteral("33");
    f->script.answerInput(true, typed);
    for (int i = 0; i < messages.size(); ++i)
        f->script.answerMessage(mbOK);
    // No gate: power off and no sensor do not stop it.
    QTEST(run([] { ServiceModeForm->btnSetAPOClick(); }), "sent");
    // The first call is the input box, checked by its title and prompt.
    QCOMPARE(f->script.calls().first().text,
             QStringLiteral("Set APO|Enter APO value in milli-amps (default 40mA) :"));
    QCOMPARE(f->script.messages(), messages);
    QTEST(ServiceModeForm->LastAPOText, "kept");
    // Cancel sends nothing.
    f->script.answerInput(false, QString());
    QCOMPARE(run([] { ServiceModeForm->btnSetAPOClick(); }), Writes{});
}

// The APO click comes 100 ms into the write's 300 ms wait, while Busy is set, and must open no
// input box and send nothing.
void TestServiceWindow::apoDoesNothingWhileBusy() {
    f->open();
    f->powerA();
    ServiceModeForm->edCVValue->setText(QStringLiteral("5"));
    bool busy = false;
    // No input box is scripted: one would be reported as unexpected.
    QTimer::singleShot(100, ServiceModeForm, [&] {
        busy = ServiceModeForm->Busy;
        ServiceModeForm->btnSetAPOClick();
    });
    QCOMPARE(run([] { ServiceModeForm->btnCVWriteClick(); }), Writes{"WV1=5\n"});
    QVERIFY(busy);
    QVERIFY(f->script.calls().isEmpty());
}

// The first press opens the communication log; a second press while it is open only shows an
// information box.
void TestServiceWindow::logButton() {
    f->open();
    ServiceModeForm->btnSetAPO1Click();
    QVERIFY(CommDiagForm->isVisible());
    f->script.answerMessage(mbOK);
    ServiceModeForm->btnSetAPO1Click();
    QCOMPARE(f->script.messages(), QStringList{"Controller communcation window already open."});
    QCOMPARE(f->script.calls().last().type, MsgType::Information);
    // The log closes with the window.
    ServiceModeForm->close();
    QVERIFY(!CommDiagForm->isVisible());
    QVERIFY(!ServiceModeForm->Timer->isActive());
}

// Opening sends M2 twice; with two outputs it then powers A or B as the box says (PA0 and PB1 when
// ticked), and with one output it sends neither and disables and unticks the box.
void TestServiceWindow::openingSetsTheOutputs_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<Writes>("sent");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("two outputs, B ticked")
        << 2 << true << Writes{"M2\n", "M2\n", "PA0\n", "PB1\n"} << true;
    QTest::newRow("two outputs, A")
        << 2 << false << Writes{"M2\n", "M2\n", "PA1\n", "PB0\n"} << true;
    QTest::newRow("one output, ticked before") << 1 << true << Writes{"M2\n", "M2\n"} << false;
}

void TestServiceWindow::openingSetsTheOutputs() {
    QFETCH(int, outputs);
    QFETCH(bool, ticked);
    QFETCH(bool, enabled);
    // TrackOutputs is set before opening, because the outputs sent at open depend on it.
    ComPortForm->TrackOutputs = outputs;
    ServiceModeForm->cbUseTrackB->setChecked(ticked);
    QTEST(f->open(), "sent");
    QCOMPARE(ServiceModeForm->cbUseTrackB->isEnabled(), enabled);
    QCOMPARE(ServiceModeForm->cbUseTrackB->isChecked(), ticked && enabled);
    QVERIFY(ServiceModeForm->Timer->isActive());
    QCOMPARE(ServiceModeForm->windowTitle(), QStringLiteral("Service Mode - Zorvel DCC 2.2-PI06-"));
    // An operation ends with the box as the controller's outputs allow.
    f->feed("TS:AB 150");
    f->reply("CV1=3");
    run([] { ServiceModeForm->btnCVReadClick(); });
    QCOMPARE(ServiceModeForm->edCVValue->text(), QStringLiteral("3"));
    // The box comes back from the read enabled only when there are two outputs.
    QCOMPARE(ServiceModeForm->cbUseTrackB->isEnabled(), enabled);
}

void TestServiceWindow::useTrackBBox() {
    f->open();
    // A user's click: each command on a tick of its own, single LF.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run([] { ServiceModeForm->cbUseTrackB->click(); }), (Writes{"PA0\n", "PB1\n"}));
    // At least 40 ms passes because PA0 and PB1 go out on separate ticks.
    QVERIFY(clock.elapsed() >= 40);
    // With an overload reported, Cancel sends nothing and the box keeps its tick.
    f->script.answerMessage(mbCancel);
    ServiceModeForm->Timer->stop();
    // The timer is stopped so feed applies the overload line at once and its question takes the
    // queued Cancel.
    f->feed("TS:** 0");
    ServiceModeForm->Timer->start();
    f->script.clear();
    f->script.answerMessage(mbCancel);
    QCOMPARE(run([] { ServiceModeForm->cbUseTrackB->click(); }), Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Reset overload detection ?."});
    // Cancel also takes the tick back off.
    QVERIFY(!ServiceModeForm->cbUseTrackB->isChecked());
    f->script.answerMessage(mbYes);
    // Yes sends OLRST first, then the two power commands.
    QCOMPARE(run([] { ServiceModeForm->cbUseTrackB->click(); }),
             (Writes{"OLRST\n", "PA0\n", "PB1\n"}));
}

// Switching off never asks about an overload; switching on with one asks, Yes sends OLRST before
// the power command and Cancel sends nothing; an answer of 0 queues nothing.
void TestServiceWindow::powerMenu_data() {
    QTest::addColumn<bool>("useB");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("answer");
    QTest::addColumn<Writes>("sent");
    QTest::newRow("off, B") << true << false << false << 0 << Writes{"PB0\n"};
    QTest::newRow("off, A") << false << false << false << 0 << Writes{"PA0\n"};
    QTest::newRow("off, overload: no question") << false << true << false << 0 << Writes{"PA0\n"};
    QTest::newRow("on, B") << true << false << true << 0 << Writes{"PB1\n"};
    QTest::newRow("on, overload, yes")
        << false << true << true << int(mbYes) << Writes{"OLRST\n", "PA1\n"};
    QTest::newRow("on, overload, cancel") << false << true << true << int(mbCancel) << Writes{};
}

void TestServiceWindow::powerMenu() {
    QFETCH(bool, useB);
    QFETCH(bool, overload);
    QFETCH(bool, on);
    QFETCH(int, answer);
    // The box is set before opening so the outputs chosen at open match it.
    ServiceModeForm->cbUseTrackB->setChecked(useB);
    f->open();
    if (overload) {
        f->script.answerMessage(mbCancel);
        ServiceModeForm->Timer->stop();
        f->feed("TS:** 0");
        ServiceModeForm->Timer->start();
        f->script.clear();
    }
    if (answer)
        f->script.answerMessage(answer);
    QTEST(run([on] { (on ? ServiceModeForm->moPowerOn : ServiceModeForm->moPowerOff)->trigger(); }),
          "sent");
}

void TestServiceWindow::overloadResetItemAndStatusBar() {
    f->open();
    ServiceModeForm->Timer->stop();
    // The reset item is disabled until an overload is reported.
    QVERIFY(!ServiceModeForm->moOverloadReset->isEnabled());
    f->script.answerMessage(mbCancel);
    f->feed("TS:** 0");
    QVERIFY(ServiceModeForm->moOverloadReset->isEnabled());
    // Triggering the item sends OLRST and disables it again.
    QCOMPARE(run([] { ServiceModeForm->moOverloadReset->trigger(); }), Writes{"OLRST\n"});
    QVERIFY(!ServiceModeForm->moOverloadReset->isEnabled());
    f->script.answerMessage(mbYes);
    // Sending OLRST does not clear the overload flag, as statusLines also shows, so a click on the
    // bar still asks, and Yes sends OLRST.
    QCOMPARE(run([] { QTest::mouseClick(ServiceModeForm->Status_Bar, Qt::LeftButton); }),
             Writes{"OLRST\n"});
    QCOMPARE(f->script.messages().last(), QStringLiteral("Reset overload detection ?."));
    // Without an overload the bar asks nothing.
    f->feed("TS:A- 10");
    f->script.clear();
    QCOMPARE(run([] { QTest::mouseClick(ServiceModeForm->Status_Bar, Qt::LeftButton); }), Writes{});
    QVERIFY(f->script.calls().isEmpty());
}

void TestServiceWindow::statusPanels() {
    f->open();
    ServiceModeForm->Timer->stop();
    // Grabs the bar and samples one pixel 4 right of a panel's left edge and 3 above its bottom,
    // inside the panel's colour.
    const auto colourAt = [](int panel) {
        TServiceStatusBar* bar = ServiceModeForm->Status_Bar;
        const QImage image = bar->grab().toImage();
        const QRect r = bar->PanelRect(panel);
        return image.pixelColor(r.left() + 4, r.bottom() - 3);
    };
    f->feed("TS:A- 150");
    // Green marks an output on, red one off.
    QCOMPARE(colourAt(0), QColor(0, 255, 0));
    QCOMPARE(colourAt(1), QColor(255, 0, 0));
    f->feed("TS:-B 150");
    QCOMPARE(colourAt(0), QColor(255, 0, 0));
    QCOMPARE(colourAt(1), QColor(0, 255, 0));
    // One output: panel B stays plain whatever the line says.
    ComPortForm->TrackOutputs = 1;
    f->feed("TS:AB 150");
    QCOMPARE(colourAt(0), QColor(0, 255, 0));
    const QColor plain = colourAt(1);
    QVERIFY(plain != QColor(0, 255, 0) && plain != QColor(255, 0, 0));
}

// Each reset item, found by its object name, writes its own CV and value and then shows either the
// wait note or the sent note.
void TestServiceWindow::decoderResetMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<QString>("message");
    const QString wait = QStringLiteral("Wait about 20 seconds before continuting.");
    const QString sent = QStringLiteral("Decoder reset command sent.");
    QTest::newRow("Generic") << "MenuItem13" << QByteArray("WV8=8\n") << wait;
    QTest::newRow("R8247") << "MenuItem4" << QByteArray("WV8=8\n") << wait;
    QTest::newRow("R8249") << "MenuItem12" << QByteArray("WV8=8\n") << wait;
    QTest::newRow("TTS general") << "MenuItem3" << QByteArray("WV8=8\n") << sent;
    QTest::newRow("TTS sound level") << "MenuItem11" << QByteArray("WV8=5\n") << sent;
    QTest::newRow("Lais") << "MenuItem5" << QByteArray("WV8=4\n") << wait;
    QTest::newRow("Gauge Master") << "MenuItem6" << QByteArray("WV30=2\n") << sent;
    QTest::newRow("Train$ave") << "MenuItem7" << QByteArray("WV8=2\n") << sent;
    QTest::newRow("Hornby Sound") << "MenuItem8" << QByteArray("WV8=8\n") << sent;
    QTest::newRow("Bachmann") << "MenuItem9" << QByteArray("WV8=8\n") << sent;
    QTest::newRow("Lenz") << "MenuItem10" << QByteArray("WV8=33\n") << sent;
}

void TestServiceWindow::decoderResetMenu() {
    QFETCH(QString, item);
    QFETCH(QByteArray, write);
    QFETCH(QString, message);
    f->open();
    f->powerA();
    auto* action = ServiceModeForm->findChild<QAction*>(item);
    QVERIFY(action);
    f->script.answerMessage(mbOK);
    // Exactly one write, and one information box after it.
    QCOMPARE(run([action] { action->trigger(); }), Writes{write});
    QCOMPARE(f->script.messages(), QStringList{message});
    QCOMPARE(f->script.calls().first().type, MsgType::Information);
    // Refused with the output off: no write, no information box.
    f->script.clear();
    ServiceModeForm->Timer->stop();
    f->feed("TS:-- 0");
    ServiceModeForm->Timer->start();
    f->script.answerMessage(mbOK);
    QCOMPARE(run([action] { action->trigger(); }), Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Track Power is OFF."});
}

// Cancelling either input box, or entering something that is no whole number, leaves rows 1 and 28
// at their markers a and b.
void TestServiceWindow::linearFill_data() {
    QTest::addColumn<QStringList>("inputs"); // "" = cancel
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("row1");
    QTest::addColumn<QString>("row28");
    QTest::newRow("step 4 start 3") << QStringList{"4", "3"} << QStringList{} << "3"
                                    << "111";
    QTest::newRow("step 10 start 0") << QStringList{"10", "0"} << QStringList{} << "0"
                                     << "270";
    QTest::newRow("cancel the step") << QStringList{""} << QStringList{} << "a"
                                     << "b";
    QTest::newRow("cancel the start") << QStringList{"4", ""} << QStringList{} << "a"
                                      << "b";
    QTest::newRow("bad step") << QStringList{"x"}
                              << QStringList{"Invalid value entered (not a number)"} << "a"
                              << "b";
    // The start must be a whole number too; 1.5 is refused.
    QTest::newRow("bad start") << QStringList{"4", "1.5"}
                               << QStringList{"Invalid start value entered (not a number)"} << "a"
                               << "b";
}

void TestServiceWindow::linearFill() {
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, messages);
    // The markers a and b in the first and last rows show whether the fill touched the grid.
    ServiceModeForm->sgSpeedtable->SetCells(1, 1, QStringLiteral("a"));
    ServiceModeForm->sgSpeedtable->SetCells(1, 28, QStringLiteral("b"));
    for (const QString& in : inputs)
        f->script.answerInput(!in.isEmpty(), in);
    for (int i = 0; i < messages.size(); ++i)
        f->script.answerMessage(mbOK);
    ServiceModeForm->btnLinearFillClick();
    QCOMPARE(f->script.messages(), messages);
    QTEST(ServiceModeForm->sgSpeedtable->Cells(1, 1), "row1");
    QTEST(ServiceModeForm->sgSpeedtable->Cells(1, 28), "row28");
    // The step is asked for first.
    QCOMPARE(f->script.calls().first().text,
             QStringLiteral("Fill Step Size|Enter step size for each value :"));
}

void TestServiceWindow::speedTableFileRoundTrip() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fill.spt"));
    f->script.answerInput(true, QStringLiteral("4"));
    f->script.answerInput(true, QStringLiteral("3"));
    // Fills 3, 7, ... 111, which must be saved as 28 CR LF lines.
    ServiceModeForm->btnLinearFillClick();
    f->script.answerFile(path);
    ServiceModeForm->btnSaveSpeedTableClick();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray golden;
    for (int v = 3; v <= 111; v += 4)
        golden += QByteArray::number(v) + "\r\n";
    QCOMPARE(file.readAll(), golden);
    QCOMPARE(f->script.calls().last().text, QStringLiteral("Save Speed Table To File"));

    // An empty grid saves as zeros and reloads in place.
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString());
    ServiceModeForm->sgSpeedtable->SetCells(1, 2, QStringLiteral("007"));
    f->script.answerFile(path);
    ServiceModeForm->btnSaveSpeedTableClick();
    // Row 1 is changed after the save so the load can be seen to put the saved 0 back.
    ServiceModeForm->sgSpeedtable->SetCells(1, 1, QStringLiteral("x"));
    f->script.answerFile(path);
    ServiceModeForm->btnLoadSpeedTableClick();
    QCOMPARE(f->script.calls().last().text, QStringLiteral("Read Speed Table From File"));
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 1), QStringLiteral("0"));
    // "007" was saved as text and loads back as 7.
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 2), QStringLiteral("7"));
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 28), QStringLiteral("0"));
    QVERIFY(f->script.messages().isEmpty());

    // No cell keeps a line end, however the text came in.
    ServiceModeForm->sgSpeedtable->SetCells(1, 1, QStringLiteral("4\r\n5"));
    // item(1, 1) is the cell that Cells(1, 2) reads; both ways of setting text lose their line
    // ends.
    ServiceModeForm->sgSpeedtable->item(1, 1)->setText(QStringLiteral("6\n"));
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 1), QStringLiteral("45"));
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 2), QStringLiteral("6"));
    f->script.answerFile(path);
    ServiceModeForm->btnSaveSpeedTableClick();
    // The saved file still has 28 lines.
    QCOMPARE(FileLines(path), 28);
}

// Three loads that fail, on bad content, a missing file and a directory, each show one message and
// leave the grid as it was.
void TestServiceWindow::speedTableLoadErrorsLeaveTheGrid() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bad = dir.filePath(QStringLiteral("bad.spt"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("1\n2\n3\n4\nx\n6\n") > 0);
    file.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.spt")));
    const QString folder = dir.filePath(QStringLiteral("folder.spt"));
    const QString missing = dir.filePath(QStringLiteral("missing.spt"));
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row * 9));
    const QStringList before = ServiceModeForm->sgSpeedtable->Values();

    for (const QString& path : {bad, missing, folder}) {
        f->script.clear();
        f->script.answerFile(path);
        f->script.answerMessage(mbOK);
        ServiceModeForm->btnLoadSpeedTableClick();
        QCOMPARE(f->script.messages().size(), 1);
        const QString message = f->script.messages().first();
        if (path == bad)
            QCOMPARE(message, QStringLiteral("Error in speed table file."));
        else
            QVERIFY2(message.startsWith(QStringLiteral("Cannot read speed table file ") + path),
                     qPrintable(message));
        QCOMPARE(ServiceModeForm->sgSpeedtable->Values(), before);
    }

    // A save that cannot be made says so and names the file.
    f->script.clear();
    f->script.answerFile(folder);
    f->script.answerMessage(mbOK);
    ServiceModeForm->btnSaveSpeedTableClick();
    QCOMPARE(f->script.messages().size(), 1);
    QVERIFY(f->script.messages().first().startsWith(
        QStringLiteral("Cannot write speed table file ") + folder));
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    // Cancelled dialogs do nothing.
    f->script.clear();
    // An empty path stands for a cancelled file dialog.
    f->script.answerFile(QString());
    ServiceModeForm->btnLoadSpeedTableClick();
    f->script.answerFile(QString());
    ServiceModeForm->btnSaveSpeedTableClick();
    QCOMPARE(ServiceModeForm->sgSpeedtable->Values(), before);
}

// The old file is 6 bytes; the grid's new text, 28 rows of 9 to 252, takes 1 * 3 + 10 * 4 + 17 * 5
// = 128 bytes, far past the 16-byte limit below.
void TestServiceWindow::speedTableSaveThatFailsKeepsTheOldFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("old.spt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    QCOMPARE(old.write("1\r\n2\r\n"), 6);
    old.close();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row * 9));
    f->script.answerFile(path);
    f->script.answerMessage(mbOK);
    {
        // Room for the old file, not for the new one.
        const FileSizeLimit limit(16);
        QVERIFY(limit.ok());
        ServiceModeForm->btnSaveSpeedTableClick();
    }
    QCOMPARE(f->script.messages().size(), 1);
    QVERIFY2(f->script.messages().first().startsWith(
                 QStringLiteral("Cannot write speed table file ") + path),
             qPrintable(f->script.messages().first()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("1\r\n2\r\n"));
    // The failed save leaves no other file beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.spt"});
}

void TestServiceWindow::hostileFilesRefused_data() {
    QTest::addColumn<bool>("cvFile");  // else a speed-table file
    QTest::addColumn<QString>("name"); // "pipe", a path, or the size of a file of zeros
    QTest::addColumn<QString>("reason");
    // Both kinds of file get a pipe, a device, a file one byte over the limit and one of 1 GB; the
    // limit is 1 MiB for a CV file and 64 KiB for a speed table.
    for (const bool cvFile : {false, true}) {
        const char* kind = cvFile ? "CV file" : "speed table";
        const qint64 limit = cvFile ? 1024 * 1024 : 64 * 1024;
        QTest::addRow("%s: pipe", kind) << cvFile << "pipe"
                                        << "not a regular file";
        QTest::addRow("%s: device", kind) << cvFile << "/dev/zero"
                                          << "not a regular file";
        QTest::addRow("%s: one byte too large", kind)
            << cvFile << QString::number(limit + 1)
            << QStringLiteral("file too large (%1 bytes, at most %2)").arg(limit + 1).arg(limit);
        QTest::addRow("%s: 1 GB", kind)
            << cvFile << "1073741824"
            << QStringLiteral("file too large (1073741824 bytes, at most %1)").arg(limit);
    }
}

// Refused within moments and without taking memory: the grid stays as it was
// and nothing is sent.
void TestServiceWindow::hostileFilesRefused() {
    QFETCH(bool, cvFile);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = name;
    // The pipe is made in the temporary directory; a name not starting with / is a size, and a
    // sparse file of that size is made, so even 1 GB takes no real disk.
    if (name == QLatin1String("pipe"))
        QVERIFY(MakeFifo(path = dir.filePath(QStringLiteral("pipe"))));
    else if (!name.startsWith(u'/'))
        QVERIFY(MakeSparseFile(path = dir.filePath(QStringLiteral("zeros")), name.toLongLong()));
    f->open();
    f->powerA();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row * 9));
    const QStringList before = ServiceModeForm->sgSpeedtable->Values();
    // A CV file's path goes straight to RunMultiCV, so only the speed-table load asks for a file.
    if (!cvFile)
        f->script.answerFile(path);
    f->script.answerMessage(mbOK);
    Writes sent;
    // HostileLoadExcess runs the load, and its report must come back empty.
    const QString excess = HostileLoadExcess(path, [&] {
        sent = run([&] {
            if (cvFile)
                ServiceModeForm->RunMultiCV(3, path, 0, 0);
            else
                ServiceModeForm->btnLoadSpeedTableClick();
        });
    });
    QVERIFY2(excess.isEmpty(), qPrintable(excess));
    QCOMPARE(f->script.messages().size(), 1);
    const QString message = f->script.messages().first();
    // The message is the prefix, the path, a newline and the reason.
    QCOMPARE(message, (cvFile ? QStringLiteral("Cannot read CV file ")
                              : QStringLiteral("Cannot read speed table file ")) +
                          path + QLatin1Char('\n') + reason);
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    QCOMPARE(ServiceModeForm->sgSpeedtable->Values(), before);
    QCOMPARE(sent, Writes{});
    // The batch window never opened and the timer kept running.
    QVERIFY(!MultiCVForm->isVisible());
    QVERIFY(ServiceModeForm->Timer->isActive());
}

// A file at the size limit is read: 28 numbers, each followed by a remark,
// padded with blank lines.
void TestServiceWindow::largestSpeedTableFileLoads() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray text;
    for (int row = 1; row <= 28; ++row)
        text += QByteArray::number(row + 40) + " step " + QByteArray::number(row) + "\r\n";
    // LF padding brings the file to exactly 64 * 1024 bytes, the speed-table limit; each line's
    // "step n" remark is skipped, so the rows read 41 to 68.
    text += QByteArray(64 * 1024 - text.size(), '\n');
    const QString path = dir.filePath(QStringLiteral("largest.spt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), 64 * 1024);
    file.close();
    f->script.answerFile(path);
    ServiceModeForm->btnLoadSpeedTableClick();
    QCOMPARE(f->script.messages(), QStringList());
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 1), QStringLiteral("41"));
    QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, 28), QStringLiteral("68"));
}

void TestServiceWindow::speedTableWriteChecksEveryCell() {
    f->open();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row));
    // An empty row 3 is acceptable, so the first bad step is 5.
    ServiceModeForm->sgSpeedtable->SetCells(1, 3, QString());
    ServiceModeForm->sgSpeedtable->SetCells(1, 5, QStringLiteral("abc"));
    ServiceModeForm->sgSpeedtable->SetCells(1, 9, QStringLiteral("256"));
    // The track power is asked about before the cells.
    f->script.answerMessage(mbOK);
    QCOMPARE(run([] { ServiceModeForm->btnWriteSpeedTableClick(); }), Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Track Power is OFF."});
    f->script.clear();
    f->powerA();
    f->script.answerMessage(mbOK);
    QCOMPARE(run([] { ServiceModeForm->btnWriteSpeedTableClick(); }), Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Speed table value invalid at step 5: abc"});
    // Once step 5 holds a number, step 9 is reported next.
    ServiceModeForm->sgSpeedtable->SetCells(1, 5, QStringLiteral("5"));
    f->script.answerMessage(mbOK);
    QCOMPARE(run([] { ServiceModeForm->btnWriteSpeedTableClick(); }), Writes{});
    QCOMPARE(f->script.messages().last(),
             QStringLiteral("Speed table value invalid at step 9: 256"));
    QCOMPARE(f->script.calls().last().type, MsgType::Warning);
}

// The first and the last row, so a check that missed either end of the table would be seen.
void TestServiceWindow::speedTableWriteRefusesABadEndRow_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("cell");
    QTest::newRow("first") << 1 << "abc";
    QTest::newRow("last") << 28 << "256";
}

void TestServiceWindow::speedTableWriteRefusesABadEndRow() {
    QFETCH(int, step);
    QFETCH(QString, cell);
    f->open();
    f->powerA();
    // Writes so far are read off the link first, so the peer records only what the run sends.
    f->writes();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row));
    ServiceModeForm->sgSpeedtable->SetCells(1, step, cell);
    // Answers at once, so that a run let through by mistake ends soon.
    DecoderPeer peer(f->pair.b, [](const QByteArray&) { return DecoderPeer::Answer{"OK\n", 0}; });
    f->script.answerMessage(mbOK);
    ServiceModeForm->btnWriteSpeedTableClick();
    // No command reached the peer: the cell check stopped the run before anything was sent.
    QCOMPARE(peer.commands, Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Speed table value invalid at step " +
                                               QString::number(step) + ": " + cell});
    QCOMPARE(f->script.calls().last().type, MsgType::Warning);
}

// 100 ms into the write's wait, with Busy set, the File menu, the reset menu and the B box must be
// disabled, and each way of closing is tried.
void TestServiceWindow::closingRefusedWhileBusy() {
    f->open();
    f->powerA();
    ServiceModeForm->edCVValue->setText(QStringLiteral("5"));
    QList<bool> visible;
    QTimer::singleShot(100, ServiceModeForm, [&] {
        QVERIFY(!ServiceModeForm->muFile->isEnabled());
        QVERIFY(!ServiceModeForm->muDecoderReset->isEnabled());
        QVERIFY(!ServiceModeForm->cbUseTrackB->isEnabled());
        ServiceModeForm->close();
        visible << ServiceModeForm->isVisible();
        ServiceModeForm->MenuItem2Click();
        visible << ServiceModeForm->isVisible();
        ServiceModeForm->reject();
        visible << ServiceModeForm->isVisible();
        QTest::keyClick(ServiceModeForm, Qt::Key_Escape);
        visible << ServiceModeForm->isVisible();
    });
    QCOMPARE(run([] { ServiceModeForm->btnCVWriteClick(); }), Writes{"WV1=5\n"});
    // Each attempt left the window visible.
    QCOMPARE(visible, (QList<bool>{true, true, true, true}));
    QVERIFY(ServiceModeForm->Timer->isActive());
    // Escape never closes it; the File menu's Close does once it is idle.
    QTest::keyClick(ServiceModeForm, Qt::Key_Escape);
    QVERIFY(ServiceModeForm->isVisible());
    ServiceModeForm->MenuItem2Click();
    QVERIFY(!ServiceModeForm->isVisible());
    QVERIFY(!ServiceModeForm->Timer->isActive());
}

// With the timer stopped nothing can send the slot: the command is dropped
// and the wait ends at once instead of sleeping for ever.
void TestServiceWindow::waitsEndWithTheTimer() {
    // No open() here, so the timer has not been started.
    QVERIFY(!ServiceModeForm->Timer->isActive());
    QElapsedTimer clock;
    clock.start();
    // 3.2 is the read's time-out in seconds.
    ServiceModeForm->DoCommand("RV1\n", 3.2);
    // Waiting out the 3.2 s would take over three times the bound.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!ServiceModeForm->OutCommandWaiting);
    QVERIFY(!ServiceModeForm->Busy);
    QVERIFY(ServiceModeForm->muFile->isEnabled());
    QCOMPARE(f->writes(), Writes{});
}

// WaitForReply reads lines until one matches expect, 50 ms at most here.
void TestServiceWindow::batchWaitTakesOnlyAMatchingLine() {
    for (const char* line : {"!Out of range: RV2000", "CV670=5", "", "OK", "CV67=9"})
        f->reply(line);
    // reply starts non-empty to show it is overwritten.
    QByteArray reply = "stale";
    // Every line before the awaited one is read and dropped.
    QVERIFY(MultiCVForm->WaitForReply(reply, 50, "CV67"));
    QCOMPARE(reply, QByteArray("CV67=9"));
    for (const char* line : {"!Out of range: RV2000", "CV670=5", "OK"})
        f->reply(line);
    // With no match the wait fails and reply is emptied.
    QVERIFY(!MultiCVForm->WaitForReply(reply, 50, "CV67"));
    QVERIFY(reply.isEmpty());
}

void TestServiceWindow::batchWaitWakesForTheLineOrAtItsDeadline() {
    QByteArray reply;
    QElapsedTimer clock;
    // Nothing else is left to wake the waits below.
    QTest::qWait(50);
    // A line behind an empty one is taken without waiting for more bytes
    // (with the log off, whose updates would wake the wait).
    f->reply("\nCV67=9");
    // std::exchange takes the log hook out and keeps it to be put back.
    const auto log = std::exchange(ComPortForm->LogHook, nullptr);
    clock.start();
    const bool behindEmpty = MultiCVForm->WaitForReply(reply, 3200, "CV67");
    const qint64 tookBehindEmpty = clock.elapsed();
    ComPortForm->LogHook = log;
    QVERIFY(behindEmpty);
    QVERIFY2(tookBehindEmpty < 1000, qPrintable(QString::number(tookBehindEmpty)));
    // The wait ends when the line comes, not at its deadline. The line comes
    // from another thread, so that only its bytes can wake the wait.
    const int peer = f->pair.b;
    // The writer sleeps 300 ms outside the event loop before writing.
    std::thread controller([peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteAll(peer, "CV68=1\n");
    });
    clock.restart();
    const bool got = MultiCVForm->WaitForReply(reply, 3200, "CV68");
    const qint64 answered = clock.elapsed();
    controller.join();
    QVERIFY(got);
    // The lower bound leaves a little slack under the writer's 300 ms sleep, and the upper one is
    // far below the 3200 ms deadline.
    QVERIFY2(answered >= 290 && answered < 1000, qPrintable(QString::number(answered)));
    // Nothing comes: the wait lasts its time, asleep meanwhile. Asleep is counted
    // in wake-ups, which a busy machine does not raise: a wait that polled every
    // few milliseconds would wake hundreds of times, one that spun would take
    // the whole 1.5 s of CPU time.
    const double cpuBefore = CpuSeconds();
    qint64 waits = ThreadWaits();
    clock.restart();
    QVERIFY(!MultiCVForm->WaitForReply(reply, 1500, "OK"));
    const qint64 silent = clock.elapsed();
    const double cpu = CpuSeconds() - cpuBefore;
    waits = ThreadWaits() - waits;
    qInfo("silent wait of %lld ms: %lld wake-ups, %.1f ms of CPU", silent, waits, cpu * 1e3);
    // Fewer than 10 wake-ups and under 0.3 s of CPU over the 1.5 s wait.
    QVERIFY2(waits >= 0 && waits < 10, qPrintable(QString::number(waits)));
    QVERIFY2(cpu < 0.3, qPrintable(QString::number(cpu)));
    // The deadline is counted in whole milliseconds.
    QVERIFY2(silent >= 1499 && silent < 1500 + 250, qPrintable(QString::number(silent)));
    // A closed link is readable for ever with nothing to read: still asleep.
    f->pair.closeB();
    const double cpuBeforeClosed = CpuSeconds();
    waits = ThreadWaits();
    clock.restart();
    QVERIFY(!MultiCVForm->WaitForReply(reply, 1000, "OK"));
    const qint64 closed = clock.elapsed();
    const double cpuClosed = CpuSeconds() - cpuBeforeClosed;
    waits = ThreadWaits() - waits;
    qInfo("wait on a closed link of %lld ms: %lld wake-ups, %.1f ms of CPU", closed, waits,
          cpuClosed * 1e3);
    QVERIFY2(waits >= 0 && waits < 10, qPrintable(QString::number(waits)));
    QVERIFY2(cpuClosed < 0.2, qPrintable(QString::number(cpuClosed)));
    // The same bounds hold on the closed link, over 1 s.
    QVERIFY2(closed >= 999 && closed < 1000 + 250, qPrintable(QString::number(closed)));
}

// A line the link has already read into its buffer is taken at once, though no
// byte comes to wake the wait: both answers come in one message, and the
// second wait finds its line where the first wait's read left it.
void TestServiceWindow::batchWaitTakesABufferedLineAtOnce() {
    // The log's updates would wake the wait.
    CommDiagForm->pumoFreeze->trigger();
    QVERIFY(CommDiagForm->pumoFreeze->isChecked());
    // Nothing else is left to wake the waits below.
    QTest::qWait(50);
    f->reply("CV67=1\nCV68=2");
    QByteArray reply;
    QVERIFY(MultiCVForm->WaitForReply(reply, 3200, "CV67"));
    QCOMPARE(reply, QByteArray("CV67=1"));
    // The second line stayed in the link's buffer after the first wait.
    QVERIFY(ComPortForm->BufferedInput().contains("CV68=2\n"));
    QElapsedTimer clock;
    clock.start();
    const bool got = MultiCVForm->WaitForReply(reply, 3200, "CV68");
    const qint64 took = clock.elapsed();
    QVERIFY(got);
    QCOMPARE(reply, QByteArray("CV68=2"));
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
}

void TestServiceWindow::speedTableReadFillsOnlyItsOwnRows() {
    f->open();
    f->powerA();
    f->writes();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QStringLiteral("old"));
    // The peer answers each read of CV n with n + 100, stays silent for CV80 (row 14), and puts a
    // CV1 result ahead of CV67's own answer.
    DecoderPeer peer(f->pair.b, [](const QByteArray& command) {
        const int cv = CommandCv(command);
        if (cv == 80)
            return DecoderPeer::Answer{};
        const QByteArray own =
            "CV" + QByteArray::number(cv) + "=" + QByteArray::number(cv + 100) + "\n";
        // A result for another CV comes before CV67's own.
        return DecoderPeer::Answer{cv == 67 ? "CV1=5\n" + own : own, 0};
    });
    f->script.answerMessage(mbOK);
    QElapsedTimer clock;
    clock.start();
    ServiceModeForm->btnReadSpeedTableClick();
    const qint64 took = clock.elapsed();
    Writes expected;
    for (int cv = 67; cv <= 94; ++cv)
        expected << "RV" + QByteArray::number(cv) + "\n";
    // All 28 reads went out in order, CV67 to CV94, despite the silent one.
    QCOMPARE(peer.commands, expected);
    QCOMPARE(f->script.messages(), QStringList{"1 of 28 CVs got no answer."});
    for (int row = 1; row <= 28; ++row)
        QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, row),
                 row == 14 ? QString() : QString::number(row + 166));
    qInfo("speed table read with one silent CV: %lld ms", took);
    // The silent CV ended its wait at the read's time-out, and the run went on.
    QVERIFY2(took >= 3200 && took < 3200 + 2000, qPrintable(QString::number(took)));
}

void TestServiceWindow::speedTableWriteWaitsForEachOk() {
    f->open();
    f->powerA();
    f->writes();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row));
    DecoderPeer peer(f->pair.b, [](const QByteArray& command) {
        const int cv = CommandCv(command);
        // The first and the last take longer than 200 tries of a 1 ms sleep.
        return DecoderPeer::Answer{"OK\n", cv == 67 || cv == 94 ? 1300 : 100};
    });
    // Any CV counted as unanswered would show a message the script does not expect.
    ServiceModeForm->btnWriteSpeedTableClick();
    Writes expected;
    for (int cv = 67; cv <= 94; ++cv)
        expected << "WV" + QByteArray::number(cv) + "=" + QByteArray::number(cv - 66) + "\n";
    QCOMPARE(peer.commands, expected);
    // No write went out before the OK to the one before it had been written back.
    QCOMPARE(peer.early, 0);
    QVERIFY(f->script.messages().isEmpty());
}

// All 28 answers come in one message with the first command: the run takes the
// other 27 from the link's buffer without waiting out a time-out for any.
void TestServiceWindow::speedTableReadTakesBufferedAnswersAtOnce() {
    f->open();
    f->powerA();
    f->writes();
    QByteArray answers;
    Writes expected;
    for (int cv = 67; cv <= 94; ++cv) {
        answers += "CV" + QByteArray::number(cv) + "=" + QByteArray::number(cv + 100) + "\n";
        expected << "RV" + QByteArray::number(cv) + "\n";
    }
    DecoderPeer peer(f->pair.b, [&answers](const QByteArray& command) {
        // Only the read of CV67 is answered, with all 28 lines at once.
        return DecoderPeer::Answer{CommandCv(command) == 67 ? answers : QByteArray(), 0};
    });
    QElapsedTimer clock;
    clock.start();
    ServiceModeForm->btnReadSpeedTableClick();
    const qint64 took = clock.elapsed();
    QCOMPARE(peer.commands, expected);
    for (int row = 1; row <= 28; ++row)
        QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, row), QString::number(row + 166));
    qInfo("speed table read from buffered answers: %lld ms", took);
    // Well under the read's time-out of 3.2 s for a single CV.
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
}

// Stop ends only the save it was pressed in: the next one reads its whole
// range.
void TestServiceWindow::stopEndsOnlyItsOwnRun() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("range.cvs"));
    f->open();
    f->powerA();
    f->writes();
    // The peer clicks Stop when the read of CV stopAt arrives, noting whether the button was
    // visible then.
    int stopAt = 7;
    bool stopShown = false;
    DecoderPeer peer(f->pair.b, [&](const QByteArray& command) {
        const int cv = CommandCv(command);
        if (cv == stopAt) {
            stopShown = MultiCVForm->btnStop->isVisible();
            MultiCVForm->btnStop->click();
        }
        // Each read of CV n is answered with the value 7.
        return DecoderPeer::Answer{"CV" + QByteArray::number(cv) + "=7\n", 0};
    });
    // Each save queues the range 5 to 12 and the file path, in the order the dialogs ask.
    const auto saveRange = [this, &path] {
        f->script.answerInput(true, QStringLiteral("5"));
        f->script.answerInput(true, QStringLiteral("12"));
        f->script.answerFile(path);
        ServiceModeForm->moSaveCVRangeClick();
    };
    const auto reads = [](int from, int to) {
        Writes out;
        for (int cv = from; cv <= to; ++cv)
            out << "RV" + QByteArray::number(cv) + "\n";
        return out;
    };
    saveRange();
    QVERIFY(stopShown);
    QCOMPARE(peer.commands, reads(5, 7));
    // CV7's answer came in before the run stopped, so the file holds lines for CV5, CV6 and CV7.
    QCOMPARE(FileLines(path), 3);
    // The range holds no CV 0, so the second run is not stopped.
    stopAt = 0;
    peer.commands.clear();
    saveRange();
    QCOMPARE(peer.commands, reads(5, 12));
    // The second run rewrote the file with all eight CVs, one CR LF line each.
    QCOMPARE(ReadAll(path), QByteArray("CV5=7\r\nCV6=7\r\nCV7=7\r\nCV8=7\r\nCV9=7\r\n"
                                       "CV10=7\r\nCV11=7\r\nCV12=7\r\n"));
    QVERIFY(f->script.messages().isEmpty());
}

// A read needs the current sensor; a decoder reset is a write and does not.
void TestServiceWindow::withoutCurrentSensor() {
    f->open();
    ServiceModeForm->Timer->stop();
    f->feed("TS:A- NO-INA219");
    ServiceModeForm->Timer->start();
    f->script.answerMessage(mbOK);
    // The read is refused with nothing sent and the timer still running.
    QCOMPARE(run([] { ServiceModeForm->btnReadSpeedTableClick(); }), Writes{});
    QCOMPARE(f->script.messages(), QStringList{"Cannot perform read operations without INA219."});
    QVERIFY(ServiceModeForm->Timer->isActive());
    f->script.clear();
    f->script.answerMessage(mbOK);
    // MenuItem13 is the generic reset, a write, so it goes out without the sensor.
    QCOMPARE(run([] { ServiceModeForm->MenuItem13->trigger(); }), Writes{"WV8=8\n"});
    QCOMPARE(f->script.messages(), QStringList{"Wait about 20 seconds before continuting."});
}

// Each line of a CV file carries its own CV number, so a result for another
// CV is filed in place of the one asked for.
void TestServiceWindow::cvFileTakesAnyCvResult() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("one.cvs"));
    f->open();
    f->powerA();
    // The OK is passed over, and CV5's result is filed for the read of CV1.
    f->reply("OK");
    f->reply("CV5=1");
    const Writes sent = run([&path] { ServiceModeForm->RunMultiCV(2, path, 1, 1); });
    // Only RV1 is sent, and the file gets the CV5 line as it came.
    QCOMPARE(sent, Writes{"RV1\n"});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("CV5=1\r\n"));
}

// QTEST_MAIN makes a full application object, which the widgets under test need.
QTEST_MAIN(TestServiceWindow)
#include "tst_service_window.moc"
