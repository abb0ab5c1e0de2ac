/*
 * Builds descriptor pairs and pseudo-terminals for tests, plus blocking read and write helpers for
 * them. MakeTcpPair and MakeSeqPacketPair fill an FdPair, whose ends close on destruction or
 * through closeA and closeB. MakePty keeps only the master and the slave's path. FillUnread writes
 * into a non-blocking descriptor until the reader's queue stops changing, and HeldOutput opens a
 * slave and suspends its output with tcflow until released or destroyed.
 */
#include "support/fd_pair.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

FdPair::~FdPair() {
    closeA();
    closeB();
}

void FdPair::closeA() {
    if (a >= 0)
        ::close(a);
    // Resetting to -1 keeps the destructor from closing the same descriptor a second time.
    a = -1;
}

void FdPair::closeB() {
    if (b >= 0)
        ::close(b);
    b = -1;
}

Pty::~Pty() {
    if (master >= 0)
        ::close(master);
}

bool MakeTcpPair(FdPair& pair) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname then reads it back into addr for
    // the connect.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(listener, 1) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok) {
        pair.a = ::socket(AF_INET, SOCK_STREAM, 0);
        ok = pair.a >= 0 && ::connect(pair.a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    if (ok) {
        pair.b = ::accept(listener, nullptr, nullptr);
        ok = pair.b >= 0;
    }
    ::close(listener);
    if (ok) {
        // TCP_NODELAY on both ends sends small writes at once rather than holding them back to
        // coalesce. The results are not checked.
        const int one = 1;
        ::setsockopt(pair.b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(pair.a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return ok;
}

bool MakeSeqPacketPair(FdPair& pair) {
    // SOCK_SEQPACKET keeps message boundaries, so each write arrives as one read.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0)
        return false;
    pair.a = fds[0];
    pair.b = fds[1];
    return true;
}

bool MakePty(Pty& pty) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    // The terminal settings belong to the slave and stay the cooked defaults:
    // making the port raw is the program's job, and the tests must see it done.
    ::close(slave);
    pty.master = master;
    pty.slavePath = name;
    return true;
}

// The first wait may last timeoutMs, each later one only quietMs, so reading stops once the data
// pauses for quietMs. Two bursts 30 ms apart both arrive only if quietMs is above 30.
QByteArray ReadAvailable(int fd, int timeoutMs, int quietMs) {
    QByteArray out;
    int wait = timeoutMs;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        // A hang-up without POLLIN also ends the loop, returning what arrived so far.
        if (r <= 0 || !(p.revents & POLLIN))
            break;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
        wait = quietMs;
    }
    return out;
}

QByteArray ReadOnce(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return {};
    // One read of at most 64 KiB, so a reply split across reads can come back partial. ReadLines
    // copes with this by calling again.
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

bool WriteAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // EINTR retries the same write. Any other failure, or a zero-byte write, gives false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

qsizetype FillUnread(int fd, int readerFd) {
    // A delayed move of the data would free room after the last write; the
    // terminal counts as full only once nothing has moved for several pauses.
    constexpr int kQuietPasses = 5;
    qsizetype total = 0;
    int quiet = 0;
    int lastQueued = -1;
    // At most 250 passes with a 20 ms pause each, about 5 s. The cap returns -1 unless 5 quiet
    // passes came first.
    for (int pass = 0; pass < 250 && quiet < kQuietPasses; ++pass) {
        qsizetype taken = 0;
        // fd must be non-blocking, or EAGAIN never comes. Blocks of 4096 go in until refused, then
        // single bytes fill any room smaller than a block.
        for (const qsizetype size : {qsizetype(4096), qsizetype(1)}) {
            const QByteArray block(size, 'x');
            for (;;) {
                const ssize_t written = ::write(fd, block.constData(), size_t(size));
                if (written > 0)
                    taken += written;
                else if (written < 0 && errno == EAGAIN)
                    break;
                else if (written == 0 || errno != EINTR)
                    return -1;
            }
        }
        total += taken;
        int queued = 0;
        if (::ioctl(readerFd, FIONREAD, &queued) != 0)
            return -1;
        // A pass is quiet only when nothing was taken and the reader's queue did not change. Any
        // progress resets the count, so 5 quiet passes in a row are needed.
        quiet = taken == 0 && queued == lastQueued ? quiet + 1 : 0;
        lastQueued = queued;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return quiet == kQuietPasses ? total : -1;
}

// O_NONBLOCK keeps the open from waiting, and O_NOCTTY keeps the slave from becoming the
// controlling terminal.
HeldOutput::HeldOutput(const QByteArray& slavePath)
    : fd_(::open(slavePath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

HeldOutput::~HeldOutput() {
    if (fd_ >= 0) {
        // release runs first, so output is resumed before the descriptor is closed.
        release();
        ::close(fd_);
    }
}

bool HeldOutput::hold() {
    // TCOOFF suspends output on the terminal. Both calls give false when the open failed.
    return fd_ >= 0 && ::tcflow(fd_, TCOOFF) == 0;
}

bool HeldOutput::release() {
    return fd_ >= 0 && ::tcflow(fd_, TCOON) == 0;
}
