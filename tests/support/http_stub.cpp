#include "support/http_stub.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

HttpStub::~HttpStub() {
    // stop may already have run; a second call finds no joinable thread and every descriptor at
    // -1.
    stop();
}

void HttpStub::setPieces(const QList<QByteArray>& pieces, int gapMs) {
    pieces_ = pieces;
    gapMs_ = gapMs;
}

bool HttpStub::start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A false return here or after bind leaves descriptors open; the destructor's stop closes
    // them.
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0, so bind picks an ephemeral port, which getsockname then reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return false;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread(&HttpStub::loop, this);
    return true;
}

void HttpStub::stop() {
    if (thread_.joinable()) {
        // Set before the wake byte so the woken thread sees it on its next check. The byte is
        // never read, so the pipe stays readable and every later poll returns at once.
        stopping_ = true;
        const char byte = 1;
        static_cast<void>(::write(wake_[1], &byte, 1));
        thread_.join();
    }
    closeFd(listener_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
}

QByteArray HttpStub::received() const {
    std::lock_guard lock(mutex_);
    QByteArray all;
    for (const QByteArray& c : chunks_)
        all += c;
    return all;
}

QList<QByteArray> HttpStub::receivedChunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

void HttpStub::loop() {
    while (!stopping_) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // No timeout: only a new connection or the wake byte ends the wait; EINTR goes round
        // again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++connections_;
                {
                    std::lock_guard lock(mutex_);
                    // Cleared on each accept, so received() and receivedChunks() cover only the
                    // latest connection.
                    chunks_.clear();
                }
                serve(client);
            }
        }
    }
}

// One connection at a time: the program makes one per check.
void HttpStub::serve(int client) {
    bool answered = false;
    bool open = true;
    qsizetype next = 0; // the next piece to write
    QElapsedTimer sincePiece;
    QByteArray request;
    while (!stopping_ && open) {
        int timeout = -1;
        // Taken before poll, from the last round's state: pieces start only on the round after the
        // request ended.
        const bool writing = answered && mode_ == Mode::AnswerInPieces && next < pieces_.size();
        if (writing)
            timeout = std::max<int>(0, gapMs_ - int(sincePiece.elapsed()));
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        // POLLHUP and POLLERR count too, so a closed peer makes recv return 0 or -1 and ends the
        // connection instead of poll returning for ever.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const QByteArray chunk(buffer, n);
            request += chunk;
            std::lock_guard lock(mutex_);
            chunks_ << chunk;
        }
        // Searched in the whole request, so an empty line split across two receives is still
        // found.
        if (!answered && request.contains("\r\n\r\n")) {
            answered = true;
            sincePiece.start();
            switch (mode_) {
            case Mode::AnswerAndClose:
                lastWriteNs_ = monotonicNs();
                // value(0) gives an empty array when pieces_ is empty, so nothing is written.
                writeAll(client, pieces_.value(0));
                open = false;
                break;
            case Mode::AnswerKeepOpen:
                lastWriteNs_ = monotonicNs();
                writeAll(client, pieces_.value(0));
                break;
            case Mode::CloseWithoutData:
                open = false;
                break;
            case Mode::Silent:
            case Mode::AnswerInPieces:
                break;
            }
        }
        // Checked again after poll, which may have returned early for data or the wake byte.
        if (writing && sincePiece.elapsed() >= gapMs_) {
            lastWriteNs_ = monotonicNs();
            writeAll(client, pieces_[next++]);
            sincePiece.start();
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}
