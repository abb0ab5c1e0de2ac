/*
 * Asks a web server for a release page over a raw non-blocking IPv4 socket and turns the answer
 * into the message the operator sees. CheckForUpdate first runs the setup's network and echo
 * tests. HttpGetRaw then resolves, connects, sends and receives under one QDeadlineTimer shared by
 * every step, so the whole fetch ends at the setup's limit. The received bytes are cut to the text
 * between the start and end markers, read as INI text, and the Version value is compared with
 * ProgramVersion. Lookups the resolver could not cancel are parked in a static list and freed on a
 * later Resolve once they have finished.
 */
#include "app/update_fetch.h"

#include "common/ini_file.h"
#include "common/loopback_guard.h"
#include "common/user_number.h"
#include "common/version.h"
#include "link/os_adapters.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr quint16 kHttpPort = 80;
// The same bound as the controller link's connect.
constexpr int kConnectLimitMs = 2500;

// The release data sits between these two markers in the page; the lengths leave out the
// terminating NUL so that they match the bytes as they arrive.
constexpr char kStartMarker[] = "<!-- KELB-START -->";
constexpr char kEndMarker[] = "<!-- KELB-END -->";
constexpr qsizetype kStartMarkerLength = sizeof kStartMarker - 1;
constexpr qsizetype kEndMarkerLength = sizeof kEndMarker - 1;

// Clamped to zero so that an expired deadline makes poll return at once, rather than handing it a
// negative timeout, which poll reads as no limit.
int RemainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

// Waits for the events on fd until the deadline; false at the deadline or on
// an error of poll itself (its number in *error).
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline, int* error) {
    // Restarts poll after a signal interrupts it, recomputing the time left from the deadline so
    // that the retries never stretch the overall limit.
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        // Any ready count returns true without checking revents, so an error or hang-up condition
        // also ends the wait and the following send, recv or getsockopt reports it.
        if (ready > 0)
            return true;
        if (ready == 0) {
            *error = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            *error = errno;
            return false;
        }
    }
}

// A name lookup that the resolver runs on its own thread, so the wait for it
// can end at the deadline. A lookup that cannot be cancelled is kept until the
// resolver has finished with it.
struct Lookup {
    // Owns the host bytes that request.ar_name points into, so the name lives as long as the
    // resolver may read it.
    QByteArray name;
    addrinfo hints{};
    gaicb request{};
};

// Holds lookups still running at their deadline; they stay here until ReapAbandoned sees them
// finish, because the resolver still writes into their gaicb.
std::vector<std::unique_ptr<Lookup>>& Abandoned() {
    static std::vector<std::unique_ptr<Lookup>> lookups;
    return lookups;
}

void ReapAbandoned() {
    auto& lookups = Abandoned();
    // Removes each finished lookup and frees its result list; those still in progress are kept for
    // a later call.
    std::erase_if(lookups, [](const std::unique_ptr<Lookup>& l) {
        if (::gai_error(&l->request) == EAI_INPROGRESS)
            return false;
        if (l->request.ar_result)
            ::freeaddrinfo(l->request.ar_result);
        return true;
    });
}

// The first IPv4 address of the host; 0 or the error number.
int Resolve(const QString& host, in_addr& address, const QDeadlineTimer& deadline) {
    ReapAbandoned();
    auto lookup = std::make_unique<Lookup>();
    lookup->name = host.toUtf8();
    // An empty name, or one with an embedded NUL, is refused before the resolver sees it, since
    // the C string handed over would end early at that NUL.
    if (lookup->name.isEmpty() || lookup->name.contains('\0'))
        return EINVAL;
    // AF_INET limits the answers to IPv4 addresses, matching the sockaddr_in that HttpGetRaw
    // fills.
    lookup->hints.ai_family = AF_INET;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.constData();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    // GAI_NOWAIT queues the lookup and returns at once; any failure to queue it is reported as
    // EAGAIN.
    if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0)
        return EAGAIN;
    int status;
    while ((status = ::gai_error(&lookup->request)) == EAI_INPROGRESS) {
        const int left = RemainingMs(deadline);
        if (left <= 0)
            break;
        // Splits the milliseconds left into the timespec that gai_suspend takes: 2500 ms gives 2 s
        // and 500000000 ns.
        const timespec wait{left / 1000, long(left % 1000) * 1000000};
        const gaicb* const waiting[] = {&lookup->request};
        ::gai_suspend(waiting, 1, &wait);
    }
    // Still in progress at the deadline: if the cancel fails the lookup moves to the abandoned
    // list, because freeing it would release memory the resolver still uses; otherwise the
    // unique_ptr frees it on return.
    if (status == EAI_INPROGRESS) {
        if (::gai_cancel(&lookup->request) == EAI_NOTCANCELED)
            Abandoned().push_back(std::move(lookup));
        return ETIMEDOUT;
    }
    // The resolver's own codes are no error numbers; every failed lookup
    // reads as an unreachable host.
    addrinfo* result = lookup->request.ar_result;
    int error = EHOSTUNREACH;
    // Only a successful status walks the list; the first entry that is IPv4 and long enough for a
    // sockaddr_in supplies the address.
    for (const addrinfo* a = status == 0 ? result : nullptr; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= socklen_t(sizeof(sockaddr_in))) {
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
            error = 0;
            break;
        }
    }
    if (result)
        ::freeaddrinfo(result);
    return error;
}

// Connects the non-blocking socket within the connect bound and the deadline.
int Connect(int fd, const sockaddr_in& to, const QDeadlineTimer& deadline) {
    // A non-blocking connect normally fails with EINPROGRESS, and EINTR also leaves the attempt
    // running, so both go on to wait for writability.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return errno;
    // The wait ends at whichever comes first, 2.5 s from now or the overall deadline: with 1 s of
    // the fetch left, the bound is 1 s.
    QDeadlineTimer bound(kConnectLimitMs);
    if (deadline < bound)
        bound = deadline;
    int error = 0;
    if (!WaitFor(fd, POLLOUT, bound, &error))
        return error;
    // Writability only says that the attempt has ended; SO_ERROR gives its outcome, 0 on success
    // or an error number such as ECONNREFUSED.
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

int SendAll(int fd, const QByteArray& request, const QDeadlineTimer& deadline) {
    qsizetype done = 0;
    // Sends from the first unsent byte until all are out; MSG_NOSIGNAL makes a closed peer give
    // EPIPE instead of raising SIGPIPE.
    while (done < request.size()) {
        const ssize_t n =
            ::send(fd, request.constData() + done, size_t(request.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A send that returns 0, or one that finds the send buffer full, falls through to waiting
        // for room until the deadline.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        int error = 0;
        if (!WaitFor(fd, POLLOUT, deadline, &error))
            return error;
    }
    return 0;
}

// Reads until an end marker after the start marker has arrived (a stray one
// before it ends nothing: the release data is still to come), the buffer is
// full, the server closes or errs, or the deadline; the count of bytes
// received.
qint32 ReceiveAnswer(int fd, char* buffer, qint32 size, const QDeadlineTimer& deadline) {
    qint32 count = 0;
    // Where the release data begins once its start marker is in, else -1.
    qint32 dataFrom = -1;
    const QByteArrayView start(kStartMarker, kStartMarkerLength);
    const QByteArrayView end(kEndMarker, kEndMarkerLength);
    // HttpGetRaw clamps the size at zero, so a size of zero returns 0 without reading anything.
    while (count < size) {
        int error = 0;
        if (!WaitFor(fd, POLLIN, deadline, &error))
            break;
        const ssize_t n = ::recv(fd, buffer + count, size_t(size - count), 0);
        // An interrupted or spurious wakeup goes back to poll; 0 (the server closed) or any other
        // error ends reading with what has arrived.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
        // A marker may have begun in the bytes before this piece.
        const qint32 before = count;
        count += qint32(n);
        if (dataFrom < 0) {
            // The search restarts marker length minus one bytes before this piece so that a marker
            // split across two receives is still found: with 100 bytes before and a 19-byte
            // marker, from is 82.
            const qint32 from = std::max<qint32>(0, before - qint32(kStartMarkerLength) + 1);
            const qsizetype at = QByteArrayView(buffer + from, count - from).indexOf(start);
            if (at < 0)
                continue;
            // dataFrom is the first byte after the start marker, and the end marker is only looked
            // for from there on.
            dataFrom = from + qint32(at) + qint32(kStartMarkerLength);
        }
        // Starts at the data or marker length minus one bytes before this piece, whichever is
        // later, so an end marker straddling two receives is caught but one ahead of the start
        // marker is not.
        const qint32 from = std::max(dataFrom, before - qint32(kEndMarkerLength) + 1);
        if (QByteArrayView(buffer + from, count - from).contains(end))
            break;
    }
    return count;
}

QString ShownVersion(float version, const QLocale& locale) {
    return FormatFixed(double(version), 1, locale);
}

} // namespace

UpdateCheckSetup DefaultUpdateCheckSetup() {
    UpdateCheckSetup setup;
    setup.host = qEnvironmentVariable("VANTREL_UPDATE_HOST", QString::fromLatin1(kMakerUpdateHost));
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VANTREL_UPDATE_PORT", &ok);
    // A port variable that is unset, not a number, or outside 1 to 65535 falls back to port 80.
    setup.port = ok && port > 0 && port <= 65535 ? quint16(port) : kHttpPort;
    setup.echoAddress =
        qEnvironmentVariable("VANTREL_ECHO_ADDRESS", QString::fromLatin1(kPublicEchoAddress));
    setup.networkPresent = [] { return NetworkPresent(); };
    setup.ping = [](const QString& address) { return Ping(address); };
    return setup;
}

bool NetworkPresent() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return true;
    bool present = false;
    // Stops at the first interface that is up, running and not loopback; the order of the list
    // does not matter.
    for (const ifaddrs* i = list; i && !present; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        present = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return present;
}

bool InternetAvailable(const UpdateCheckSetup& setup) {
    // A test function left unset counts as a failed test, and the echo is sent only after the
    // network test has passed.
    if (!setup.networkPresent || !setup.networkPresent())
        return false;
    return setup.ping && setup.ping(setup.echoAddress);
}

QByteArray UpdateRequest(const QString& host) {
    return "GET /kelb_release_info.html HTTP/1.1\r\nHost: " + host.toUtf8() +
           "\r\nUser-Agent: kelbhttp/1.0\r\n\r\n";
}

qint32 HttpGetRaw(const QString& host, quint16 port, const QByteArray& request, char* buffer,
                  qint32 size, int limitMs) {
    // HostAllowed is asked before any lookup or socket, and a refused host gives -EACCES.
    if (!HostAllowed(host))
        return -EACCES;
    // One deadline started here bounds lookup, connect, send and receive together, so each step
    // gets only the time the earlier steps left.
    const QDeadlineTimer deadline(limitMs);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (const int error = Resolve(host, to.sin_addr, deadline); error != 0)
        return -error;
    // Non-blocking so that every step can wait on poll against the deadline; SOCK_CLOEXEC keeps
    // the descriptor out of child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    // Errors come back negated, so callers tell them from a byte count by sign: a refused connect
    // gives -ECONNREFUSED, while an answer with no bytes gives 0.
    qint32 result = 0;
    if (const int error = Connect(fd, to, deadline); error != 0)
        result = -error;
    else if (const int sendError = SendAll(fd, request, deadline); sendError != 0)
        result = -sendError;
    else
        result = ReceiveAnswer(fd, buffer, std::max<qint32>(size, 0), deadline);
    // Nothing is left to do about a failed shutdown or close; Linux frees the
    // descriptor either way.
    static_cast<void>(::shutdown(fd, SHUT_RDWR));
    static_cast<void>(::close(fd));
    return result;
}

QByteArray CutReleaseData(QByteArrayView answer) {
    const qsizetype start = answer.indexOf(QByteArrayView(kStartMarker));
    if (start >= 0)
        answer = answer.sliced(start + kStartMarkerLength);
    // The end marker is searched only in what follows the start marker, so an end marker placed
    // before it is skipped.
    const qsizetype end = answer.indexOf(QByteArrayView(kEndMarker));
    if (end >= 0)
        answer = answer.first(end);
    return answer.toByteArray();
}

std::optional<float> ReadVersionNumber(const QString& text, const QLocale& locale) {
    QLocale user = locale;
    // With group separators rejected, "2.1" fails in a German locale, where '.' groups digits, and
    // the C locale then reads it as 2.1.
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    QLocale point = QLocale::c();
    point.setNumberOptions(QLocale::RejectGroupSeparator);
    for (const QLocale& l : {user, point}) {
        bool ok = false;
        const double value = l.toDouble(text, &ok);
        // The float check rejects a double too large for float, such as 1e300, which would
        // otherwise become infinity.
        if (ok && std::isfinite(value) && std::isfinite(float(value)))
            return float(value);
    }
    return std::nullopt;
}

ReleaseInfo ReadReleaseInfo(QByteArrayView answer, const QLocale& locale) {
    IniFile ini;
    ini.LoadFromText(CutReleaseData(answer));
    const QString section = QStringLiteral("Vantrel");
    ReleaseInfo info;
    // Version is read only when the key exists; otherwise it stays empty and the answer counts as
    // a failure.
    if (ini.ValueExists(section, QStringLiteral("Version")))
        info.version = ReadVersionNumber(
            ini.ReadTrimmedString(section, QStringLiteral("Version"), {}), locale);
    info.releaseDate = ini.ReadString(section, QStringLiteral("ReleaseDate"), {});
    info.url = ini.ReadTrimmedString(section, QStringLiteral("URL"), {});
    return info;
}

UpdateMessage NotConnectedMessage() {
    return {MsgType::Information, mbOK, QStringLiteral("PC is not connected to the internet."), {}};
}

UpdateMessage ChooseUpdateMessage(qint32 fetched, QByteArrayView answer, const QLocale& locale) {
    const UpdateMessage failed{
        MsgType::Information, mbOK, QStringLiteral("Failed to get update information."), {}};
    if (fetched <= 0)
        return failed;
    // Cut to the bytes actually fetched, so the zero-filled rest of the buffer is never read as
    // page text.
    const ReleaseInfo info =
        ReadReleaseInfo(answer.first(std::min<qsizetype>(fetched, answer.size())), locale);
    // An error page or a moved page carries no version: that is no news.
    if (!info.version)
        return failed;
    // Compared as floats: 2.1 against a program at 2.0 offers the update, and an equal number
    // gives the latest-version message.
    if (*info.version > ProgramVersion) {
        const QString text =
            QStringLiteral("There is a new version ") + ShownVersion(*info.version, locale) +
            QStringLiteral("\r\n") + QStringLiteral("Release Date ") + info.releaseDate +
            QStringLiteral("\r\n") + QStringLiteral("URL ") + info.url + QStringLiteral("\r\n") +
            QStringLiteral("\r\n") + QStringLiteral("Copy URL to clipboard ?");
        // Confirmation is what newVersion() tests, so the url is copied only after this message.
        return {MsgType::Confirmation, mbYes | mbClose, text, info.url};
    }
    return {MsgType::Information,
            mbOK,
            QStringLiteral("You are running the latest version ") +
                ShownVersion(ProgramVersion, locale),
            {}};
}

UpdateMessage CheckForUpdate(const UpdateCheckSetup& setup, const QLocale& locale) {
    if (!InternetAvailable(setup))
        return NotConnectedMessage();
    // Zero-filled at kReleasePageBytes, which caps how much of the page is read.
    QByteArray buffer(kReleasePageBytes, '\0');
    const qint32 fetched = HttpGetRaw(setup.host, setup.port, UpdateRequest(setup.host),
                                      buffer.data(), qint32(buffer.size()), setup.fetchLimitMs);
    return ChooseUpdateMessage(fetched, buffer, locale);
}
