/*
 * Runs the simulator executable as a child process with QProcess and checks its command-line
 * behaviour end to end. Each serving test starts it on its own loopback address with port 0. It
 * reads the chosen port or pseudo-terminal path from standard output with WaitForLine and talks to
 * it over TCP or the terminal with Exchange. It then stops the process and expects exit code 0.
 * The other tests check that the help options print usage, and that bad arguments give the
 * expected exit code and error text on standard error, with nothing on standard output.
 */
#include "support/fd_pair.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Path of the simulator executable; the build must define the macro as a string literal or this
// line does not compile.
const QString kProgram = QStringLiteral(ZORVEL_SIM_PATH);

// Opens a blocking IPv4 TCP connection and returns the descriptor, or -1 on any failure; inet_pton
// accepts only numeric dotted addresses, so host names are never resolved, and a socket that fails
// to connect is closed before returning.
int ConnectTcp(const QByteArray& host, quint16 port) {
    // SOCK_CLOEXEC keeps this descriptor out of any simulator process started later in the same
    // run.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port must be in network byte order; on a little-endian host an unconverted 5000 would
    // reach port 34835.
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.constData(), &addr.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads standard output until a line matching the pattern appears.
QRegularExpressionMatch WaitForLine(QProcess& process, const QRegularExpression& pattern) {
    QByteArray seen;
    // One five-second budget covers the whole search, so a process that keeps printing
    // non-matching lines cannot extend the wait.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        while (process.canReadLine()) {
            // Trimming removes the line end, so patterns anchored with $ match the bare text.
            const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
            const QRegularExpressionMatch m = pattern.match(line);
            if (m.hasMatch())
                return m;
        }
        // Waits only for the time left: after 4200 ms it waits at most 800 ms; a false return, on
        // timeout or process exit, ends the search.
        if (!process.waitForReadyRead(int(5000 - timer.elapsed())))
            break;
    }
    // An empty match, whose hasMatch is false, tells the caller no such line arrived; lines read
    // while searching are consumed and lost.
    return {};
}

// A failed write returns an empty array, so the caller's comparison fails instead of waiting for a
// reply.
QByteArray Exchange(int fd, const QByteArray& command) {
    if (!WriteAll(fd, command))
        return {};
    return ReadAvailable(fd, 2000, 50);
}

} // namespace

class TestSimCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void servesAndStopsOnSignal_data();
    void servesAndStopsOnSignal();
    void servesAPseudoTerminal();
    void servesTheDecoderOptions();
    void printsItsOptions_data();
    void printsItsOptions();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

void TestSimCli::servesAndStopsOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimCli::servesAndStopsOnSignal() {
    QFETCH(int, signal);
    // The trace file lives in a temporary directory that is removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tracePath = dir.filePath(QStringLiteral("trace.txt"));
    // An address of its own, so parallel tests never meet.
    const QByteArray host = "127.0.41.7";
    QProcess sim;
    // Port 0 lets the system pick a free port, which the simulator reports on its Listening line;
    // --adc 2, --overload B and --no-ina219 each show up in the replies below.
    sim.start(kProgram,
              {QStringLiteral("--host"), QString::fromLatin1(host), QStringLiteral("--port"),
               QStringLiteral("0"), QStringLiteral("--no-ina219"), QStringLiteral("--adc"),
               QStringLiteral("2"), QStringLiteral("--overload"), QStringLiteral("B"),
               QStringLiteral("--trace"), tracePath});
    QVERIFY(sim.waitForStarted());
    const QRegularExpressionMatch ready = WaitForLine(
        sim, QRegularExpression(QStringLiteral("^Listening on 127\\.0\\.41\\.7:(\\d+)$")));
    // On failure, the simulator's standard error becomes the test message.
    QVERIFY2(ready.hasMatch(), sim.readAllStandardError().constData());

    const int fd = ConnectTcp(host, quint16(ready.captured(1).toUInt()));
    QVERIFY(fd >= 0);
    QCOMPARE(Exchange(fd, "?VER\n"), QByteArray("Zorvel DCC Sim V1.0-PI06-ADC2-\n"));
    // The overload on B shows as * in the second position, and the sensor value reads NO-INA219.
    QCOMPARE(Exchange(fd, "?TS\n"), QByteArray("TS:-* NO-INA219\n"));
    ::close(fd);

    // kill is used instead of terminate so each data row sends its own signal.
    QCOMPARE(::kill(pid_t(sim.processId()), signal), 0);
    QVERIFY(sim.waitForFinished(5000));
    // NormalExit with code 0 shows the signal was handled and the program returned; a process
    // killed by the signal would report CrashExit.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);

    QFile trace(tracePath);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = trace.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // two commands and the empty rest after the last LF
    // Each trace line is digits, a space and the command with its LF written as backslash n; four
    // backslashes in the C++ literal become one escaped backslash in the pattern.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ \\?VER\\\\n$"))
                 .match(QString::fromLatin1(lines[0]))
                 .hasMatch(),
             lines[0].constData());
    QVERIFY(lines[1].endsWith(" ?TS\\n"));
}

void TestSimCli::servesAPseudoTerminal() {
    QProcess sim;
    // --pty makes the simulator print a pseudo-terminal path before its Listening line; --op1
    // shows in the version reply.
    sim.start(kProgram,
              {QStringLiteral("--host"), QStringLiteral("127.0.41.8"), QStringLiteral("--port"),
               QStringLiteral("0"), QStringLiteral("--pty"), QStringLiteral("--op1")});
    QVERIFY(sim.waitForStarted());
    const QRegularExpressionMatch pty =
        WaitForLine(sim, QRegularExpression(QStringLiteral("^PTY: (/dev/\\S+)$")));
    QVERIFY2(pty.hasMatch(), sim.readAllStandardError().constData());
    // Waiting for Listening too ensures start-up has finished before the terminal is opened.
    QVERIFY(WaitForLine(sim, QRegularExpression(QStringLiteral("^Listening on "))).hasMatch());

    const int fd =
        ::open(QFile::encodeName(pty.captured(1)).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    termios tio{};
    QCOMPARE(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    QCOMPARE(::tcsetattr(fd, TCSANOW, &tio), 0);
    // The serial check's two Z come first and get no answer of their own.
    QVERIFY(WriteAll(fd, "Z"));
    QVERIFY(WriteAll(fd, "Z"));
    // The two M0 lines get no reply, so the only answer is the version with the OP1 tag.
    QCOMPARE(Exchange(fd, "M0\nM0\n?VER\n"), QByteArray("Zorvel DCC Sim V1.0-PI06-OP1-\n"));
    ::close(fd);

    // On Unix, terminate sends SIGTERM.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

// CVs that never answer, given as single CVs and ranges, and an overload
// shown at both output positions.
void TestSimCli::servesTheDecoderOptions() {
    QProcess sim;
    // The silent list mixes a single CV and a range: 18,70-72 silences CV 18 and CVs 70, 71 and
    // 72.
    sim.start(kProgram,
              {QStringLiteral("--host"), QStringLiteral("127.0.41.9"), QStringLiteral("--port"),
               QStringLiteral("0"), QStringLiteral("--decoder-silent-cvs"),
               QStringLiteral("18,70-72"), QStringLiteral("--overload-both"),
               QStringLiteral("--overload"), QStringLiteral("A")});
    QVERIFY(sim.waitForStarted());
    const QRegularExpressionMatch ready = WaitForLine(
        sim, QRegularExpression(QStringLiteral("^Listening on 127\\.0\\.41\\.9:(\\d+)$")));
    QVERIFY2(ready.hasMatch(), sim.readAllStandardError().constData());
    const int fd = ConnectTcp("127.0.41.9", quint16(ready.captured(1).toUInt()));
    QVERIFY(fd >= 0);
    // M2 enters service mode; CV17 is not in the list, so it answers.
    QCOMPARE(Exchange(fd, "M2\nRV17\n"), QByteArray("CV17=192\n"));
    // Reads of 18, 70 and 72 and the write to 71 all go unanswered, so only CV73, just past the
    // range, replies.
    QCOMPARE(Exchange(fd, "RV18\nRV70\nRV72\nWV71=1\nRV73\n"), QByteArray("CV73=64\n"));
    // With --overload-both, an overload on A is shown in both positions.
    QVERIFY(Exchange(fd, "?TS\n").startsWith("TS:** "));
    ::close(fd);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimCli::printsItsOptions_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("long") << QStringLiteral("--help");
    QTest::newRow("short") << QStringLiteral("-h");
}

void TestSimCli::printsItsOptions() {
    QFETCH(QString, option);
    QProcess sim;
    sim.start(kProgram, {option});
    // With a help option the process exits by itself, so waiting for it to finish is enough.
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray usage = sim.readAllStandardOutput();
    QVERIFY2(usage.startsWith("Usage: zorvel-sim [options]\n"), usage.constData());
    QVERIFY(usage.contains("  -h, --help "));
    // Help goes wholly to standard output.
    QCOMPARE(sim.readAllStandardError(), QByteArray());
}

// Going by the rows, exit code 1 marks a bad host address and 2 an unknown, incomplete or badly
// valued option.
void TestSimCli::refusesBadArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("address outside 127/8")
        << QStringList{QStringLiteral("--host"), QStringLiteral("192.0.2.1")} << 1
        << QStringLiteral("not a numeric 127.x address: 192.0.2.1");
    QTest::newRow("host name") << QStringList{QStringLiteral("--host"), QStringLiteral("localhost")}
                               << 1 << QStringLiteral("not a numeric 127.x address: localhost");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast")} << 2
                                    << QStringLiteral("unknown or incomplete option: --fast");
    // -h is only accepted on its own; joined short flags are refused whole.
    QTest::newRow("short option other than -h")
        << QStringList{QStringLiteral("-hv")} << 2
        << QStringLiteral("unknown or incomplete option: -hv");
    // An option at the end of the arguments without its value counts as incomplete.
    QTest::newRow("option without value") << QStringList{QStringLiteral("--port")} << 2
                                          << QStringLiteral("unknown or incomplete option: --port");
    QTest::newRow("overload C") << QStringList{QStringLiteral("--overload"), QStringLiteral("C")}
                                << 2 << QStringLiteral("overload needs A or B: C");
    QTest::newRow("adc 4") << QStringList{QStringLiteral("--adc"), QStringLiteral("4")} << 2
                           << QStringLiteral("bad analogue input set: 4");
    // CV numbers start at 1, so a range reaching 0 refuses the whole list.
    QTest::newRow("CV 0 in the silent list")
        << QStringList{QStringLiteral("--decoder-silent-cvs"), QStringLiteral("0-3")} << 2
        << QStringLiteral("bad CV list: 0-3");
    QTest::newRow("silent list not numbers")
        << QStringList{QStringLiteral("--decoder-silent-cvs"), QStringLiteral("5,x")} << 2
        << QStringLiteral("bad CV list: 5,x");
}

// Only a substring of standard error is checked, so text around the message may change, but
// standard output must stay empty.
void TestSimCli::refusesBadArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(kProgram, arguments);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), exitCode);
    QVERIFY2(QString::fromLocal8Bit(sim.readAllStandardError()).contains(message),
             qPrintable(message));
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_sim_cli.moc"
