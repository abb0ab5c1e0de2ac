/*
 * Checks SimServer from outside. Each test binds the server to loopback on port 0, opens its
 * pseudo-terminal where needed, and starts it. It then talks to it as a client would, through a
 * raw TCP socket or the pty slave, using the helpers from support/fd_pair.h. Replies are read up
 * to a count of newlines or a deadline, so a missing reply fails a comparison instead of hanging.
 * Options are set before construction, while tripOverload, pushLine and setOptions act on a server
 * that is already running.
 */
#include "sim_server.h"
#include "support/fd_pair.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The program's end of a connection, closed when the test ends.
struct Peer {
    // -1 means no descriptor. A failed ConnectTcp or OpenSlave leaves -1 here, and each test
    // checks for that before using it.
    int fd = -1;
    Peer() = default;
    explicit Peer(int f) : fd(f) {}
    // Copying is deleted so that a descriptor is closed by one Peer only.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        if (fd >= 0)
            ::close(fd);
    }
};

int ConnectTcp(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // htons puts the port in network byte order, e.g. 5000 (0x1388) is sent as the bytes 0x13 then
    // 0x88.
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opened the way the program opens a serial port: raw, not the controlling tty.
int OpenSlave(const QByteArray& path) {
    // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&tio);
    // cfmakeraw clears echo, canonical line editing and newline translation, so bytes pass
    // unchanged both ways. Under the slave's cooked defaults the test would see other bytes.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `lines` line ends have arrived or the time is up.
QByteArray ReadLines(int fd, int lines, int timeoutMs = 3000) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Counts every newline received so far, so one chunk carrying two replies meets lines = 2 in
    // one pass. Bytes past the last wanted line stay in the result instead of on the descriptor.
    while (got.count('\n') < lines) {
        // The budget shrinks with each read: with the 3000 ms default and a first chunk after 400
        // ms, the next ReadOnce waits at most 2600 ms.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            break;
        const QByteArray chunk = ReadOnce(fd, int(left));
        // An empty chunk means timeout, error or end of stream. The partial text is returned, and
        // the caller's comparison then fails on it.
        if (chunk.isEmpty())
            break;
        got += chunk;
    }
    return got;
}

// True when the peer closed the connection within the time.
bool SeesEnd(int fd, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Reads and drops any data still arriving until read returns 0 (orderly close) or ECONNRESET
    // (reset). A timeout or any other error gives false.
    for (;;) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0)
            return false;
    }
}

// Microseconds on std::chrono::steady_clock, the scale the trace test compares the server's stamps
// with.
qint64 SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Each private slot is one Qt Test case. A slot with a _data twin runs once per row of that table.
class TestSimServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backToBack_data();
    void backToBack();
    void answersWhileTheCallerSleeps_data();
    void answersWhileTheCallerSleeps();
    void dropsAfterCommands();
    void dropsAfterTime();
    void newClientReplacesOld();
    void survivesAClientThatVanishes();
    void traceHasTimestampsAndFile();
    void pushedLinesAndRuntimeOverload();
    void staleStatusWaitsAtConnect();
    void slowDecoderAnswersLate();
    void refusesNonLoopbackAddresses();
};

// Every row is added twice, once for TCP and once for the pty. chunks are written separately with
// a pause between them, and expected is the whole reply stream for them.
void TestSimServer::backToBack_data() {
    QTest::addColumn<bool>("pty");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArray>("expected");

    for (const bool pty : {false, true}) {
        const QByteArray via = pty ? " over pty" : " over tcp";
        QTest::newRow("M0 M0 ?VER" + via)
            << pty << QByteArrayList{"M0\nM0\n?VER\n"} << QByteArray("Zorvel DCC Sim V1.0-PI06-\n");
        QTest::newRow("E3 then Q" + via)
            << pty << QByteArrayList{"E3\nQ"} << QByteArray("ES:3:0:0:0:0:0:0:J:0\n");
        QTest::newRow("JQ" + via) << pty << QByteArrayList{"E3\nYQ", "JQ"}
                                  << QByteArray("ES:3:0:0:0:0:0:0:Y:0\nES:3:0:0:0:0:0:0:J:0\n");
        // The leading "!!!" gets no reply of its own; only the ?TS answer is expected.
        QTest::newRow("!!! then ?TS" + via)
            << pty << QByteArrayList{"!!!?TS\n"} << QByteArray("TS:-- 0\n");
        QTest::newRow("pot line then Q" + via)
            << pty << QByteArrayList{"E3\nP1EA=3\nQ"} << QByteArray("ES:3:0:0:0:0:0:0:J:1\n");
        // Commands cut at arbitrary points: the four writes must give the same two replies as the
        // joined text would, including the final "Q" that has no newline.
        QTest::newRow("split across writes" + via)
            << pty << QByteArrayList{"?V", "ER\nE", "3\n", "Q"}
            << QByteArray("Zorvel DCC Sim V1.0-PI06-\nES:3:0:0:0:0:0:0:J:0\n");
    }
}

void TestSimServer::backToBack() {
    QFETCH(bool, pty);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, expected);

    SimServer server;
    QVERIFY2(server.listenTcp("127.0.0.1", 0), qPrintable(server.errorString()));
    QVERIFY2(server.openPty(), qPrintable(server.errorString()));
    QVERIFY(server.start());
    QVERIFY(server.port() != 0);
    // Both transports were opened above, so the server is set up the same way whichever one the
    // row picks.
    Peer peer(pty ? OpenSlave(server.ptyPath()) : ConnectTcp(server.port()));
    QVERIFY(peer.fd >= 0);

    for (const QByteArray& chunk : chunks) {
        QVERIFY(WriteAll(peer.fd, chunk));
        QThread::msleep(20); // separate reads on the server's side
    }
    // Reads as many lines as expected holds, e.g. 2 for the split-across-writes row.
    QCOMPARE(ReadLines(peer.fd, int(expected.count('\n'))), expected);
    QCOMPARE(ReadAvailable(peer.fd, 100), QByteArray()); // and nothing more
}

void TestSimServer::answersWhileTheCallerSleeps_data() {
    QTest::addColumn<bool>("pty");
    QTest::newRow("tcp") << false;
    QTest::newRow("pty") << true;
}

void TestSimServer::answersWhileTheCallerSleeps() {
    QFETCH(bool, pty);
    SimServer server;
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.openPty());
    QVERIFY(server.start());
    Peer peer(pty ? OpenSlave(server.ptyPath()) : ConnectTcp(server.port()));
    QVERIFY(peer.fd >= 0);

    QVERIFY(WriteAll(peer.fd, "?CST\n"));
    QThread::msleep(300);
    // The reply is already waiting: nothing on this thread ran the server.
    int waiting = 0;
    // If replies were produced only when this thread ran an event loop, nothing would be queued
    // after the sleep. FIONREAD counting the whole reply shows the server answered on its own.
    QCOMPARE(::ioctl(peer.fd, FIONREAD, &waiting), 0);
    const QByteArray reply = "CST:0:128:L:0:3:0:0:2500:3200:40\n";
    QCOMPARE(waiting, int(reply.size()));
    QCOMPARE(ReadLines(peer.fd, 1), reply);
}

void TestSimServer::dropsAfterCommands() {
    SimOptions o;
    o.dropAfterCommands = 2;
    SimServer server(o);
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.start());

    // With dropAfterCommands = 2 the line closes right after the second reply. Connecting twice
    // shows that the count starts over for each client.
    for (int round = 1; round <= 2; ++round) {
        Peer peer(ConnectTcp(server.port()));
        QVERIFY(peer.fd >= 0);
        QVERIFY(WriteAll(peer.fd, "?TS\n"));
        QCOMPARE(ReadLines(peer.fd, 1), QByteArray("TS:-- 0\n"));
        QVERIFY(WriteAll(peer.fd, "?VER\n"));
        // The second command is still answered, then the line goes dead.
        QCOMPARE(ReadLines(peer.fd, 1), QByteArray("Zorvel DCC Sim V1.0-PI06-\n"));
        QVERIFY(SeesEnd(peer.fd, 2000));
        // connections() counts every accepted client: 1 after the first round and 2 after the
        // second.
        QCOMPARE(server.connections(), round);
    }
}

void TestSimServer::dropsAfterTime() {
    SimOptions o;
    o.dropAfterMs = 200;
    SimServer server(o);
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.start());
    QElapsedTimer timer;
    timer.start();
    Peer peer(ConnectTcp(server.port()));
    QVERIFY(peer.fd >= 0);
    QVERIFY(WriteAll(peer.fd, "?TS\n"));
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("TS:-- 0\n"));
    QVERIFY(SeesEnd(peer.fd, 3000));
    // The bound sits below the 200 ms option to allow for timing slack. A close that came right
    // after the reply would still fail it.
    QVERIFY2(timer.elapsed() >= 150, qPrintable(QString::number(timer.elapsed())));
}

void TestSimServer::newClientReplacesOld() {
    SimServer server;
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.start());
    Peer first(ConnectTcp(server.port()));
    QVERIFY(first.fd >= 0);
    QVERIFY(WriteAll(first.fd, "E3\n>>S7\n"));
    // The pause lets the server take in the first client's commands before the second client
    // connects.
    QThread::msleep(50);
    Peer second(ConnectTcp(server.port()));
    QVERIFY(second.fd >= 0);
    // Accepting the second client ends the first one's connection.
    QVERIFY(SeesEnd(first.fd, 2000));
    // Same controller: the engine state survives the change of client.
    QVERIFY(WriteAll(second.fd, "Q"));
    QCOMPARE(ReadLines(second.fd, 1), QByteArray("ES:3:7:0:0:0:0:0:J:0\n"));
    QCOMPARE(server.connections(), 2);
}

void TestSimServer::survivesAClientThatVanishes() {
    SimServer server;
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.start());
    {
        Peer gone(ConnectTcp(server.port()));
        QVERIFY(gone.fd >= 0);
        QByteArray flood;
        // 5000 commands, 25000 bytes, so that replies are still queued when the socket is reset.
        for (int i = 0; i < 5000; ++i)
            flood += "?VER\n";
        QVERIFY(WriteAll(gone.fd, flood));
        // Reset instead of an orderly close, with replies still on their way.
        const linger hard{1, 0};
        QCOMPARE(::setsockopt(gone.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    }
    // gone was closed as its block ended, and the zero-timeout linger turned that close into a
    // reset. The pause gives the server time to meet the failed writes before a new client must
    // still be served.
    QThread::msleep(100);
    Peer next(ConnectTcp(server.port()));
    QVERIFY(next.fd >= 0);
    QVERIFY(WriteAll(next.fd, "?TS\n"));
    QCOMPARE(ReadLines(next.fd, 1), QByteArray("TS:-- 0\n"));
}

void TestSimServer::traceHasTimestampsAndFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    SimServer server;
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY2(server.setTraceFile(path), qPrintable(server.errorString()));
    QVERIFY(server.start());
    Peer peer(ConnectTcp(server.port()));
    QVERIFY(peer.fd >= 0);

    const qint64 before = SteadyUs();
    QVERIFY(WriteAll(peer.fd, "E3\n"));
    // The pause puts the two commands in separate reads on the server's side, so each gets its own
    // entry and stamp.
    QThread::msleep(100);
    const qint64 beforeQ = SteadyUs();
    QVERIFY(WriteAll(peer.fd, "Q"));
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("ES:3:0:0:0:0:0:0:J:0\n"));
    const qint64 after = SteadyUs();

    const QList<SimTraceEntry> trace = server.trace();
    // Exactly two entries: E3 draws no reply but is still traced, and the unterminated Q is one
    // entry.
    QCOMPARE(trace.size(), 2);
    QCOMPARE(trace[0].command, QByteArray("E3\n"));
    QCOMPARE(trace[1].command, QByteArray("Q"));
    // The same monotonic clock as ours: each command is stamped when it arrived.
    QVERIFY(trace[0].us >= before);
    QVERIFY(trace[1].us >= beforeQ);
    QVERIFY(trace[1].us >= trace[0].us);
    QVERIFY(trace[1].us <= after);

    server.stop();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line of the file is the stamp, a space, then the command with its newline written as a
    // backslash and n. A command with no newline, like Q, simply ends the line.
    QCOMPARE(file.readAll(), QByteArray::number(trace[0].us) + " E3\\n\n" +
                                 QByteArray::number(trace[1].us) + " Q\n");
}

void TestSimServer::pushedLinesAndRuntimeOverload() {
    SimServer server;
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.start());
    Peer peer(ConnectTcp(server.port()));
    QVERIFY(peer.fd >= 0);
    QVERIFY(WriteAll(peer.fd, "PA1\n?TS\n"));
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("TS:A- 150\n"));

    // tripOverload is called from this thread while the server runs, and the very next ?TS reply
    // reflects it.
    server.tripOverload('A');
    QVERIFY(WriteAll(peer.fd, "?TS\n"));
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("TS:*- 0\n"));

    // pushLine sends a line with no command asking for it, and the newline is added.
    server.pushLine("TS:AB 5");
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("TS:AB 5\n"));

    SimOptions o = server.options();
    o.ina219 = false;
    // setOptions applies to the running server: with ina219 off, the ?TS reply after OLRST takes
    // another form.
    server.setOptions(o);
    QVERIFY(WriteAll(peer.fd, "OLRST\n?TS\n"));
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("TS:-- NO-INA219\n"));
}

void TestSimServer::staleStatusWaitsAtConnect() {
    SimOptions o;
    o.staleStatusAtConnect = true;
    SimServer server(o);
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.openPty());
    QVERIFY(server.start());
    Peer tcp(ConnectTcp(server.port()));
    QVERIFY(tcp.fd >= 0);
    // This line arrives on TCP without any command being sent.
    QCOMPARE(ReadLines(tcp.fd, 1), QByteArray("TS:-- 0\n"));
    // On the pseudo-terminal the line is already waiting when the port is opened.
    Peer pty(OpenSlave(server.ptyPath()));
    QVERIFY(pty.fd >= 0);
    QCOMPARE(ReadLines(pty.fd, 1), QByteArray("TS:-- 0\n"));
}

void TestSimServer::slowDecoderAnswersLate() {
    SimOptions o;
    o.decoderDelayMs = 150;
    SimServer server(o);
    QVERIFY(server.listenTcp("127.0.0.1", 0));
    QVERIFY(server.start());
    Peer peer(ConnectTcp(server.port()));
    QVERIFY(peer.fd >= 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(WriteAll(peer.fd, "M2\nRV8\n"));
    // Nothing arrives in the first 50 ms, because the 150 ms decoder delay holds the reply back.
    QCOMPARE(ReadOnce(peer.fd, 50), QByteArray());
    QCOMPARE(ReadLines(peer.fd, 1), QByteArray("CV8=13\n"));
    // 140 rather than 150 allows for timer slack.
    QVERIFY2(timer.elapsed() >= 140, qPrintable(QString::number(timer.elapsed())));
}

void TestSimServer::refusesNonLoopbackAddresses() {
    for (const QByteArray& host : {QByteArray("192.0.2.1"), QByteArray("0.0.0.0"),
                                   QByteArray("localhost"), QByteArray("128.0.0.1")}) {
        SimServer server;
        QVERIFY2(!server.listenTcp(host, 0), host.constData());
        QVERIFY(server.errorString().contains(QString::fromLatin1(host)));
        QVERIFY(!server.start());
    }
}

// Runs the cases under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_sim_server.moc"
