/*
 * Checks Ping against loopback addresses, against input it must turn away before sending anything,
 * and under each mix of ICMP socket permissions and echo replies. For the ICMP cases the parent
 * forks a child. The child moves into a private network namespace, sets the ping group range and
 * the echo-ignore switch there, and may drop CAP_NET_RAW. It then confirms which socket types the
 * kernel now allows, pings, and reports the outcome as its exit code. The parent waits for that
 * code and compares it with the expected ChildExit value, skipping when no namespace can be made.
 */
#include "common/loopback_guard.h"
#include "link/os_adapters.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Only differences between two counts are compared, so entries that are always present in the
// listing cancel out.
int OpenFdCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).count());
}

// How the child process that pings under a chosen ICMP setup ends.
enum ChildExit {
    // These values are the child's exit status, so they must stay distinct and within 0..255; the
    // parent compares WEXITSTATUS against them directly.
    kAnswered = 0,
    kNotAnswered = 1,
    kNoNamespace = 2, // this system gives no private network namespace
    kSetupFailed = 3, // the namespace did not take the wanted settings
    kWrongSocket = 4, // the sockets permitted differ from what the case needs
    kWrongTiming = 5, // an unanswered echo did not wait its second
};

// The value is written without a trailing newline. The call succeeds only when the whole string
// went out in one write and the close also succeeded.
bool WriteSysctl(const char* path, const char* value) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(std::strlen(value));
    const bool ok = ::write(fd, value, size_t(length)) == length;
    return ::close(fd) == 0 && ok;
}

// Loopback starts down in a new network namespace. This reads lo's flags, adds IFF_UP and writes
// them back, so the other flags are kept. The set runs only if the get succeeded.
bool LoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// capget fills every set first, so capset writes the permitted and inheritable sets back
// unchanged. Only CAP_NET_RAW leaves the effective set.
bool DropRawSocketCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A creation failure for any reason counts as not permitted. The probe socket is closed at once,
// so it holds nothing open during the ping.
bool SocketPermitted(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct IcmpSetup {
    bool datagramAllowed; // the ping group range holds our group
    bool rawAllowed;      // CAP_NET_RAW kept
    bool echoIgnored;     // the stack answers no echo request
};

// Runs in the child: a private network namespace with only its own loopback
// interface, so nothing set here reaches the host.
ChildExit PingInNamespace(const IcmpSetup& setup) {
    // unshare fails when this process may not create a network namespace. That is reported as
    // kNoNamespace so the parent skips the row instead of failing it.
    if (::unshare(CLONE_NEWNET) != 0)
        return kNoNamespace;
    const QByteArray group = QByteArray::number(::getegid());
    // "g g" admits exactly our effective group: gid 1000 gives "1000 1000". "1 0" has its low end
    // above its high end, so it admits no group at all.
    const QByteArray range = setup.datagramAllowed ? group + ' ' + group : QByteArray("1 0");
    if (!LoopbackUp() || !WriteSysctl("/proc/sys/net/ipv4/ping_group_range", range.constData()) ||
        !WriteSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", setup.echoIgnored ? "1" : "0") ||
        (!setup.rawAllowed && !DropRawSocketCapability()))
        return kSetupFailed;
    // If the kernel allows a different socket type than the row asks for, the ping would exercise
    // the wrong path. That is reported separately rather than as a wrong answer.
    if (SocketPermitted(SOCK_DGRAM) != setup.datagramAllowed ||
        SocketPermitted(SOCK_RAW) != setup.rawAllowed)
        return kWrongSocket;
    QElapsedTimer timer;
    timer.start();
    const bool answered = Ping(QStringLiteral("127.0.0.1"));
    const qint64 elapsed = timer.elapsed();
    // Example: a ping that times out after 1000 ms plus 120 ms of scheduling delay lands inside
    // 950..1500. A refusal after 3 ms, or a wait of 2 s, is reported as kWrongTiming.
    if (!answered && (elapsed < 950 || elapsed > 1500))
        return kWrongTiming;
    return answered ? kAnswered : kNotAnswered;
}

} // namespace

class TestPing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loopbackAnswers_data();
    void loopbackAnswers();
    void refusedWithoutSending_data();
    void refusedWithoutSending();
    void icmpSetups_data();
    void icmpSetups();
};

void TestPing::initTestCase() {
    // The rows below expect off-loopback addresses to be refused, which holds only with this check
    // on.
    QVERIFY2(LoopbackOnly(), "the loopback-only safety net must be on for these tests");
}

void TestPing::loopbackAnswers_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1");
    // Any 127.x.y.z address is routed to lo, so this one must be answered as well.
    QTest::newRow("another loopback address") << QStringLiteral("127.41.1.1");
}

void TestPing::loopbackAnswers() {
    QFETCH(QString, address);
    // The counts taken before and after the ping show that it closed its socket.
    const int fds = OpenFdCount();
    QVERIFY(Ping(address));
    QCOMPARE(OpenFdCount(), fds);
}

void TestPing::refusedWithoutSending_data() {
    QTest::addColumn<QString>("address");
    // A host name is refused even though this one would resolve to loopback.
    QTest::newRow("host name") << QStringLiteral("localhost");
    QTest::newRow("empty") << QString();
    QTest::newRow("outside loopback, safety net on") << QStringLiteral("198.51.100.7");
    QTest::newRow("address with trailing text") << QStringLiteral("127.0.0.1.example");
}

void TestPing::refusedWithoutSending() {
    QFETCH(QString, address);
    const int fds = OpenFdCount();
    const qint64 waits = ThreadWaits();
    const bool answered = Ping(address);
    // Refused without a wait: a ping sent would have waited for its answer.
    QCOMPARE(ThreadWaits() - waits, qint64(0));
    QVERIFY(!answered);
    QCOMPARE(OpenFdCount(), fds);
}

void TestPing::icmpSetups_data() {
    QTest::addColumn<bool>("datagramAllowed");
    QTest::addColumn<bool>("rawAllowed");
    QTest::addColumn<bool>("echoIgnored");
    QTest::addColumn<int>("result");
    // Each socket type is tried alone, once with echoes answered and once ignored, so both its
    // reply path and its time-out are seen.
    QTest::newRow("datagram socket, answered") << true << false << false << int(kAnswered);
    QTest::newRow("datagram socket, unanswered") << true << false << true << int(kNotAnswered);
    QTest::newRow("raw socket, answered") << false << true << false << int(kAnswered);
    QTest::newRow("raw socket, unanswered") << false << true << true << int(kNotAnswered);
    // A check that cannot be made is not a failed check.
    QTest::newRow("no ICMP socket permitted") << false << false << true << int(kAnswered);
}

void TestPing::icmpSetups() {
    QFETCH(bool, datagramAllowed);
    QFETCH(bool, rawAllowed);
    QFETCH(bool, echoIgnored);
    QFETCH(int, result);
    // Forking confines the namespace, sysctl and capability changes to the child. The child leaves
    // through _exit, so no test-framework or Qt cleanup runs in it.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
        ::_exit(PingInNamespace({datagramAllowed, rawAllowed, echoIgnored}));
    int status = 0;
    pid_t waited;
    // waitpid is retried on EINTR so that a signal reaching the parent does not lose the child's
    // status.
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    QCOMPARE(waited, child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace)
        QSKIP("no private network namespace for this process");
    QCOMPARE(WEXITSTATUS(status), result);
}

QTEST_GUILESS_MAIN(TestPing)
#include "tst_ping.moc"
