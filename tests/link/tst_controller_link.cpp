// The controller link over real descriptors: a TCP pair on loopback, a
// pseudo-terminal standing in for the serial port, and a SOCK_SEQPACKET pair
// where each write must be seen as one message.
#include "link/controller_link.h"
#include "link/os_adapters.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"
#include "support/fd_pair.h"

#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>

namespace {

struct LogEntry {
    QByteArray text;
    bool split;
};

// A link wired to a recording log, over either transport.
struct Fixture {
    ControllerLink link;
    QList<LogEntry> log;
    FdPair pair;
    Pty pty;
    int peer = -1;

    explicit Fixture(const QByteArray& transport) {
        link.LogHook = [this](const QByteArray& t, bool s) { log.append({t, s}); };
        if (transport == "tcp") {
            if (MakeTcpPair(pair)) {
                link.LinkSocket = pair.a;
                pair.a = -1; // the link closes it
                link.UseTCP = true;
                peer = pair.b;
            }
        } else if (transport == "seqpacket") {
            if (MakeSeqPacketPair(pair)) {
                link.LinkSocket = pair.a;
                pair.a = -1;
                link.UseTCP = true;
                peer = pair.b;
            }
        } else if (MakePty(pty)) {
            link.SerialHandle = OpenSerialPort(QString::fromLocal8Bit(pty.slavePath));
            link.UseTCP = false;
            peer = link.SerialHandle >= 0 ? pty.master : -1;
        }
    }

    // Waits until the link's side has at least n bytes waiting, so a ReadLine
    // that follows sees what the peer wrote.
    bool waitForBytes(int n) {
        for (int i = 0; i < 200; ++i) {
            const int waiting = link.UseTCP ? SocketBytesAvailable(link.LinkSocket)
                                            : SerialBytesWaiting(link.SerialHandle);
            if (waiting >= n)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

    bool peerWrites(const QByteArray& bytes) {
        return WriteAll(peer, bytes) && waitForBytes(int(bytes.size()));
    }

    QList<QByteArray> messages() {
        QList<QByteArray> out;
        for (QByteArray m = ReadOnce(peer, 200); !m.isEmpty(); m = ReadOnce(peer, 50))
            out << m;
        return out;
    }
};

} // namespace

class TestControllerLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneShotQueries_data();
    void oneShotQueries();
    void readLine_data();
    void readLine();
    void readLineSplitAcrossReads_data();
    void readLineSplitAcrossReads();
    void readLineOneByteAtATime_data();
    void readLineOneByteAtATime();
    void floodOfLinesStaysBounded_data();
    void floodOfLinesStaysBounded();
    void textWithoutLineEndStaysBounded_data();
    void textWithoutLineEndStaysBounded();
    void serialWithoutPortStillLogs();
    void rxOnlyLogsNoSentText();
    void deferredSlotsWithoutWaiting();
    void deferredWaitReturnsAfterFlush();
    void deferredWaitEndsWhenOwnerStops();
    void drainInputCostsOneSleepPerLine();
    void droppedTcpPeerWarnsOnce();
    void shortTcpSendWarnsWithItsOwnError();
    void hungUpSerialPortWarnsOnce_data();
    void hungUpSerialPortWarnsOnce();
    void reconnectForgetsTheFailedPort();
    void stalledSerialPortResumes();
    void cutCommandAndKeptStopGoFirst();
    void reconnectForgetsTheStall();
    void hangUpAfterLinesIsReportedAfterThem_data();
    void hangUpAfterLinesIsReportedAfterThem();
};

void TestControllerLink::oneShotQueries_data() {
    QTest::addColumn<QByteArray>("transport");
    QTest::addColumn<bool>("lpb");
    QTest::addColumn<bool>("cst");
    QTest::addColumn<bool>("adc");
    QTest::addColumn<bool>("amp");
    QTest::addColumn<bool>("hasAdc");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("all four, no analogue inputs")
        << QByteArray("seqpacket") << true << true << true << true << false
        << QByteArray("?AMP\n?CST\n?LPB\n?TS\n");
    QTest::newRow("all four, analogue inputs")
        << QByteArray("seqpacket") << true << true << true << true << true
        << QByteArray("?AMP\n?ADC\n?CST\n?LPB\n?TS\n");
    QTest::newRow("one pending") << QByteArray("seqpacket") << false << true << false << false
                                 << false << QByteArray("?CST\n?TS\n");
    QTest::newRow("none pending") << QByteArray("seqpacket") << false << false << false << false
                                  << true << QByteArray("?TS\n");
    QTest::newRow("serial, all four") << QByteArray("pty") << true << true << true << true << true
                                      << QByteArray("?AMP\n?ADC\n?CST\n?LPB\n?TS\n");
}

void TestControllerLink::oneShotQueries() {
    QFETCH(QByteArray, transport);
    QFETCH(bool, lpb);
    QFETCH(bool, cst);
    QFETCH(bool, adc);
    QFETCH(bool, amp);
    QFETCH(bool, hasAdc);
    QFETCH(QByteArray, wire);

    Fixture f(transport);
    QVERIFY(f.peer >= 0);
    f.link.QueryLPBPending = lpb;
    f.link.QueryCSTPending = cst;
    f.link.QueryADCPending = adc;
    f.link.QueryAMPPending = amp;
    f.link.HasADC = hasAdc;

    f.link.Send("?TS\n");

    if (transport == "seqpacket")
        QCOMPARE(f.messages(), QList<QByteArray>{wire}); // one write
    else
        QCOMPARE(ReadAvailable(f.peer), wire);
    QVERIFY(!f.link.QueryLPBPending && !f.link.QueryCSTPending);
    QVERIFY(!f.link.QueryADCPending && !f.link.QueryAMPPending);
    QCOMPARE(f.log.size(), 1);
    QCOMPARE(f.log[0].text, QByteArray("?TS\n"));
    QVERIFY(f.log[0].split);

    // Consumed: the next send carries no query.
    f.link.Send("M0\n");
    if (transport == "seqpacket")
        QCOMPARE(f.messages(), QList<QByteArray>{"M0\n"});
    else
        QCOMPARE(ReadAvailable(f.peer), QByteArray("M0\n"));
}

void TestControllerLink::readLine_data() {
    QTest::addColumn<QByteArray>("transport");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QList<QByteArray>>("lines"); // successive ReadLine results
    QTest::addColumn<QList<QByteArray>>("logged");

    for (const char* transport : {"tcp", "pty"}) {
        auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", transport, name) << QByteArray(transport);
        };
        row("two lines in one chunk")
            << QByteArray("TS:AB 120\nES:3:0:0:0:0:0:128:Y:0\n")
            << QList<QByteArray>{"TS:AB 120", "ES:3:0:0:0:0:0:128:Y:0", ""}
            << QList<QByteArray>{"TS:AB 120", "ES:3:0:0:0:0:0:128:Y:0"};
        row("CR before LF stays") << QByteArray("OK\r\n") << QList<QByteArray>{"OK\r", ""}
                                  << QList<QByteArray>{"OK\r"};
        row("empty line is logged") << QByteArray("\nOK\n") << QList<QByteArray>{"", "OK", ""}
                                    << QList<QByteArray>{"", "OK"};
        row("no LF stays buffered")
            << QByteArray("CV1=3") << QList<QByteArray>{"", ""} << QList<QByteArray>{};
    }
}

void TestControllerLink::readLine() {
    QFETCH(QByteArray, transport);
    QFETCH(QByteArray, received);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, logged);

    Fixture f(transport);
    QVERIFY(f.peer >= 0);
    QVERIFY(f.peerWrites(received));
    QList<QByteArray> got;
    for (qsizetype i = 0; i < lines.size(); ++i)
        got << f.link.ReadLine();
    QCOMPARE(got, lines);
    QList<QByteArray> texts;
    for (const LogEntry& e : f.log) {
        texts << e.text;
        QVERIFY(!e.split);
    }
    QCOMPARE(texts, logged);
}

void TestControllerLink::readLineSplitAcrossReads_data() {
    QTest::addColumn<QByteArray>("transport");
    QTest::newRow("tcp") << QByteArray("tcp");
    QTest::newRow("pty") << QByteArray("pty");
}

void TestControllerLink::readLineSplitAcrossReads() {
    QFETCH(QByteArray, transport);
    Fixture f(transport);
    QVERIFY(f.peer >= 0);

    QVERIFY(f.peerWrites("CST:0:128:L:0:"));
    QCOMPARE(f.link.ReadLine(), QByteArray());
    QVERIFY(f.log.isEmpty());
    QVERIFY(f.peerWrites("3:1:0:2500:3200:7\nTS:"));
    QCOMPARE(f.link.ReadLine(), QByteArray("CST:0:128:L:0:3:1:0:2500:3200:7"));
    QCOMPARE(f.link.ReadLine(), QByteArray());
    QCOMPARE(f.log.size(), 1);
    QCOMPARE(f.link.BufferedInput(), QByteArray("TS:"));
}

void TestControllerLink::readLineOneByteAtATime_data() {
    readLineSplitAcrossReads_data();
}

// A serial port often hands over a reply one byte per read.
void TestControllerLink::readLineOneByteAtATime() {
    QFETCH(QByteArray, transport);
    Fixture f(transport);
    QVERIFY(f.peer >= 0);
    const QList<QByteArray> sent{"TS:AB 0150", "", "ES:3:0:0:0:0:0:128:Y:0", "OK\r"};
    QList<QByteArray> got;
    qsizetype written = 0;
    for (const QByteArray& line : sent) {
        for (const char c : line + '\n') {
            QVERIFY(WriteAll(f.peer, QByteArray(1, c)));
            ++written;
            QVERIFY(f.waitForBytes(1));
            const qsizetype logged = f.log.size();
            const QByteArray taken = f.link.ReadLine();
            if (f.log.size() > logged)
                got << taken;
            else
                QCOMPARE(taken, QByteArray());
        }
    }
    QCOMPARE(got, sent);
    QCOMPARE(f.link.BufferedInput(), QByteArray());
}

namespace {

// Writes the bytes from a thread of its own, so the reader decides the pace.
class Flood {
public:
    Flood(int fd, QByteArray bytes)
        : bytes_(std::move(bytes)), thread_([this, fd] { done_ = WriteAll(fd, bytes_); }) {}
    ~Flood() { thread_.join(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    bool done() const { return done_; }

private:
    QByteArray bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

void TestControllerLink::floodOfLinesStaysBounded_data() {
    readLineSplitAcrossReads_data();
}

// Lines coming faster than they are taken wait in the OS, not in the link,
// and none of them is lost.
void TestControllerLink::floodOfLinesStaysBounded() {
    QFETCH(QByteArray, transport);
    Fixture f(transport);
    QVERIFY(f.peer >= 0);
    constexpr int kLines = 100000;
    QByteArray text;
    for (int i = 0; i < kLines; ++i)
        text += "TS:AB " + QByteArray::number(100000 + i) + '\n';
    Flood flood(f.peer, text);
    // Let the OS hold more than one read takes.
    f.waitForBytes(transport == "tcp" ? int(3 * ControllerLink::kReceiveLimit) : 1);

    qsizetype largest = 0;
    int taken = 0;
    QElapsedTimer clock;
    clock.start();
    while (taken < kLines && clock.elapsed() < 20000) {
        const QByteArray line = f.link.ReadLine();
        largest = std::max(largest, f.link.BufferedInput().size());
        if (line.isEmpty())
            continue;
        QCOMPARE(line, "TS:AB " + QByteArray::number(100000 + taken));
        ++taken;
    }
    QCOMPARE(taken, kLines);
    QVERIFY2(largest <= 2 * ControllerLink::kReceiveLimit, qPrintable(QString::number(largest)));
}

void TestControllerLink::textWithoutLineEndStaysBounded_data() {
    readLineSplitAcrossReads_data();
}

// A megabyte without LF (noise, a wrong baud rate) is not kept; the line that
// ends after it comes out with its own bytes whole, and the next one exactly.
void TestControllerLink::textWithoutLineEndStaysBounded() {
    QFETCH(QByteArray, transport);
    Fixture f(transport);
    QVERIFY(f.peer >= 0);
    QByteArray junk(1 << 20, 'x');
    for (qsizetype i = 0; i < junk.size(); i += 97)
        junk[i] = char('a' + i % 26);
    Flood flood(f.peer, junk + "TS:AB 0150\nTS:AB 0151\n");

    qsizetype largest = 0;
    QList<QByteArray> lines;
    QElapsedTimer clock;
    clock.start();
    while (lines.size() < 2 && clock.elapsed() < 20000) {
        const QByteArray line = f.link.ReadLine();
        largest = std::max(largest, f.link.BufferedInput().size());
        if (!line.isEmpty())
            lines << line;
    }
    QCOMPARE(lines.size(), 2);
    QVERIFY2(largest <= 2 * ControllerLink::kReceiveLimit, qPrintable(QString::number(largest)));
    QVERIFY(lines[0].endsWith("xTS:AB 0150"));
    QVERIFY(lines[0].size() <= 2 * ControllerLink::kReceiveLimit);
    QCOMPARE(lines[1], QByteArray("TS:AB 0151"));
    QVERIFY(flood.done());
}

// With no link open (a Connect that failed), a send fails and says so once
// for the action, and still logs. A quiet send says nothing.
void TestControllerLink::serialWithoutPortStillLogs() {
    ControllerLink link;
    QList<QByteArray> log;
    link.LogHook = [&](const QByteArray& t, bool) { log << t; };
    DialogScript script;
    {
        const ControllerLink::QuietSends quiet(link);
        link.Send("?TS\n");
    }
    QVERIFY(link.LastSendFailed);
    QCOMPARE(script.messages(), QStringList());
    script.answerMessage(mbOK);
    link.Send("PA1\n");
    QVERIFY(link.LastSendFailed);
    link.Send("PA1\n");
    QCOMPARE(log, (QList<QByteArray>{"?TS\n", "PA1\n", "PA1\n"}));
    QCOMPARE(link.ReadLine(), QByteArray());
    // No port is not a lost port.
    QVERIFY(!link.PortLost());
    QCOMPARE(script.messages(),
             QStringList{QStringLiteral("There is no connection to the Zorvel controller. Connect "
                                        "in Configuration.")});
    // The next action of the user's is told again.
    script.answerMessage(mbOK);
    link.NoteUserAction();
    link.Send("PA1\n");
    QCOMPARE(script.messages().size(), 2);
    QCOMPARE(script.unexpected(), QStringList());
}

void TestControllerLink::rxOnlyLogsNoSentText() {
    Fixture f("tcp");
    QVERIFY(f.peer >= 0);
    f.link.RxOnlyHook = [] { return true; };
    f.link.Send("?TS\n");
    QCOMPARE(ReadAvailable(f.peer), QByteArray("?TS\n"));
    QVERIFY(f.peerWrites("TS:AB 0\n"));
    QCOMPARE(f.link.ReadLine(), QByteArray("TS:AB 0"));
    QCOMPARE(f.log.size(), 1);
    QCOMPARE(f.log[0].text, QByteArray("TS:AB 0"));
}

void TestControllerLink::deferredSlotsWithoutWaiting() {
    Fixture f("seqpacket");
    QVERIFY(f.peer >= 0);
    const QList<QByteArray> commands{"E3\n", "S5\n", ">", "F0=1\n", "AC1=0\n"};
    for (const QByteArray& c : commands)
        f.link.DeferCommand(c, 4, false);
    QCOMPARE(f.messages(), QList<QByteArray>{}); // nothing sent before the flush
    f.link.FlushDeferred();
    QCOMPARE(f.messages(), commands.mid(0, 4)); // in order, one write each; the fifth dropped
    QVERIFY(std::none_of(f.link.DeferredInUse.begin(), f.link.DeferredInUse.end(),
                         [](bool b) { return b; }));

    // A smaller slot count only uses the first slots.
    f.link.DeferCommand("A\n", 1, false);
    f.link.DeferCommand("B\n", 1, false);
    f.link.FlushDeferred();
    QCOMPARE(f.messages(), QList<QByteArray>{"A\n"});
}

void TestControllerLink::deferredWaitReturnsAfterFlush() {
    Fixture f("seqpacket");
    QVERIFY(f.peer >= 0);
    for (const char* c : {"1\n", "2\n", "3\n", "4\n"})
        f.link.DeferCommand(c, 4, true);

    QElapsedTimer elapsed;
    elapsed.start();
    QTimer::singleShot(60, [&] { f.link.FlushDeferred(); });
    f.link.DeferCommand("5\n", 4, true);
    QVERIFY(elapsed.elapsed() >= 50);
    QVERIFY(f.link.DeferredInUse[0]);
    QCOMPARE(f.link.DeferredSlots[0], QByteArray("5\n"));
    QCOMPARE(f.messages(), (QList<QByteArray>{"1\n", "2\n", "3\n", "4\n"}));
    f.link.FlushDeferred();
    QCOMPARE(f.messages(), QList<QByteArray>{"5\n"});
}

void TestControllerLink::deferredWaitEndsWhenOwnerStops() {
    Fixture f("seqpacket");
    QVERIFY(f.peer >= 0);
    bool ownerRunning = true;
    f.link.DeferredFlusherActive = [&] { return ownerRunning; };
    for (const char* c : {"1\n", "2\n", "3\n", "4\n"})
        f.link.DeferCommand(c, 4, true);
    QTimer::singleShot(30, [&] { ownerRunning = false; });
    // Without the owner's flush this would wait for ever; it must give up and drop.
    f.link.DeferCommand("5\n", 4, true);
    QCOMPARE(f.link.DeferredSlots[0], QByteArray("1\n"));
    f.link.FlushDeferred();
    QCOMPARE(f.messages(), (QList<QByteArray>{"1\n", "2\n", "3\n", "4\n"}));
}

void TestControllerLink::drainInputCostsOneSleepPerLine() {
    Fixture f("tcp");
    QVERIFY(f.peer >= 0);
    FakeClock clock;
    QVERIFY(f.peerWrites("TS:AB 1\nTS:AB 2\nTS:AB 3\n"));
    f.link.DrainInput();
    QCOMPARE(clock.sleeps(), 4); // three lines, then the pass that finds none
    QCOMPARE(clock.sleptMs(), 2000);
    QCOMPARE(f.link.BufferedInput(), QByteArray());

    // An empty reply line ends the drain like no line at all.
    QVERIFY(f.peerWrites("\nTS:AB 4\n"));
    f.link.DrainInput();
    QCOMPARE(clock.sleeps(), 5);
    QCOMPARE(f.link.ReadLine(), QByteArray("TS:AB 4"));
}

namespace {

// Answers each warning box by sending again from inside it, as a timer would
// while the box is open, and counts the boxes.
class ReentrantDialogs final : public DialogBackend {
public:
    ControllerLink* link = nullptr;
    QStringList shown;
    int MessageDlg(const QString& text, MsgType, MsgButtons) override {
        shown << text;
        for (int i = 0; i < 3; ++i)
            link->Send("?TS\n");
        return mbOK;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    QString OpenFileName(const FileDialogOptions&) override { return {}; }
    QString SaveFileName(const FileDialogOptions&) override { return {}; }
    bool PickColor(const QString&, quint32&) override { return false; }
};

} // namespace

void TestControllerLink::droppedTcpPeerWarnsOnce() {
    Fixture f("tcp");
    QVERIFY(f.peer >= 0);
    ReentrantDialogs dialogs;
    dialogs.link = &f.link;
    DialogBackend* previous = CurrentDialogBackend();
    InstallDialogBackend(&dialogs);

    f.pair.closeB();
    // The first sends after the peer has gone may still be accepted by the
    // kernel; the reset makes a later one fail.
    for (int i = 0; i < 20 && dialogs.shown.isEmpty(); ++i) {
        f.link.Send("?TS\n");
        QThread::msleep(10);
    }
    InstallDialogBackend(previous);

    // One box for the burst, although three more sends failed while it was open.
    QCOMPARE(dialogs.shown.size(), 1);
    const QStringList expected{QStringLiteral("Zorvel Wifi connection error: %1").arg(EPIPE),
                               QStringLiteral("Zorvel Wifi connection error: %1").arg(ECONNRESET)};
    QVERIFY2(expected.contains(dialogs.shown[0]), qPrintable(dialogs.shown[0]));
    QVERIFY(!f.link.SendErrorShown);
    // Every send still reached the log.
    QVERIFY(f.log.size() >= 4);
}

// A send the time-out cuts short reports its own error number, not one left
// behind by an earlier socket call.
void TestControllerLink::shortTcpSendWarnsWithItsOwnError() {
    Fixture f("tcp");
    QVERIFY(f.peer >= 0);
    const int small = 4096;
    QCOMPARE(::setsockopt(f.link.LinkSocket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    QCOMPARE(::setsockopt(f.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    const timeval brief{0, 200 * 1000};
    QCOMPARE(::setsockopt(f.link.LinkSocket, SOL_SOCKET, SO_SNDTIMEO, &brief, sizeof brief), 0);
    QCOMPARE(SocketBytesAvailable(-1), 0); // leaves EBADF as the last error
    QCOMPARE(SocketLastError(), EBADF);

    DialogScript script;
    script.answerMessage(mbOK);
    const QByteArray text(8 << 20, 'x');
    f.link.Send(text);
    QCOMPARE(script.messages(),
             QStringList{QStringLiteral("Zorvel Wifi connection error: %1").arg(ETIMEDOUT)});
    // Part of it went out; the rest is not sent again.
    const QByteArray arrived = ReadAvailable(f.peer, 1000, 100);
    QVERIFY(!arrived.isEmpty());
    QVERIFY(arrived.size() < text.size());
    QCOMPARE(f.log.size(), 1);
}

namespace {

// The serial warning as the user sees it, the reason in the system's own words.
QString SerialWarning(const QString& port, int error) {
    return QStringLiteral("Zorvel serial connection error on ") + port + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// The controller's end closing hangs the port up, as pulling a USB adapter
// does. Whichever notices first, a send or a read, warns; nothing after it
// does, not even while the warning is open, and every later send fails.
void TestControllerLink::hungUpSerialPortWarnsOnce_data() {
    QTest::addColumn<bool>("sendFirst");
    QTest::newRow("a send notices") << true;
    QTest::newRow("a read notices") << false;
}

void TestControllerLink::hungUpSerialPortWarnsOnce() {
    QFETCH(bool, sendFirst);
    Fixture f("pty");
    QVERIFY(f.peer >= 0);
    const QString path = QString::fromLocal8Bit(f.pty.slavePath);
    f.link.SerialPortName = path;
    QCOMPARE(::close(f.pty.master), 0);
    f.pty.master = -1;

    const auto burst = [&f] {
        for (int i = 0; i < 5; ++i) {
            f.link.Send("?TS\n");
            QVERIFY(f.link.LastSendFailed);
            QCOMPARE(f.link.ReadLine(), QByteArray());
        }
    };
    DialogScript script;
    script.answerMessage(mbOK, burst);
    if (sendFirst)
        f.link.Send("!");
    else
        QCOMPARE(f.link.ReadLine(), QByteArray());
    QVERIFY(f.link.LastSendFailed);
    QVERIFY(!f.link.SendErrorShown);
    burst();
    QCOMPARE(script.messages(), QStringList{SerialWarning(path, EIO)});
    QCOMPARE(script.calls().first().type, MsgType::Warning);
    QCOMPARE(script.unexpected(), QStringList());
    // Every send still reached the log.
    QCOMPARE(f.log.size(), (sendFirst ? 1 : 0) + 10);
}

// The connection dialog closes the link before each connect: the new port
// works although the old one failed.
void TestControllerLink::reconnectForgetsTheFailedPort() {
    Fixture f("pty");
    QVERIFY(f.peer >= 0);
    QCOMPARE(::close(f.pty.master), 0);
    f.pty.master = -1;
    DialogScript script;
    script.answerMessage(mbOK);
    f.link.Send("!");
    QVERIFY(f.link.LastSendFailed);
    QCOMPARE(script.messages().size(), 1);

    f.link.CloseLink();
    Pty second;
    QVERIFY(MakePty(second));
    f.link.SerialHandle = OpenSerialPort(QString::fromLocal8Bit(second.slavePath));
    QVERIFY(f.link.SerialHandle >= 0);
    f.link.Send("?TS\n");
    QVERIFY(!f.link.LastSendFailed);
    QCOMPARE(ReadAvailable(second.master), QByteArray("?TS\n"));
    QVERIFY(WriteAll(second.master, "TS:AB 0\n"));
    QVERIFY(f.waitForBytes(8));
    QCOMPARE(f.link.ReadLine(), QByteArray("TS:AB 0"));
    QCOMPARE(script.messages().size(), 1);
}

// A controller (or a Bluetooth link) that stops reading for a while: the
// send that times out is reported and warns, the stall warns no more, replies
// are still read, and once it reads again every later command arrives. The
// next stall warns again.
void TestControllerLink::stalledSerialPortResumes() {
    Fixture f("pty");
    QVERIFY(f.peer >= 0);
    const QString path = QString::fromLocal8Bit(f.pty.slavePath);
    f.link.SerialPortName = path;
    const qsizetype filled = FillUnread(f.link.SerialHandle, f.peer);
    QVERIFY(filled > 0);

    DialogScript script;
    script.answerMessage(mbOK);
    f.link.Send("?TS\n");
    QVERIFY(f.link.LastSendFailed);
    QCOMPARE(script.messages(), QStringList{SerialWarning(path, ETIMEDOUT)});
    // Still stalled: the send fails at once instead of waiting out the time-out again.
    QElapsedTimer stalledSend;
    stalledSend.start();
    f.link.Send("?TS\n");
    QVERIFY2(stalledSend.elapsed() < 1500, qPrintable(QString::number(stalledSend.elapsed())));
    QVERIFY(f.link.LastSendFailed);
    QCOMPARE(script.messages().size(), 1);
    QVERIFY(WriteAll(f.peer, "TS:AB 0\n"));
    QVERIFY(f.waitForBytes(8));
    QCOMPARE(f.link.ReadLine(), QByteArray("TS:AB 0"));
    QVERIFY(!f.link.PortLost());

    const QByteArray expected = QByteArray(filled, 'x') + "PA1\n!";
    QByteArray arrived;
    std::thread controller([&] {
        QElapsedTimer clock;
        clock.start();
        while (arrived.size() < expected.size() && clock.elapsed() < 10000)
            arrived += ReadOnce(f.peer, 100);
    });
    // The next command comes once the far end has taken something again.
    pollfd room{f.link.SerialHandle, POLLOUT, 0};
    QCOMPARE(::poll(&room, 1, 10000), 1);
    f.link.Send("PA1\n");
    const bool firstFailed = f.link.LastSendFailed;
    f.link.Send("!");
    const bool secondFailed = f.link.LastSendFailed;
    controller.join();
    QVERIFY(!firstFailed);
    QVERIFY(!secondFailed);
    // Byte for byte: the stalled sends took nothing, the later ones all.
    QCOMPARE(arrived.size(), expected.size());
    QVERIFY(arrived == expected);
    QVERIFY(!f.link.PortLost());
    QCOMPARE(script.messages().size(), 1);

    // The write that went through ended the stall: the next one warns.
    QVERIFY(FillUnread(f.link.SerialHandle, f.peer) > 0);
    script.answerMessage(mbOK);
    f.link.Send("?TS\n");
    QVERIFY(f.link.LastSendFailed);
    QCOMPARE(script.messages(), QStringList(2, SerialWarning(path, ETIMEDOUT)));
    QCOMPARE(script.unexpected(), QStringList());
    QVERIFY(!f.link.PortLost());
}

// A port that drains slowly takes part of a command before the time-out: the
// rest is owed. Until it has gone the port counts as stalled: a stop is kept
// and the user told it will follow, other commands are not sent. Once the far
// end reads, the rest goes first, then the stop, then what comes later: the
// controller never sees half a command joined to the next.
void TestControllerLink::cutCommandAndKeptStopGoFirst() {
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    FdPair controller;
    controller.b = fds[1];
    const int small = 4096;
    QCOMPARE(::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ControllerLink link;
    link.SerialHandle = fds[0]; // the link closes it
    link.SerialPortName = QStringLiteral("rfcomm0");
    DialogScript script;
    script.answerMessage(mbOK);
    script.answerMessage(mbOK);

    const QByteArray packet = "PQ" + QByteArray(256 * 1024, '5') + "\n";
    link.NoteUserAction();
    link.Send(packet);
    QVERIFY(link.LastSendFailed);
    QVERIFY(link.PortStalled());
    QCOMPARE(script.messages(), QStringList{SerialWarning(QStringLiteral("rfcomm0"), ETIMEDOUT)});
    const QByteArray early = ReadAvailable(controller.b, 200, 50);
    QVERIFY(!early.isEmpty());
    QVERIFY(early.size() < packet.size());

    link.NoteUserAction();
    link.Send("!");
    QVERIFY(link.LastSendFailed);
    QVERIFY(link.LastSendKept);
    link.Send("PA1\n"); // the same action: not told twice
    QVERIFY(link.LastSendFailed);
    QVERIFY(!link.LastSendKept);
    QCOMPARE(script.messages().size(), 2);
    QCOMPARE(script.messages()[1],
             QStringLiteral("The Zorvel serial port rfcomm0 is not taking data. The stop will be "
                            "sent as soon as the port takes data again."));

    // The far end reads again; the link writes what it owes by itself.
    QByteArray arrived = early;
    const QByteArray owed = packet + "!";
    QElapsedTimer clock;
    clock.start();
    while (arrived.size() < owed.size() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        arrived += ReadAvailable(controller.b, 20, 5);
    }
    QCOMPARE(arrived.size(), owed.size());
    QVERIFY(arrived == owed);
    QVERIFY(!link.PortStalled());
    link.Send("PA2\n");
    QVERIFY(!link.LastSendFailed);
    QCOMPARE(ReadAvailable(controller.b), QByteArray("PA2\n"));
    QCOMPARE(script.messages().size(), 2);
    QCOMPARE(script.unexpected(), QStringList());
}

// A Connect after a stall starts afresh: the new port's first stall warns.
void TestControllerLink::reconnectForgetsTheStall() {
    Fixture f("pty");
    QVERIFY(f.peer >= 0);
    f.link.SerialPortName = QString::fromLocal8Bit(f.pty.slavePath);
    QVERIFY(FillUnread(f.link.SerialHandle, f.peer) > 0);
    DialogScript script;
    script.answerMessage(mbOK);
    f.link.Send("?TS\n");
    QVERIFY(f.link.PortStalled());
    QCOMPARE(script.messages().size(), 1);

    f.link.CloseLink();
    Pty second;
    QVERIFY(MakePty(second));
    f.link.SerialHandle = OpenSerialPort(QString::fromLocal8Bit(second.slavePath));
    QVERIFY(f.link.SerialHandle >= 0);
    f.link.SerialPortName = QString::fromLocal8Bit(second.slavePath);
    QVERIFY(!f.link.PortStalled());
    QVERIFY(FillUnread(f.link.SerialHandle, second.master) > 0);
    script.answerMessage(mbOK);
    f.link.Send("?TS\n");
    QVERIFY(f.link.LastSendFailed);
    QCOMPARE(script.messages(),
             (QStringList{SerialWarning(QString::fromLocal8Bit(f.pty.slavePath), ETIMEDOUT),
                          SerialWarning(QString::fromLocal8Bit(second.slavePath), ETIMEDOUT)}));
    QCOMPARE(script.unexpected(), QStringList());
}

void TestControllerLink::hangUpAfterLinesIsReportedAfterThem_data() {
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("nothing waiting") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("two lines waiting")
        << QByteArray("TS:AB 0\nCV1=3\n") << QList<QByteArray>{"TS:AB 0", "CV1=3"};
    QTest::newRow("a line and part of one")
        << QByteArray("CV1=3\nCV2=") << QList<QByteArray>{"CV1=3"};
}

// A port that reports its hang-up only through poll, as a socket pair does:
// the lines that came before it are returned first, then the loss is reported
// once, and later sends write nothing.
void TestControllerLink::hangUpAfterLinesIsReportedAfterThem() {
    QFETCH(QByteArray, waiting);
    QFETCH(QList<QByteArray>, lines);
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    FdPair controller;
    controller.b = fds[1];
    ControllerLink link;
    link.SerialHandle = fds[0]; // the link closes it
    link.SerialPortName = QStringLiteral("rfcomm0");
    QList<QByteArray> logged;
    link.LogHook = [&](const QByteArray& t, bool) { logged << t; };
    QVERIFY(WriteAll(controller.b, waiting));
    controller.closeB();

    DialogScript script;
    script.answerMessage(mbOK);
    for (const QByteArray& line : lines) {
        QCOMPARE(link.ReadLine(), line);
        QVERIFY(!link.PortLost());
    }
    QVERIFY(script.messages().isEmpty());
    QCOMPARE(link.ReadLine(), QByteArray());
    QVERIFY(link.PortLost());
    QVERIFY(link.LastSendFailed);
    QCOMPARE(script.messages(), QStringList{SerialWarning(QStringLiteral("rfcomm0"), EIO)});
    QCOMPARE(link.ReadLine(), QByteArray());
    link.Send("!");
    QVERIFY(link.LastSendFailed);
    QCOMPARE(script.messages().size(), 1);
    QCOMPARE(script.unexpected(), QStringList());
    QCOMPARE(logged, lines + QList<QByteArray>{"!"});
}

QTEST_GUILESS_MAIN(TestControllerLink)
#include "tst_controller_link.moc"
