/*
 * Answers a program's link from within the program's own thread: the constructor installs the peer
 * as the clock, and each SleepMs adds the sleep to its own monotonic time and then pumps the link.
 * pump accepts a loopback TCP connection or uses a pseudo-terminal's master side, reads what is
 * pending, passes it to the responder and writes back the answer, with any greeting first.
 * listenTcp or openPty must be called before the program connects. SimResponder turns a
 * SimController into a responder, optionally editing or dropping each reply line.
 */
#include "sleep_peer.h"

#include "sim_controller.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kAnswerWaitMs = 1000;

// Setting -1 marks no descriptor, which pump checks, and lets hangUp and the destructor both run
// it without closing twice.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

SleepPeer::SleepPeer(Responder respond) : respond_(std::move(respond)) {
    InstallClock(this);
}

SleepPeer::~SleepPeer() {
    InstallClock(nullptr);
    closeFd(peer_);
    closeFd(listener_);
}

// The address's port is left 0, so the system picks one, read back by getsockname; the listener is
// non-blocking, so pump's accept returns at once when nobody has connected.
bool SleepPeer::listenTcp() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return false;
    port_ = ntohs(addr.sin_port);
    return true;
}

bool SleepPeer::openPty() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&peer_, &slave, name, nullptr, nullptr) != 0)
        return false;
    // Raw on both sides, so bytes pass unchanged; the program opens the slave
    // again by its path, and this copy is closed so that it may lock it.
    termios tio{};
    // cfmakeraw returns nothing, hence the comma expression inside the chain.
    const bool raw = ::tcgetattr(peer_, &tio) == 0 && (::cfmakeraw(&tio), true) &&
                     ::tcsetattr(peer_, TCSANOW, &tio) == 0 &&
                     ::tcsetattr(slave, TCSANOW, &tio) == 0;
    ::close(slave);
    const int flags = ::fcntl(peer_, F_GETFL);
    if (!raw || flags < 0 || ::fcntl(peer_, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    ptyPath_ = name;
    pty_ = true;
    return true;
}

// Over TCP the next pump accepts a new connection, since peer_ is -1 again; a pseudo-terminal
// stays closed.
void SleepPeer::hangUp() {
    closeFd(peer_);
}

void SleepPeer::SleepMs(int ms) {
    sleeps_ << ms;
    monotonicMs_ += ms;
    pump();
    receivedAtSleep_ << received_;
}

void SleepPeer::pump() {
    if (!pty_ && peer_ < 0 && listener_ >= 0) {
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer_ < 0)
            return;
        const int one = 1;
        ::setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (peer_ < 0)
        return;
    QByteArray in;
    char buffer[4096];
    // The descriptor is non-blocking, so the loop ends once nothing more is pending, or at the end
    // of the stream.
    for (;;) {
        const ssize_t n = ::read(peer_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        in.append(buffer, n);
    }
    received_ += in;
    // Acknowledged at once: a delayed acknowledgement would make the program's
    // next small send wait (Nagle) past the end of its sleep.
    if (!pty_) {
        const int one = 1;
        ::setsockopt(peer_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    QByteArray out = respond_(in);
    if (!greeting_.isEmpty()) {
        out.prepend(greeting_);
        greeting_.clear();
    }
    if (out.isEmpty())
        return;
    // EINTR and EAGAIN add nothing and retry; any other error abandons the rest of the answer.
    for (qsizetype done = 0; done < out.size();) {
        const ssize_t n = ::write(peer_, out.constData() + done, size_t(out.size() - done));
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
        done += n > 0 ? n : 0;
    }
    // A pseudo-terminal hands bytes on a moment later; the answer must have
    // arrived before the program's sleep ends.
    if (programEnd_) {
        pollfd p{programEnd_(), POLLIN, 0};
        ::poll(&p, 1, kAnswerWaitMs);
    }
}

// sim is held by reference and must outlive the responder; e.g. replies "A\nB\n" with an edit that
// drops A give "B\n".
SleepPeer::Responder SimResponder(SimController& sim, ReplyEdit edit) {
    return [&sim, edit = std::move(edit)](const QByteArray& in) {
        const QByteArray replies = sim.feed(in);
        if (!edit)
            return replies;
        QByteArray out;
        for (const QByteArray& line : replies.split('\n')) {
            if (line.isEmpty())
                continue;
            if (const std::optional<QByteArray> changed = edit(line))
                out += *changed + '\n';
        }
        return out;
    };
}
