#include "link/os_adapters.h"
#include "support/fd_pair.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

int OpenFdCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).count());
}

QByteArray AllBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// A fresh Linux tty is cooked, and MakePty leaves the terminal raw (termios
// calls on the master act on the terminal itself). Put it back into a state
// with every setting the adapter must undo: echo, line editing, CR/LF mapping,
// XON/XOFF and RTS/CTS flow control, 7 data bits with parity, 2 stop bits, 9600 baud.
bool MakeCooked(const QByteArray& terminalPath) {
    const int fd = ::open(terminalPath.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    bool ok = ::tcgetattr(fd, &tio) == 0;
    tio.c_iflag = ICRNL | IXON | IXOFF | IXANY;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_cflag = CS7 | PARENB | CSTOPB | CREAD | CRTSCTS;
    tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    tio.c_cc[VMIN] = 1;
    ok = ok && ::cfsetispeed(&tio, B9600) == 0 && ::cfsetospeed(&tio, B9600) == 0 &&
         ::tcsetattr(fd, TCSANOW, &tio) == 0;
    ::close(fd);
    return ok;
}

// The program's end of a cooked pseudo-terminal, opened through the adapter.
struct OpenPty {
    Pty pty;
    int handle = -1;
    OpenPty() {
        if (MakePty(pty) && MakeCooked(pty.slavePath))
            handle = OpenSerialPort(QString::fromLocal8Bit(pty.slavePath));
    }
    ~OpenPty() { ClosePortHandle(handle); }
};

} // namespace

class TestSerialAdapter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesPassUnchanged_data();
    void bytesPassUnchanged();
    void portIsRaw38400WithoutFlowControl();
    void readReturnsAtOnceWhenNothingWaits();
    void writeToPortNobodyReadsEnds();
    void writeNothingTakenTimesOut();
    void portErrorReported_data();
    void portErrorReported();
    void hangUpFoundByPoll_data();
    void hangUpFoundByPoll();
    void secondOpenFailsUntilClosed();
    void unopenablePortGivesMinusOne_data();
    void unopenablePortGivesMinusOne();
    void invalidHandleReadsNothing();
    void portNamesSortByKindThenNumber_data();
    void portNamesSortByKindThenNumber();
    void enumerationReplacesTheList();
};

void TestSerialAdapter::bytesPassUnchanged_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("command with LF") << QByteArray("?VER\n");
    QTest::newRow("reply with CR LF") << QByteArray("OK\r\n");
    QTest::newRow("lone CR") << QByteArray("\r");
    QTest::newRow("XON and XOFF") << QByteArray("\x11\x13\x11", 3);
    QTest::newRow("interrupt, quit, EOF, erase") << QByteArray("\x03\x1c\x04\x7f\x15", 5);
    QTest::newRow("every byte value") << AllBytes();
}

void TestSerialAdapter::bytesPassUnchanged() {
    QFETCH(QByteArray, bytes);
    OpenPty port;
    QVERIFY(port.handle >= 0);

    SerialWrite(port.handle, bytes);
    QCOMPARE(ReadAvailable(port.pty.master), bytes);

    QVERIFY(WriteAll(port.pty.master, bytes));
    QTRY_COMPARE(SerialBytesWaiting(port.handle), int(bytes.size()));
    QByteArray buffer(bytes.size(), '\xAA');
    QCOMPARE(SerialRead(port.handle, buffer), int(bytes.size()));
    QCOMPARE(buffer, bytes);
    QCOMPARE(SerialBytesWaiting(port.handle), 0);
    // Nothing is echoed back towards the controller.
    QCOMPARE(ReadAvailable(port.pty.master, 100), QByteArray());
}

void TestSerialAdapter::portIsRaw38400WithoutFlowControl() {
    OpenPty port;
    QVERIFY(port.handle >= 0);
    termios tio{};
    QCOMPARE(::tcgetattr(port.handle, &tio), 0);
    QCOMPARE(::cfgetispeed(&tio), speed_t(B38400));
    QCOMPARE(::cfgetospeed(&tio), speed_t(B38400));
    QCOMPARE(tio.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (CLOCAL | CREAD | HUPCL | CRTSCTS), tcflag_t(CLOCAL | CREAD | HUPCL));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));
    QCOMPARE(tio.c_cc[VMIN], cc_t(0));
    QCOMPARE(tio.c_cc[VTIME], cc_t(0));
    // Non-blocking: neither the open nor a write may wait without limit.
    QCOMPARE(::fcntl(port.handle, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
}

void TestSerialAdapter::readReturnsAtOnceWhenNothingWaits() {
    OpenPty port;
    QVERIFY(port.handle >= 0);
    QByteArray buffer(16, '\0');
    const qint64 waits = ThreadWaits();
    const int read = SerialRead(port.handle, buffer);
    // Counted, not timed: a busy machine may hold the thread back for a while.
    QCOMPARE(ThreadWaits() - waits, qint64(0));
    QCOMPARE(read, 0);
    QCOMPARE(buffer.size(), 16);
}

// A controller that stops reading (hung firmware) leaves the write waiting for
// room; it gives up after 2.5 s as a time-out, and tells how much went out so
// that the rest can follow later.
void TestSerialAdapter::writeToPortNobodyReadsEnds() {
    OpenPty port;
    QVERIFY(port.handle >= 0);
    QByteArray text(1 << 20, 'x');
    std::atomic<bool> finished{false};
    std::atomic<qint64> took{-1};
    std::atomic<int> result{-1};
    std::atomic<qsizetype> written{-1};
    std::thread writer([&] {
        QElapsedTimer timer;
        timer.start();
        qsizetype count = -1;
        result = SerialWrite(port.handle, text, &count);
        written = count;
        took = timer.elapsed();
        finished = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!finished && waited.elapsed() < 8000)
        QThread::msleep(10);
    // Reading the other end frees a writer that never gave up.
    QByteArray arrived;
    while (!finished)
        arrived += ReadAvailable(port.pty.master, 200, 20);
    writer.join();
    arrived += ReadAvailable(port.pty.master, 200, 20);
    QVERIFY2(took >= 2400 && took <= 4000, qPrintable(QString::number(took)));
    QVERIFY(!arrived.isEmpty());
    QVERIFY(arrived.size() < text.size());
    QVERIFY(text.startsWith(arrived));
    QCOMPARE(result.load(), ETIMEDOUT);
    QCOMPARE(written.load(), arrived.size());
}

// Nothing taken at all by the time-out is a failed write.
void TestSerialAdapter::writeNothingTakenTimesOut() {
    OpenPty port;
    QVERIFY(port.handle >= 0);
    QVERIFY(FillUnread(port.handle, port.pty.master) > 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SerialWrite(port.handle, "?TS\n"), ETIMEDOUT);
    QVERIFY2(timer.elapsed() >= 2400 && timer.elapsed() <= 4000,
             qPrintable(QString::number(timer.elapsed())));
    // The port itself still works.
    QCOMPARE(SerialPortError(port.handle), 0);
}

void TestSerialAdapter::portErrorReported_data() {
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<bool>("hungUp");
    QTest::newRow("working, nothing waiting") << QByteArray() << false;
    QTest::newRow("working, a line waiting") << QByteArray("TS:AB 0\n") << false;
    QTest::newRow("hung up, nothing waiting") << QByteArray() << true;
    QTest::newRow("hung up, a line waiting") << QByteArray("CV1=3\n") << true;
}

// The controller's end closing hangs the port up, as pulling a USB adapter
// does: what was waiting is lost, reads find nothing, and the port and every
// write say so, at once and for good. A working port reports nothing.
void TestSerialAdapter::portErrorReported() {
    QFETCH(QByteArray, waiting);
    QFETCH(bool, hungUp);
    OpenPty port;
    QVERIFY(port.handle >= 0);
    if (!waiting.isEmpty()) {
        QVERIFY(WriteAll(port.pty.master, waiting));
        QTRY_COMPARE_WITH_TIMEOUT(SerialBytesWaiting(port.handle), int(waiting.size()), 1000);
    }
    if (!hungUp) {
        QCOMPARE(SerialPortError(port.handle), 0);
        QCOMPARE(SerialWrite(port.handle, "?TS\n"), 0);
        QCOMPARE(ReadAvailable(port.pty.master), QByteArray("?TS\n"));
        QCOMPARE(SerialBytesWaiting(port.handle), int(waiting.size()));
        return;
    }
    QCOMPARE(::close(port.pty.master), 0);
    port.pty.master = -1;
    QCOMPARE(SerialPortError(port.handle), EIO);
    QCOMPARE(SerialBytesWaiting(port.handle), 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SerialWrite(port.handle, "!"), EIO);
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(SerialPortError(port.handle), EIO);
}

void TestSerialAdapter::hangUpFoundByPoll_data() {
    QTest::addColumn<bool>("socketPair");
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<bool>("hungUp");
    for (const bool socketPair : {false, true}) {
        const char* kind = socketPair ? "socket pair" : "pipe";
        QTest::addRow("%s, working, nothing waiting", kind) << socketPair << QByteArray() << false;
        QTest::addRow("%s, working, lines waiting", kind)
            << socketPair << QByteArray("TS:AB 0\nCV1=3\n") << false;
        QTest::addRow("%s, hung up, nothing waiting", kind) << socketPair << QByteArray() << true;
        QTest::addRow("%s, hung up, lines waiting", kind)
            << socketPair << QByteArray("TS:AB 0\nCV1=3\n") << true;
    }
}

// A descriptor whose query still works after the far end has gone reports
// the hang-up through poll alone (POLLHUP, no POLLERR). What came before the
// hang-up is read first; only then is the port gone.
void TestSerialAdapter::hangUpFoundByPoll() {
    QFETCH(bool, socketPair);
    QFETCH(QByteArray, waiting);
    QFETCH(bool, hungUp);
    FdPair ends;
    int fds[2];
    if (socketPair)
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    else
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    ends.a = fds[0];
    ends.b = fds[1];
    QVERIFY(WriteAll(ends.b, waiting));
    if (hungUp)
        ends.closeB();

    QCOMPARE(SerialPortError(ends.a), hungUp && waiting.isEmpty() ? EIO : 0);
    if (waiting.isEmpty())
        return;
    QCOMPARE(SerialBytesWaiting(ends.a), int(waiting.size()));
    QByteArray buffer(waiting.size(), '\0');
    QCOMPARE(SerialRead(ends.a, buffer), int(waiting.size()));
    QCOMPARE(buffer, waiting);
    QCOMPARE(SerialPortError(ends.a), hungUp ? EIO : 0);
}

void TestSerialAdapter::secondOpenFailsUntilClosed() {
    Pty pty;
    QVERIFY(MakePty(pty));
    const QString path = QString::fromLocal8Bit(pty.slavePath);
    const int first = OpenSerialPort(path);
    QVERIFY(first >= 0);
    const int fds = OpenFdCount();
    QCOMPARE(OpenSerialPort(path), -1);
    QCOMPARE(OpenFdCount(), fds);

    ClosePortHandle(first);
    const int again = OpenSerialPort(path);
    QVERIFY(again >= 0);
    ClosePortHandle(again);
}

void TestSerialAdapter::unopenablePortGivesMinusOne_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("no such device") << QStringLiteral("ttyVantrelMissing7");
    QTest::newRow("no such path") << QStringLiteral("/nonexistent/ttyUSB0");
    QTest::newRow("empty name") << QString();
    QTest::newRow("not a terminal") << QStringLiteral("null");
}

void TestSerialAdapter::unopenablePortGivesMinusOne() {
    QFETCH(QString, name);
    const int fds = OpenFdCount();
    QCOMPARE(OpenSerialPort(name), -1);
    QCOMPARE(OpenFdCount(), fds);
}

void TestSerialAdapter::invalidHandleReadsNothing() {
    QCOMPARE(SerialBytesWaiting(-1), 0);
    // No port is not a failed port.
    QCOMPARE(SerialPortError(-1), 0);
    QCOMPARE(SerialWrite(-1, "?TS\n"), 0);
    QByteArray buffer(4, 'x');
    QCOMPARE(SerialRead(-1, buffer), 0);
    QCOMPARE(buffer, QByteArray("xxxx"));
}

void TestSerialAdapter::portNamesSortByKindThenNumber_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("numbers, not text") << QStringList{"ttyACM10", "ttyACM2", "ttyACM0"}
                                       << QStringList{"ttyACM0", "ttyACM2", "ttyACM10"};
    QTest::newRow("kind before number")
        << QStringList{"ttyS0", "ttyUSB1", "ttyACM10", "rfcomm0", "ttyS10", "ttyACM1"}
        << QStringList{"rfcomm0", "ttyACM1", "ttyACM10", "ttyS0", "ttyS10", "ttyUSB1"};
    QTest::newRow("other kinds") << QStringList{"ttyAMA1", "ttyS1", "ttyAMA0", "ttymxc10",
                                                "ttymxc9"}
                                 << QStringList{"ttyAMA0", "ttyAMA1", "ttyS1", "ttymxc9",
                                                "ttymxc10"};
    QTest::newRow("no number first")
        << QStringList{"ttyX1", "ttyX"} << QStringList{"ttyX", "ttyX1"};
    QTest::newRow("numbers longer than any integer")
        << QStringList{"ttyS123456789012345678901", "ttyS99999999999999999999"}
        << QStringList{"ttyS99999999999999999999", "ttyS123456789012345678901"};
}

void TestSerialAdapter::portNamesSortByKindThenNumber() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    SortSerialPortNames(names);
    QCOMPARE(names, sorted);
}

void TestSerialAdapter::enumerationReplacesTheList() {
    QStringList list{QStringLiteral("stale entry")};
    EnumSerialPorts(list);
    QVERIFY(!list.contains(QStringLiteral("stale entry")));
    QStringList names;
    for (const QString& entry : std::as_const(list))
        names << entry.section(QStringLiteral(" - "), 0, 0);
    QStringList sorted = names;
    SortSerialPortNames(sorted);
    QCOMPARE(names, sorted);
}

QTEST_GUILESS_MAIN(TestSerialAdapter)
#include "tst_serial_adapter.moc"
