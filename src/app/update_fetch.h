#pragma once

#include "common/dialogs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

// Asking the maker's web server whether a newer release exists: the internet
// test, the page fetch over a plain socket and the reading of the release data
// cut out of the page. Nothing here touches a window.

// The page's bytes that the check reads at most.
inline constexpr int kReleasePageBytes = 4096;
// A fetch that has not finished by then gives up, keeping what has arrived.
inline constexpr int kFetchLimitMs = 10000;

inline constexpr char kMakerUpdateHost[] = "www.vantrel.org";
inline constexpr char kPublicEchoAddress[] = "8.8.8.8";

// Where the check reaches out. The defaults are the maker's server and a
// well-known public address; VANTREL_UPDATE_HOST, VANTREL_UPDATE_PORT and
// VANTREL_ECHO_ADDRESS override them.
struct UpdateCheckSetup {
    QString host;
    quint16 port = 80;
    QString echoAddress;
    int fetchLimitMs = kFetchLimitMs;
    // Whether the system has a network at all.
    std::function<bool()> networkPresent;
    // One echo to a dotted address.
    std::function<bool(const QString& address)> ping;
};
UpdateCheckSetup DefaultUpdateCheckSetup();

// True when an interface other than loopback is up and running. Where the
// interfaces cannot be listed the answer is true and the echo decides.
bool NetworkPresent();
// A network, and an answered echo to the setup's echo address; without a
// network no echo is sent.
bool InternetAvailable(const UpdateCheckSetup& setup);

// "GET /kelb_release_info.html HTTP/1.1", the Host line with the host name as
// given, the User-Agent line and the empty line, CR LF throughout.
QByteArray UpdateRequest(const QString& host);

// Sends the request to the first IPv4 address of the host and reads the answer
// into buffer (size bytes at most). Reading stops at the first end marker
// after the start marker, when the buffer is full, when the server closes the
// connection or at the time limit; the bytes received by then are the answer.
// Returns how many bytes arrived, or the negative error number when the name
// could not be resolved, the socket not be created, the connection or the
// sending failed.
// With the loopback-only safety net on, a host name or an address outside
// 127.0.0.0/8 is refused (-EACCES) before any lookup.
qint32 HttpGetRaw(const QString& host, quint16 port, const QByteArray& request, char* buffer,
                  qint32 size, int limitMs = kFetchLimitMs);

// The text between the start and end markers; a missing start marker keeps
// the text from its beginning, a missing end marker keeps it to its end.
QByteArray CutReleaseData(QByteArrayView answer);

// A number as the user writes it, else with '.' as the decimal point; empty
// when neither reads it as a finite single-precision value.
std::optional<float> ReadVersionNumber(const QString& text, const QLocale& locale);

struct ReleaseInfo {
    std::optional<float> version; // empty when missing or not a number
    QString releaseDate;
    QString url;
};
// Section Vantrel of the cut-out release data, read as INI text.
ReleaseInfo ReadReleaseInfo(QByteArrayView answer, const QLocale& locale);

// What the check tells the operator.
struct UpdateMessage {
    MsgType type = MsgType::Information;
    MsgButtons buttons = mbOK;
    QString text;
    QString url; // copied to the clipboard when a new version is confirmed with Yes
    bool newVersion() const { return type == MsgType::Confirmation; }
};
UpdateMessage NotConnectedMessage();
// From HttpGetRaw's result and the answer's bytes: a failed fetch or an answer
// without a readable version is a failure; otherwise a newer version than the
// program's is offered, an equal or older one gives the latest-version message.
UpdateMessage ChooseUpdateMessage(qint32 fetched, QByteArrayView answer, const QLocale& locale);

// The whole check, from the internet test to the message.
UpdateMessage CheckForUpdate(const UpdateCheckSetup& setup, const QLocale& locale);
