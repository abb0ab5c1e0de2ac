#include "link/os_adapters.h"

#include "common/dialogs.h"
#include "common/loopback_guard.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QSerialPortInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReceiveTimeoutMs = 50;
constexpr int kSendTimeoutMs = 2500;
// A controller that stops reading must not freeze the program: a serial write
// gets as long as a socket send.
static_assert(kSerialWriteTimeoutMs == kSendTimeoutMs);
// Linux bounds a blocking connect by the send time-out; keep that bound explicit.
constexpr int kConnectTimeoutMs = kSendTimeoutMs;
constexpr int kEchoTimeoutMs = 1000;
constexpr int kEchoDataBytes = 64;

int lastSocketError = 0;

void RecordSocketError(int error) {
    lastSocketError = error;
}

// Dotted IPv4 text only; inet_pton would stop at an embedded NUL and accept a prefix.
bool ParseDotted(const QString& text, in_addr& address) {
    if (text.contains(QChar(0)))
        return false;
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

int RemainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

// ---- serial port ----

bool MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B38400) != 0 || ::cfsetospeed(&tio, B38400) != 0)
        return false;
    int result;
    do {
        result = ::tcsetattr(fd, TCSANOW, &tio);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return false;
    // tcsetattr succeeds when any part of the request took effect, so read back
    // what decides whether bytes pass unchanged.
    termios now{};
    if (::tcgetattr(fd, &now) != 0)
        return false;
    const tcflag_t frame = CSIZE | PARENB | CSTOPB | CRTSCTS;
    return now.c_iflag == tio.c_iflag && now.c_oflag == tio.c_oflag && now.c_lflag == tio.c_lflag &&
           (now.c_cflag & frame) == (tio.c_cflag & frame) && ::cfgetispeed(&now) == B38400 &&
           ::cfgetospeed(&now) == B38400 && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0;
}

// ---- ICMP echo ----

quint16 Checksum(const unsigned char* data, size_t length) {
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (length % 2)
        sum += quint32(data[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

struct EchoSocket {
    int fd = -1;
    bool raw = false;
    bool unavailable = false; // the system permits no ICMP socket at all
};

EchoSocket OpenEchoSocket() {
    EchoSocket s;
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd >= 0)
        return s;
    s.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    s.raw = true;
    // The datagram socket may also be missing from the kernel; what counts is
    // that the last resort is refused for want of permission.
    s.unavailable = s.fd < 0 && (errno == EACCES || errno == EPERM);
    return s;
}

// The ICMP message of a received packet; a raw socket also delivers the IP header.
const unsigned char* IcmpPart(const unsigned char* packet, ssize_t& length, bool raw) {
    if (!raw)
        return packet;
    if (length < ssize_t(sizeof(ip)) || (packet[0] >> 4) != 4)
        return nullptr;
    const ssize_t header = ssize_t(packet[0] & 0x0F) * 4;
    if (header < ssize_t(sizeof(ip)) || length < header)
        return nullptr;
    length -= header;
    return packet + header;
}

// The kernel gives a datagram echo socket only replies to its own identifier
// (it replaces ours); a raw socket sees every ICMP packet of the host, our own
// request on loopback included.
bool IsOurReply(const unsigned char* icmp, ssize_t length, bool raw, quint16 id, quint16 sequence) {
    if (!icmp || length < ssize_t(ICMP_MINLEN))
        return false;
    icmphdr header{};
    std::memcpy(&header, icmp, sizeof header);
    return header.type == ICMP_ECHOREPLY && header.code == 0 &&
           ntohs(header.un.echo.sequence) == sequence && (!raw || ntohs(header.un.echo.id) == id);
}

bool SendEchoAndWait(const EchoSocket& s, const in_addr& target) {
    static quint16 sequenceCounter = 0;
    const quint16 id = quint16(::getpid());
    const quint16 sequence = ++sequenceCounter;

    unsigned char request[sizeof(icmphdr) + kEchoDataBytes] = {};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = htons(id);
    header.un.echo.sequence = htons(sequence);
    std::memcpy(request, &header, sizeof header);
    for (int i = 0; i < kEchoDataBytes; ++i)
        request[sizeof header + size_t(i)] = static_cast<unsigned char>(i);
    const quint16 sum = htons(Checksum(request, sizeof request));
    std::memcpy(request + offsetof(icmphdr, checksum), &sum, sizeof sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    ssize_t sent;
    do {
        sent = ::sendto(s.fd, request, sizeof request, MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof request))
        return false;

    const QDeadlineTimer deadline(kEchoTimeoutMs);
    for (;;) {
        pollfd p{s.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (!(p.revents & POLLIN))
            return false; // an error on the socket: no reply will come
        unsigned char packet[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t length = ::recvfrom(s.fd, packet, sizeof packet, MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false; // such as an ICMP error reported for the target
        }
        if (from.sin_addr.s_addr != target.s_addr)
            continue;
        const unsigned char* icmp = IcmpPart(packet, length, s.raw);
        if (IsOurReply(icmp, length, s.raw, id, sequence))
            return true;
    }
}

} // namespace

// ---- serial port ----

int OpenSerialPort(const QString& name) {
    const QString path = name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.contains('\0'))
        return -1;
    int fd;
    // Non-blocking, or the open waits for carrier on a modem line; it stays so,
    // and writes wait for room with a time limit.
    do {
        fd = ::open(encoded.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // TIOCEXCL does not bind root; the lock keeps out a second open by anyone,
    // this process included. It goes with the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        static_cast<void>(::close(fd));
        return -1;
    }
    const bool ok = ::ioctl(fd, TIOCEXCL) == 0 && MakeRaw(fd);
    if (!ok) {
        ClosePortHandle(fd);
        return -1;
    }
    return fd;
}

void ClosePortHandle(int handle) {
    if (handle < 0)
        return;
    // A tty that stays allocated (a pty whose master is open) keeps the exclusive
    // mark after close, which would lock out the next open by an ordinary user.
    // A failure here leaves nothing to undo: the close follows either way.
    static_cast<void>(::ioctl(handle, TIOCNXCL));
    // Linux releases the descriptor even when close reports an error.
    static_cast<void>(::close(handle));
}

int SerialBytesWaiting(int handle) {
    int count = 0;
    if (handle < 0 || ::ioctl(handle, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return count;
}

int SerialRead(int handle, QByteArray& buffer) {
    if (handle < 0 || buffer.isEmpty())
        return 0;
    ssize_t got;
    do {
        got = ::read(handle, buffer.data(), size_t(buffer.size()));
    } while (got < 0 && errno == EINTR);
    return got > 0 ? int(got) : 0;
}

namespace {

// SerialWrite's loop; done counts what went out.
int WriteWithin(int handle, const QByteArray& text, qsizetype& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (done < text.size()) {
        const ssize_t count = ::write(handle, text.constData() + done, size_t(text.size() - done));
        if (count > 0) {
            done += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            return EIO; // a tty takes at least one byte or says why not
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        pollfd p{handle, POLLOUT, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
        if (p.revents & POLLNVAL)
            return EBADF;
        if (!(p.revents & POLLOUT))
            return EIO; // hung up or failed while waiting for room
    }
    return 0;
}

} // namespace

int SerialWrite(int handle, const QByteArray& text, qsizetype* written, int timeoutMs) {
    qsizetype done = 0;
    const int error = handle < 0 ? 0 : WriteWithin(handle, text, done, timeoutMs);
    if (written)
        *written = done;
    return error;
}

int SerialWriteReady(int handle) {
    if (handle < 0)
        return 0;
    pollfd p{handle, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return errno;
    if (ready == 0)
        return ETIMEDOUT;
    if (p.revents & POLLNVAL)
        return EBADF;
    return p.revents & POLLOUT ? 0 : EIO;
}

int SerialPortError(int handle) {
    if (handle < 0)
        return 0;
    // A port that has gone fails the query; pending bytes would be lost with it.
    int count = 0;
    if (::ioctl(handle, FIONREAD, &count) != 0)
        return errno;
    pollfd p{handle, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A poll that fails itself (no memory) says nothing about the port.
    if (ready <= 0)
        return 0;
    if (p.revents & POLLNVAL)
        return EBADF;
    if (!(p.revents & (POLLERR | POLLHUP)))
        return 0;
    // Lines that came before the hang-up are read first.
    if (::ioctl(handle, FIONREAD, &count) != 0)
        return errno;
    return count > 0 ? 0 : EIO;
}

void SortSerialPortNames(QStringList& names) {
    // "ttyACM10" -> kind "ttyACM", number "10"; compared as numbers without
    // converting, so no length of digits can overflow.
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        QStringView number = QStringView(name).mid(digits);
        while (number.size() > 1 && number.front() == QLatin1Char('0'))
            number = number.mid(1);
        return std::pair{QStringView(name).left(digits), number};
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const auto [kindA, numberA] = split(a);
        const auto [kindB, numberB] = split(b);
        if (const int c = kindA.compare(kindB); c != 0)
            return c < 0;
        if (numberA.size() != numberB.size())
            return numberA.size() < numberB.size();
        if (const int c = numberA.compare(numberB); c != 0)
            return c < 0;
        return a < b;
    });
}

void EnumSerialPorts(QStringList& list) {
    list.clear();
    QStringList names;
    QHash<QString, QString> descriptions;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        if (descriptions.contains(port.portName()))
            continue;
        names << port.portName();
        descriptions.insert(port.portName(), port.description());
    }
    SortSerialPortNames(names);
    for (const QString& name : names) {
        const QString description = descriptions.value(name);
        list << (description.isEmpty() ? name : name + QStringLiteral(" - ") + description);
    }
}

// ---- sockets ----

void SetSocketTimeouts(int socket) {
    const struct {
        int option;
        int ms;
        const char* message;
    } settings[] = {
        {SO_RCVTIMEO, kReceiveTimeoutMs, "SetSockOpt() SO_RCVTIMEO error: "},
        {SO_SNDTIMEO, kSendTimeoutMs, "SetSockOpt() SO_SNDTIMEO error: "},
    };
    for (const auto& s : settings) {
        const timeval value{s.ms / 1000, (s.ms % 1000) * 1000};
        if (::setsockopt(socket, SOL_SOCKET, s.option, &value, sizeof value) != 0) {
            const int error = errno;
            RecordSocketError(error);
            MessageDlg(QLatin1String(s.message) + QString::number(error), MsgType::Error, mbOK);
        }
    }
}

int SocketBytesAvailable(int socket) {
    int count = 0;
    if (::ioctl(socket, FIONREAD, &count) != 0) {
        RecordSocketError(errno);
        return 0;
    }
    return std::max(count, 0);
}

int SocketLastError() {
    return lastSocketError;
}

int CreateTcpSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        RecordSocketError(errno);
        return fd;
    }
    // Commands are a few bytes each and most get no answer to carry the
    // acknowledgement: without this, Nagle holds the next command back for the
    // peer's delayed acknowledgement (about 40 ms). A failure only costs latency.
    const int one = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        RecordSocketError(errno);
    return fd;
}

bool ConnectSocket(int socket, const QString& dottedAddress, quint16 port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (!ParseDotted(dottedAddress, to.sin_addr)) {
        RecordSocketError(EINVAL);
        return false;
    }
    if (!HostAllowed(dottedAddress)) {
        RecordSocketError(EACCES);
        return false;
    }

    const int flags = ::fcntl(socket, F_GETFL);
    if (flags == -1 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        RecordSocketError(errno);
        return false;
    }
    int error = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        // An interrupted non-blocking connect goes on in the background like one in progress.
        if (error == EINPROGRESS || error == EINTR) {
            const QDeadlineTimer deadline(kConnectTimeoutMs);
            int ready;
            pollfd p{socket, POLLOUT, 0};
            do {
                ready = ::poll(&p, 1, RemainingMs(deadline));
            } while (ready < 0 && errno == EINTR);
            if (ready < 0) {
                error = errno;
            } else if (ready == 0) {
                error = ETIMEDOUT;
            } else {
                socklen_t length = sizeof error;
                if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
    }
    if (::fcntl(socket, F_SETFL, flags) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        RecordSocketError(error);
        return false;
    }
    return true;
}

qint64 SocketSend(int socket, const QByteArray& data) {
    ssize_t sent;
    do {
        sent = ::send(socket, data.constData(), size_t(data.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        RecordSocketError(errno);
    else if (sent < data.size())
        RecordSocketError(ETIMEDOUT); // the send time-out cut it short; errno says nothing
    return sent;
}

qint64 SocketReceive(int socket, QByteArray& buffer) {
    ssize_t got;
    do {
        got = ::recv(socket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        RecordSocketError(errno);
    return got;
}

void CloseSocket(int socket) {
    if (socket < 0)
        return;
    // A socket whose connect failed is not connected; shutdown then fails by design.
    if (::shutdown(socket, SHUT_RDWR) != 0)
        RecordSocketError(errno);
    // Linux releases the descriptor even when close reports an error.
    if (::close(socket) != 0)
        RecordSocketError(errno);
}

// ---- ICMP echo ----

bool Ping(const QString& dottedAddress) {
    in_addr target{};
    if (!ParseDotted(dottedAddress, target) || !HostAllowed(dottedAddress))
        return false;
    const EchoSocket s = OpenEchoSocket();
    if (s.fd < 0)
        return s.unavailable;
    const bool answered = SendEchoAndWait(s, target);
    static_cast<void>(::close(s.fd));
    return answered;
}
