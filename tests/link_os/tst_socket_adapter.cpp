/*
 * Checks the socket adapter's time-out setting and its error messages, send and receive over a
 * connected TCP pair, and connect failures. The connect failures cover malformed, refused,
 * off-loopback and unanswered addresses. Sends after the peer has closed are checked too. Each
 * case that connects builds its own refusing, listening or saturated socket on a private
 * 127.41.0.x address with an ephemeral port. initTestCase requires the loopback-only safety net
 * and restores the default SIGPIPE action before any case runs. DialogScript records the message
 * boxes the adapter raises and supplies the queued answers to them.
 */
#include "common/loopback_guard.h"
#include "link/os_adapters.h"
#include "support/dialog_script.h"
#include "support/fd_pair.h"
#include "support/test_helpers.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// This program's own loopback addresses, so parallel tests never share a port.
const char* const kRefusingAddress = "127.41.0.1";
const char* const kListeningAddress = "127.41.0.2";
const char* const kSaturatedAddress = "127.41.0.3";
// A documentation address: the safety net must refuse it before anything is sent.
const char* const kOutsideAddress = "198.51.100.7";

// Owns one descriptor and closes it on destruction. Copying is deleted and a move empties the
// source, so each descriptor is closed once even when held in a vector.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A TCP socket bound to address on an ephemeral port; listening when backlog >= 0.
// Bound but not listening, it refuses every connection.
quint16 BindLoopback(Fd& socket, const char* address, int backlog) {
    socket.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // On any failure this returns 0, which callers reject because bind never assigns port 0.
    if (socket.fd < 0 || ::inet_pton(AF_INET, address, &addr.sin_addr) != 1)
        return 0;
    socklen_t length = sizeof addr;
    // sin_port is still 0, so bind picks a free port; getsockname then reads back which one it
    // chose.
    if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (backlog >= 0 && ::listen(socket.fd, backlog) != 0) ||
        ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return 0;
    // The port is converted from network byte order before being returned.
    return ntohs(addr.sin_port);
}

// The connect cases use this to check that the socket is left blocking whatever the outcome.
bool IsNonBlocking(int fd) {
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// A failed query returns {-1, -1}. For example, that makes receiveMs -1000, so the range checks
// fail instead of passing on a zeroed value.
timeval ReadTimeout(int fd, int option) {
    timeval value{};
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &length) != 0)
        return {-1, -1};
    return value;
}

} // namespace

class TestSocketAdapter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void timeoutsAreSetAsTimevals();
    void timeoutFailuresShowBothMessages();
    void bytesAvailableOfInvalidSocketIsZero();
    void sendAndReceiveOverAConnection();
    void connectFails_data();
    void connectFails();
    void connectSucceedsAndLeavesSocketBlocking();
    void connectGivesUpAfterTheSendTimeout();
    void sendAfterPeerClosedFailsWithoutSignal();
};

void TestSocketAdapter::initTestCase() {
    QVERIFY2(LoopbackOnly(), "the loopback-only safety net must be on for these tests");
    // A send that raised SIGPIPE must end this test program, not pass unnoticed.
    QVERIFY(std::signal(SIGPIPE, SIG_DFL) != SIG_ERR);
}

void TestSocketAdapter::timeoutsAreSetAsTimevals() {
    Fd socket(CreateTcpSocket());
    QVERIFY(socket.fd >= 0);
    // The script exists before SetSocketTimeouts runs, so any message the call raised would be
    // recorded; none is expected.
    DialogScript script;
    SetSocketTimeouts(socket.fd);
    QCOMPARE(script.messages(), QStringList());
    const timeval receive = ReadTimeout(socket.fd, SO_RCVTIMEO);
    const timeval send = ReadTimeout(socket.fd, SO_SNDTIMEO);
    // The kernel keeps time-outs in whole ticks (up to 10 ms), rounded up.
    const qint64 receiveMs = qint64(receive.tv_sec) * 1000 + receive.tv_usec / 1000;
    const qint64 sendMs = qint64(send.tv_sec) * 1000 + send.tv_usec / 1000;
    QVERIFY2(receiveMs >= 50 && receiveMs <= 60, qPrintable(QString::number(receiveMs)));
    QVERIFY2(sendMs >= 2500 && sendMs <= 2510, qPrintable(QString::number(sendMs)));
}

void TestSocketAdapter::timeoutFailuresShowBothMessages() {
    DialogScript script;
    // Two answers are queued because both options are attempted even after the first fails. Error
    // 9 is EBADF, which handle -1 produces.
    script.answerMessage(mbOK);
    script.answerMessage(mbOK);
    SetSocketTimeouts(-1);
    QCOMPARE(script.messages(), (QStringList{QStringLiteral("SetSockOpt() SO_RCVTIMEO error: 9"),
                                             QStringLiteral("SetSockOpt() SO_SNDTIMEO error: 9")}));
    for (const DialogScript::Call& call : script.calls()) {
        QVERIFY(call.type == MsgType::Error);
        QCOMPARE(call.buttons, MsgButtons(mbOK));
    }
    QCOMPARE(script.unexpected(), QStringList());
    // The last error still holds EBADF after the second failed option.
    QCOMPARE(SocketLastError(), EBADF);
}

void TestSocketAdapter::bytesAvailableOfInvalidSocketIsZero() {
    QCOMPARE(SocketBytesAvailable(-1), 0);
}

void TestSocketAdapter::sendAndReceiveOverAConnection() {
    FdPair pair;
    QVERIFY(MakeTcpPair(pair));
    QCOMPARE(SocketSend(pair.a, "?VER\n"), qint64(5));
    QCOMPARE(ReadOnce(pair.b), QByteArray("?VER\n"));

    // Nothing has been written back yet, so the count is zero.
    QCOMPARE(SocketBytesAvailable(pair.a), 0);
    const QByteArray reply("VER:Zorvel-PI06-x\nCST:1:");
    QVERIFY(WriteAll(pair.b, reply));
    // The reply crosses loopback asynchronously, so the count is polled until it matches.
    QTRY_COMPARE(SocketBytesAvailable(pair.a), int(reply.size()));
    QByteArray buffer(reply.size(), '\0');
    QCOMPARE(SocketReceive(pair.a, buffer), qint64(reply.size()));
    QCOMPARE(buffer, reply);

    // Nothing waiting: the receive returns at once instead of waiting for the time-out.
    SetSocketTimeouts(pair.a);
    const qint64 waits = ThreadWaits();
    const qint64 received = SocketReceive(pair.a, buffer);
    const int error = SocketLastError();
    // Counted, not timed: a busy machine may hold the thread back for a while.
    QCOMPARE(ThreadWaits() - waits, qint64(0));
    QCOMPARE(received, qint64(-1));
    // Linux gives EAGAIN and EWOULDBLOCK the same value, but both are accepted as the "nothing
    // waiting" answer.
    QVERIFY(error == EAGAIN || error == EWOULDBLOCK);
}

void TestSocketAdapter::connectFails_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("error");
    // The refusing socket is bound but not listening, so the kernel answers at once with a reset,
    // giving ECONNREFUSED.
    QTest::newRow("closed loopback port") << QString::fromLatin1(kRefusingAddress) << ECONNREFUSED;
    QTest::newRow("host name, not resolved") << QStringLiteral("localhost") << EINVAL;
    QTest::newRow("empty address") << QString() << EINVAL;
    QTest::newRow("address with trailing text") << QStringLiteral("127.41.0.1 x") << EINVAL;
    // Text after a NUL byte must not be ignored: the whole string has to be a valid address.
    QTest::newRow("address with embedded NUL")
        << QStringLiteral("127.41.0.1") + QChar(0) + QStringLiteral("x") << EINVAL;
    // The safety net refuses this address with EACCES before any packet leaves.
    QTest::newRow("outside loopback, safety net on")
        << QString::fromLatin1(kOutsideAddress) << EACCES;
}

void TestSocketAdapter::connectFails() {
    QFETCH(QString, address);
    QFETCH(int, error);
    Fd refusing;
    // Backlog -1 means bind without listen. Keeping the socket open for the whole case keeps the
    // port reserved and refusing.
    const quint16 port = BindLoopback(refusing, kRefusingAddress, -1);
    QVERIFY(port != 0);
    Fd socket(CreateTcpSocket());
    QVERIFY(socket.fd >= 0);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!ConnectSocket(socket.fd, address, port));
    QCOMPARE(SocketLastError(), error);
    // Every row fails quickly: no refusal waits for a time-out.
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!IsNonBlocking(socket.fd));
}

void TestSocketAdapter::connectSucceedsAndLeavesSocketBlocking() {
    Fd listener;
    const quint16 port = BindLoopback(listener, kListeningAddress, 4);
    QVERIFY(port != 0);
    Fd socket(CreateTcpSocket());
    QVERIFY(socket.fd >= 0);

    // A refused address first: had it started a connect, the second would fail.
    QVERIFY(!ConnectSocket(socket.fd, QString::fromLatin1(kOutsideAddress), port));
    QVERIFY(ConnectSocket(socket.fd, QString::fromLatin1(kListeningAddress), port));
    QVERIFY(!IsNonBlocking(socket.fd));
    // Small commands go out at once, not held back for an acknowledgement.
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    QCOMPARE(::getsockopt(socket.fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    QVERIFY(noDelay != 0);
    // The completed connection waits in the backlog of 4, so accept returns it without blocking.
    Fd peer(::accept(listener.fd, nullptr, nullptr));
    QVERIFY(peer.fd >= 0);
    QCOMPARE(SocketSend(socket.fd, "Z"), qint64(1));
    QCOMPARE(ReadOnce(peer.fd), QByteArray("Z"));
}

void TestSocketAdapter::connectGivesUpAfterTheSendTimeout() {
    // A listener whose accept queue is full drops further connection requests,
    // so a connect to it neither succeeds nor is refused.
    Fd listener;
    // Backlog 0 lets the kernel queue only a very small number of connections before it starts
    // dropping requests.
    const quint16 port = BindLoopback(listener, kSaturatedAddress, 0);
    QVERIFY(port != 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    QCOMPARE(::inet_pton(AF_INET, kSaturatedAddress, &addr.sin_addr), 1);
    std::vector<Fd> fillers;
    bool saturated = false;
    // Each filler starts a non-blocking connect and polls 200 ms for it to become writable. A poll
    // that times out means the attempt stalled, so the queue is full. The limit of 16 keeps the
    // loop finite.
    while (!saturated && fillers.size() < 16) {
        Fd filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        QVERIFY(filler.fd >= 0);
        const int r = ::connect(filler.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        QVERIFY(r == 0 || errno == EINPROGRESS);
        pollfd p{filler.fd, POLLOUT, 0};
        saturated = ::poll(&p, 1, 200) == 0;
        // The fillers stay open until the case ends; closing them would free the queue.
        fillers.push_back(std::move(filler));
    }
    QVERIFY(saturated);

    Fd socket(CreateTcpSocket());
    QVERIFY(socket.fd >= 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!ConnectSocket(socket.fd, QString::fromLatin1(kSaturatedAddress), port));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(SocketLastError(), ETIMEDOUT);
    // The connect must give up near the 2.5 s send time-out; 2400..3500 allows for timer slack.
    QVERIFY2(elapsed >= 2400 && elapsed < 3500, qPrintable(QString::number(elapsed)));
    QVERIFY(!IsNonBlocking(socket.fd));
}

void TestSocketAdapter::sendAfterPeerClosedFailsWithoutSignal() {
    FdPair pair;
    QVERIFY(MakeTcpPair(pair));
    pair.closeB();
    // The first send after the peer's close is answered with a reset; the next one fails.
    QCOMPARE(SocketSend(pair.a, "?TS\n"), qint64(4));
    // poll reports POLLERR and POLLHUP even with no events requested, so it returns 1 once the
    // reset has arrived, within 1 s.
    pollfd p{pair.a, 0, 0};
    QCOMPARE(::poll(&p, 1, 1000), 1);
    QCOMPARE(SocketSend(pair.a, "?TS\n"), qint64(-1));
    // Depending on when the reset is handled, the kernel reports either ECONNRESET or EPIPE for
    // this send.
    QVERIFY2(SocketLastError() == EPIPE || SocketLastError() == ECONNRESET,
             qPrintable(QString::number(SocketLastError())));
    QCOMPARE(SocketSend(pair.a, "?TS\n"), qint64(-1));
    // With SIGPIPE at its default action a raised signal would end the program, so reaching the
    // EPIPE check shows the send raised none.
    QCOMPARE(SocketLastError(), EPIPE);
}

QTEST_GUILESS_MAIN(TestSocketAdapter)
#include "tst_socket_adapter.moc"
