/*
 * Runs a SimController behind a TCP listener and an optional pseudo-terminal, all served by one
 * background thread that waits in poll. Public methods called from other threads take mutex_
 * around the controller and the pushed lines, then write to an eventfd so the loop wakes and works
 * out a new timeout. Each pass of the loop accepts a new client and feeds received bytes to the
 * controller. It appends the immediate replies to the endpoint that sent the bytes, and sends due
 * replies and pushed lines to the endpoint that last sent a command. It then closes endpoints
 * whose time or command limit has passed and flushes queued output without blocking. Setup methods
 * fill the endpoints before start(), and stop() closes them after joining the thread.
 */
#include "sim_server.h"

#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A peer that stops reading must not make the stand-in grow without bound.
constexpr qsizetype kMaxPending = 1 << 20;
// After accept fails for lack of descriptors or memory, the listener is left out of poll for 100
// ms so that it does not report readable in a tight loop.
constexpr qint64 kAcceptRetryUs = 100000;

// Builds the message kept in error_ for errorString(): the failing step, a colon, then the
// system's text for the error number.
QString errnoText(const char* what, int error) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(strerror(error));
}

// Used on the loop thread, where no caller reads error_, so problems only go to stderr.
void report(const char* what, int error) {
    std::fprintf(stderr, "zorvel-sim: %s: %s\n", what, strerror(error));
}

// close() may fail only with EINTR or EIO; on Linux the descriptor is gone
// either way, so there is nothing left to do with it.
void closeFd(int& fd) {
    if (fd >= 0 && ::close(fd) != 0)
        report("close", errno);
    // Resetting to -1 makes a second close a no-op, which lets stop() run again from the
    // destructor.
    fd = -1;
}

// cfmakeraw turns off echo, line buffering and character translation, so bytes pass through
// unchanged.
bool makeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Close-on-exec is always set so that child processes do not inherit the descriptor; non-blocking
// is optional because only the loop's descriptors need it.
bool setFlags(int fd, bool nonBlocking) {
    const int fdFlags = ::fcntl(fd, F_GETFD);
    if (fdFlags < 0 || ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != 0)
        return false;
    if (!nonBlocking)
        return true;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

SimServer::SimServer(const SimOptions& options) : controller_(options) {}

// Stopping here ensures the thread never outlives the members it uses.
SimServer::~SimServer() {
    stop();
}

bool SimServer::listenTcp(const QByteArray& host, quint16 port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // A local fixture: never reachable from another machine.
    if (::inet_pton(AF_INET, host.constData(), &addr.sin_addr) != 1 ||
        (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
        error_ = QStringLiteral("not a numeric 127.x address: ") + QString::fromLatin1(host);
        return false;
    }
    // Non-blocking, so that accept4 in the loop returns EAGAIN instead of blocking if a connection
    // vanishes between poll and accept.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = errnoText("socket", errno);
        return false;
    }
    // failed keeps the first errno and step names the call that set it; each later call is skipped
    // once something has failed, so a single message reports the cause.
    int failed = 0;
    const char* step = "setsockopt";
    const int one = 1;
    // A restarted stand-in gets its fixed port back at once.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        failed = errno;
    if (!failed && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        failed = errno;
        step = "bind";
    }
    // Waiting connections queue here until the loop accepts them, and each accept replaces the
    // current client.
    if (!failed && ::listen(fd, 4) != 0) {
        failed = errno;
        step = "listen";
    }
    socklen_t len = sizeof addr;
    // Reads the bound address back, so that with port 0 port() reports the port the kernel chose.
    if (!failed && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        failed = errno;
        step = "getsockname";
    }
    if (failed) {
        error_ = errnoText(step, failed);
        // fd is const and closeFd resets its argument, so a copy is passed.
        int doomed = fd;
        closeFd(doomed);
        return false;
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    return true;
}

bool SimServer::openPty() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error_ = errnoText("openpty", errno);
        return false;
    }
    char name[128] = {};
    // ptsname_r returns its error number instead of setting errno, so the number goes into failed
    // directly.
    int failed = ::ptsname_r(master, name, sizeof name);
    // Both ends raw: a cooked slave would echo the replies back as commands.
    // The slave stays open here so that the master never reports a hang-up
    // while the program has the port closed.
    if (!failed &&
        (!makeRaw(master) || !makeRaw(slave) || !setFlags(master, true) || !setFlags(slave, false)))
        failed = errno;
    if (failed) {
        error_ = errnoText("pseudo-terminal", failed);
        closeFd(master);
        closeFd(slave);
        return false;
    }
    // Clears any earlier endpoint state before the new master is stored.
    pty_ = Endpoint{};
    pty_.fd = master;
    ptySlave_ = slave;
    ptyPath_ = name;
    std::lock_guard lock(mutex_);
    // openedUs starts the dropAfterMs clock; a stale status line is queued so the program reads it
    // as soon as it opens the port.
    pty_.openedUs = controller_.nowUs();
    if (controller_.options().staleStatusAtConnect)
        pty_.out += controller_.trackStatusLine() + '\n';
    return true;
}

bool SimServer::setTraceFile(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = errnoText("trace file", errno);
        return false;
    }
    traceFd_ = fd;
    std::lock_guard lock(mutex_);
    // The controller calls the sink, and this class only touches the controller under mutex_, so
    // writeTrace runs under that lock.
    controller_.setTraceSink([this](const SimTraceEntry& entry) { writeTrace(entry); });
    return true;
}

void SimServer::setKeepTrace(bool keep) {
    std::lock_guard lock(mutex_);
    controller_.setKeepTrace(keep);
}

bool SimServer::start() {
    // A second start() while the thread runs succeeds without doing anything.
    if (thread_.joinable())
        return true;
    if (listenFd_ < 0 && pty_.fd < 0) {
        error_ = QStringLiteral("nothing to serve");
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        error_ = errnoText("eventfd", errno);
        return false;
    }
    stopping_ = false;
    // std::thread throws system_error if the thread cannot be created; wakeFd_ is closed so that a
    // later start() can try again.
    try {
        thread_ = std::thread(&SimServer::loop, this);
    } catch (const std::system_error& e) {
        error_ = QString::fromLocal8Bit(e.what());
        closeFd(wakeFd_);
        return false;
    }
    return true;
}

void SimServer::stop() {
    if (thread_.joinable()) {
        // Set before wake() so that the loop sees it as soon as poll returns.
        stopping_ = true;
        wake();
        thread_.join();
    }
    closeEndpoint(client_);
    closeEndpoint(pty_);
    closeFd(listenFd_);
    closeFd(wakeFd_);
    {
        std::lock_guard lock(mutex_);
        // The sink is removed before the trace file closes, so no later trace entry writes to a
        // closed descriptor.
        controller_.setTraceSink({});
    }
    closeFd(traceFd_);
}

QList<SimTraceEntry> SimServer::trace() const {
    std::lock_guard lock(mutex_);
    return controller_.trace();
}

void SimServer::clearTrace() {
    std::lock_guard lock(mutex_);
    controller_.clearTrace();
}

void SimServer::pushLine(const QByteArray& line) {
    {
        std::lock_guard lock(mutex_);
        // The line waits in pushed_ until the loop has an endpoint to send it to; waking means it
        // does not wait for the poll timeout.
        pushed_.append(line + '\n');
    }
    wake();
}

SimOptions SimServer::options() const {
    std::lock_guard lock(mutex_);
    return controller_.options();
}

void SimServer::setOptions(const SimOptions& options) {
    {
        std::lock_guard lock(mutex_);
        controller_.setOptions(options);
    }
    wake();
}

void SimServer::tripOverload(char output) {
    std::lock_guard lock(mutex_);
    controller_.tripOverload(output);
}

void SimServer::withController(const std::function<void(SimController&)>& fn) {
    {
        std::lock_guard lock(mutex_);
        fn(controller_);
    }
    wake();
}

void SimServer::wake() {
    // Before start() and after stop() there is no eventfd, and the loop is not running anyway.
    if (wakeFd_ < 0)
        return;
    const quint64 one = 1;
    // EAGAIN means the counter is already non-zero: the loop wakes anyway.
    if (::write(wakeFd_, &one, sizeof one) < 0 && errno != EAGAIN)
        report("wake", errno);
}

void SimServer::loop() {
    while (!stopping_) {
        qint64 now = 0;
        SimOptions options;
        {
            std::lock_guard lock(mutex_);
            now = controller_.nowUs();
            options = controller_.options();
        }
        // At most four descriptors are watched: the wake eventfd, the listener, the TCP client and
        // the pseudo-terminal master.
        pollfd fds[4] = {};
        nfds_t count = 0;
        fds[count++] = pollfd{wakeFd_, POLLIN, 0};
        const auto add = [&](int fd, short events) {
            if (fd < 0)
                return -1;
            fds[count] = pollfd{fd, events, 0};
            return int(count++);
        };
        const bool listening = listenRetryUs_ < 0 || now >= listenRetryUs_;
        const int atListen = add(listening ? listenFd_ : -1, POLLIN);
        // POLLOUT is asked for only while output is queued; otherwise poll would return at once
        // for every writable descriptor.
        const int atClient = add(client_.fd, short(POLLIN | (client_.out.isEmpty() ? 0 : POLLOUT)));
        const int atPty = add(pty_.fd, short(POLLIN | (pty_.out.isEmpty() ? 0 : POLLOUT)));

        const qint64 due = nextWakeUs(now, options);
        // Rounds up to whole milliseconds so poll never returns before the deadline. For example,
        // 1500 µs left gives (1500+999)/1000 = 2 ms; a deadline already past gives 0.
        const int timeout =
            due < 0 ? -1
                    : int(std::min<qint64>(std::max<qint64>(due - now + 999, 0) / 1000, INT_MAX));
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            report("poll", errno);
            return;
        }
        // Reading resets the eventfd counter so it stops reporting readable.
        if (fds[0].revents) {
            quint64 value = 0;
            if (::read(wakeFd_, &value, sizeof value) < 0 && errno != EAGAIN)
                report("wake", errno);
        }
        {
            std::lock_guard lock(mutex_);
            // Time and options are read again because the wait may have been long or setOptions
            // may have changed them.
            now = controller_.nowUs();
            options = controller_.options();
        }
        if (atListen >= 0 && fds[atListen].revents)
            acceptClient(now, options);
        // The client may have been replaced above; only read what was polled.
        if (atClient >= 0 && fds[atClient].fd == client_.fd && fds[atClient].revents)
            readFrom(client_, options);
        if (atPty >= 0 && fds[atPty].revents)
            readFrom(pty_, options);
        QByteArray late;
        {
            std::lock_guard lock(mutex_);
            late = controller_.takeDue();
            // Pushed lines stay in pushed_ while no endpoint is open and go out ahead of the due
            // replies. Due replies taken while no endpoint is open are discarded.
            if (target()) {
                late.prepend(pushed_.join());
                pushed_.clear();
            }
        }
        if (Endpoint* to = target())
            to->out += late;
        dropExpired(now, options);
        flush(client_);
        flush(pty_);
    }
}

// Returns the earliest of the controller's next due reply, the accept retry time and each open
// endpoint's drop deadline, or -1 so that poll waits with no timeout. For example, dropAfterMs
// 2000 on an endpoint opened at 5,000,000 µs gives 7,000,000.
qint64 SimServer::nextWakeUs(qint64 now, const SimOptions& options) const {
    qint64 due = -1;
    const auto consider = [&due](qint64 t) {
        if (t >= 0 && (due < 0 || t < due))
            due = t;
    };
    {
        std::lock_guard lock(mutex_);
        consider(controller_.nextDueUs());
    }
    if (listenRetryUs_ >= 0 && now < listenRetryUs_)
        consider(listenRetryUs_);
    if (options.dropAfterMs > 0) {
        for (const Endpoint* e : {&client_, &pty_}) {
            if (e->fd >= 0)
                consider(e->openedUs + qint64(options.dropAfterMs) * 1000);
        }
    }
    return due;
}

void SimServer::acceptClient(qint64 now, const SimOptions& options) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Transient failures leave the listener in poll; the next readiness tries again.
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED)
            return;
        // Out of descriptors or memory: try again a little later rather than spin.
        report("accept", error);
        listenRetryUs_ = now + kAcceptRetryUs;
        return;
    }
    listenRetryUs_ = -1;
    // The old client is closed first, which also makes the controller forget any half-received
    // command.
    closeEndpoint(client_);
    const int one = 1;
    // Without it small replies could wait for the peer's acknowledgement; only
    // the latency suffers if it cannot be set.
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        report("TCP_NODELAY", errno);
    client_.fd = fd;
    client_.socket = true;
    client_.openedUs = now;
    // Atomic, so connections() can be read from other threads.
    ++connections_;
    if (options.staleStatusAtConnect) {
        std::lock_guard lock(mutex_);
        client_.out += controller_.trackStatusLine() + '\n';
    }
}

void SimServer::readFrom(Endpoint& endpoint, const SimOptions& options) {
    char buffer[4096];
    const ssize_t n = endpoint.socket ? ::recv(endpoint.fd, buffer, sizeof buffer, 0)
                                      : ::read(endpoint.fd, buffer, sizeof buffer);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closeEndpoint(endpoint);
        return;
    }
    if (n == 0) {
        // The TCP peer has gone; a pseudo-terminal master never reads 0.
        closeEndpoint(endpoint);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const quint64 before = controller_.commandCount();
        // Immediate replies go to the endpoint that sent the bytes; the change in commandCount
        // counts the complete commands in this chunk.
        endpoint.out += controller_.feed(QByteArray(buffer, qsizetype(n)));
        endpoint.commands += controller_.commandCount() - before;
    }
    // Marks where due replies and pushed lines go next.
    active_ = &endpoint;
    // With dropAfterCommands 3, the chunk that completes the third command gets its replies
    // flushed, then the endpoint closes. Any further commands in that chunk have already been fed.
    if (options.dropAfterCommands > 0 && endpoint.commands >= quint64(options.dropAfterCommands)) {
        flush(endpoint);
        closeEndpoint(endpoint);
    }
}

void SimServer::flush(Endpoint& endpoint) {
    // Writes until the queue is empty or the descriptor would block; MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE.
    while (endpoint.fd >= 0 && !endpoint.out.isEmpty()) {
        const ssize_t n = endpoint.socket ? ::send(endpoint.fd, endpoint.out.constData(),
                                                   size_t(endpoint.out.size()), MSG_NOSIGNAL)
                                          : ::write(endpoint.fd, endpoint.out.constData(),
                                                    size_t(endpoint.out.size()));
        if (n > 0) {
            endpoint.out.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Up to 1 MiB may wait for the next POLLOUT.
            if (endpoint.out.size() <= kMaxPending)
                return;
            // Nobody reads: a client is dropped, a pseudo-terminal loses the backlog.
            if (endpoint.socket)
                closeEndpoint(endpoint);
            else
                endpoint.out.clear();
            return;
        }
        // Any other error, or a write of 0 bytes, closes the endpoint.
        closeEndpoint(endpoint);
    }
}

void SimServer::closeEndpoint(Endpoint& endpoint) {
    // The controller keeps one partial line for all input, so a closing endpoint's half-received
    // command must not join bytes from the next connection.
    if (endpoint.fd >= 0) {
        std::lock_guard lock(mutex_);
        controller_.dropPartialCommand();
    }
    // Only sockets are shut down; ENOTCONN means the peer is already gone.
    if (endpoint.fd >= 0 && endpoint.socket && ::shutdown(endpoint.fd, SHUT_RDWR) != 0 &&
        errno != ENOTCONN)
        report("shutdown", errno);
    closeFd(endpoint.fd);
    if (&endpoint == &pty_)
        closeFd(ptySlave_);
    // Clears queued output, the command count and the open time.
    endpoint = Endpoint{};
    if (active_ == &endpoint)
        active_ = nullptr;
}

// Prefers the endpoint that sent the last command, then the TCP client, then the pseudo-terminal.
SimServer::Endpoint* SimServer::target() {
    if (active_ && active_->fd >= 0)
        return active_;
    if (client_.fd >= 0)
        return &client_;
    if (pty_.fd >= 0)
        return &pty_;
    return nullptr;
}

void SimServer::dropExpired(qint64 now, const SimOptions& options) {
    if (options.dropAfterMs <= 0)
        return;
    for (Endpoint* e : {&client_, &pty_}) {
        if (e->fd >= 0 && now >= e->openedUs + qint64(options.dropAfterMs) * 1000) {
            // Queued replies get one last non-blocking flush before the endpoint closes.
            flush(*e);
            closeEndpoint(*e);
        }
    }
}

void SimServer::writeTrace(const SimTraceEntry& entry) {
    // After the first failed write, tracing stops for the rest of the run.
    if (traceFd_ < 0 || traceFailed_)
        return;
    const QByteArray line = SimController::formatTraceLine(entry) + '\n';
    qsizetype done = 0;
    // Loops over partial writes; a write of 0 bytes is reported as EIO, since it sets no errno.
    while (done < line.size()) {
        const ssize_t n = ::write(traceFd_, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            report("trace file", n < 0 ? errno : EIO);
            traceFailed_ = true;
            return;
        }
        done += n;
    }
}
