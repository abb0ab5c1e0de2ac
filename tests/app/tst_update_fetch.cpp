// The update check without its window: the fetch over a plain socket against a
// stub web server on 127.0.0.1, the cutting of the release data out of the
// page, the reading of the version, and the choice of the message.
#include "app/update_fetch.h"
#include "support/http_stub.h"
#include "support/test_helpers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Status line and headers ahead of each stubbed page, ending in the empty line before the body.
const QByteArray kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Wraps release text, which brings its own line ends, between the two markers. page("") gives the
// markers with nothing between them.
QByteArray page(const QByteArray& release) {
    return kHeaders + "<html><body>\r\n<!-- KELB-START -->\r\n" + release +
           "<!-- KELB-END -->\r\n</body></html>\r\n";
}

// A full section announcing 2.3, newer than the running version, which the messages name as 2.2.
const QByteArray kNewRelease =
    "[Vantrel]\r\nVersion=2.3\r\nReleaseDate=2025-03-01\r\nURL=https://example.invalid/v23\r\n";

// A port on 127.0.0.1 where nobody listens: taken from the system, then let go.
quint16 closedPort() {
    // Binding to port 0 lets the system pick a free port, and getsockname reads it back. Once the
    // socket is closed, nothing listens on that port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// result is whatever HttpGetRaw returned: the tests compare it with a byte count, 0, or a negated
// errno. bytes is filled only for a positive result. doneNs is taken from the clock the stub uses
// for lastWriteNs.
struct Fetch {
    qint32 result = 0;
    QByteArray bytes;
    qint64 ms = 0;
    qint64 doneNs = 0;
};

// Runs one HttpGetRaw against the stub into a zeroed buffer of size bytes and times it. Failures
// leave bytes empty, because only a positive result is copied out.
Fetch fetch(const HttpStub& stub, int limitMs = kFetchLimitMs, int size = kReleasePageBytes) {
    Fetch f;
    QByteArray buffer(size, '\0');
    QElapsedTimer timer;
    timer.start();
    f.result = HttpGetRaw(QStringLiteral("127.0.0.1"), stub.port(),
                          UpdateRequest(QStringLiteral("127.0.0.1")), buffer.data(), size, limitMs);
    f.ms = timer.elapsed();
    f.doneNs = QDeadlineTimer::current().deadlineNSecs();
    if (f.result > 0)
        f.bytes = buffer.left(f.result);
    return f;
}

} // namespace

class TestUpdateFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestArrivesAsOneBlock();
    void answerReadUntilClosed();
    void readingStopsAtPageSize();
    void keepAliveServerAnsweredAtEndMarker_data();
    void keepAliveServerAnsweredAtEndMarker();
    void limitKeepsWhatArrived();
    void failedFetches_data();
    void failedFetches();
    void connectBounded();
    void outsideLoopbackRefusedBeforeAnyLookup_data();
    void outsideLoopbackRefusedBeforeAnyLookup();
    void internetTest();
    void cutting_data();
    void cutting();
    void versionNumber_data();
    void versionNumber();
    void messages_data();
    void messages();
    void messageDigits_data();
    void messageDigits();
    void markersPastThePageSize();
};

void TestUpdateFetch::requestArrivesAsOneBlock() {
    HttpStub stub;
    stub.setAnswer(page(kNewRelease));
    QVERIFY(stub.start());
    const Fetch f = fetch(stub);
    // The whole answer fits in the page buffer, so the count equals its full size.
    QCOMPARE(f.result, qint32(page(kNewRelease).size()));
    const QByteArray request = "GET /kelb_release_info.html HTTP/1.1\r\nHost: "
                               "127.0.0.1\r\nUser-Agent: kelbhttp/1.0\r\n\r\n";
    QCOMPARE(UpdateRequest(QStringLiteral("127.0.0.1")), request);
    // QTRY keeps the event loop running while it retries, so a chunk the stub records after the
    // fetch has returned still counts.
    QTRY_COMPARE(stub.receivedChunks(), QList<QByteArray>{request});
    QCOMPARE(stub.connections(), 1);
}

void TestUpdateFetch::answerReadUntilClosed() {
    // No end marker: the server's close ends the answer.
    HttpStub stub;
    // Without any marker, only the server's close can end the read.
    const QByteArray answer = kHeaders + "<html>moved</html>";
    stub.setAnswer(answer);
    QVERIFY(stub.start());
    const Fetch f = fetch(stub);
    QCOMPARE(f.result, qint32(answer.size()));
    QCOMPARE(f.bytes, answer);
    // Staying under a second shows the close ended the read, not the fetch limit.
    QVERIFY2(f.ms < 1000, qPrintable(QString::number(f.ms)));
}

void TestUpdateFetch::readingStopsAtPageSize() {
    HttpStub stub;
    // The headers plus 6000 bytes exceed the page size, and the stub never closes. Only a full
    // buffer can end the read within the second.
    const QByteArray answer = kHeaders + QByteArray(6000, 'x');
    stub.setMode(HttpStub::Mode::AnswerKeepOpen);
    stub.setAnswer(answer);
    QVERIFY(stub.start());
    const Fetch f = fetch(stub);
    QCOMPARE(f.result, qint32(kReleasePageBytes));
    QCOMPARE(f.bytes, answer.left(kReleasePageBytes));
    QVERIFY2(f.ms < 1000, qPrintable(QString::number(f.ms)));
}

void TestUpdateFetch::keepAliveServerAnsweredAtEndMarker_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    const QByteArray whole = page(kNewRelease);
    QTest::newRow("one piece") << QList<QByteArray>{whole};
    // The offset of the end marker, used to split inside it or just before it.
    const qsizetype marker = whole.indexOf("<!-- KELB-END -->");
    // Splitting at marker + 7 leaves "<!-- KE" in the first piece, so neither piece holds the
    // whole marker.
    QTest::newRow("marker split over two pieces")
        << QList<QByteArray>{whole.left(marker + 7), whole.mid(marker + 7)};
    QTest::newRow("marker alone in the last piece")
        << QList<QByteArray>{whole.left(marker), whole.mid(marker)};
    // An end marker before the start marker is no end of the release data.
    const QByteArray stray = kHeaders + "<!-- KELB-END -->\r\n";
    const QByteArray body = whole.mid(kHeaders.size());
    QTest::newRow("stray end marker in the first piece") << QList<QByteArray>{stray, body};
    // start + 9 splits "<!-- KELB" from the rest of the start marker. start + 30 keeps the 19-byte
    // start marker, its CRLF and "[Vantrel]" in the first piece.
    const qsizetype start = body.indexOf("<!-- KELB-START -->");
    QTest::newRow("stray end marker, then the start marker split")
        << QList<QByteArray>{stray + body.left(start + 9), body.mid(start + 9)};
    QTest::newRow("stray end marker and the start marker in one piece")
        << QList<QByteArray>{stray + body.left(start + 30), body.mid(start + 30)};
}

void TestUpdateFetch::keepAliveServerAnsweredAtEndMarker() {
    QFETCH(QList<QByteArray>, pieces);
    HttpStub stub;
    stub.setMode(HttpStub::Mode::AnswerInPieces);
    stub.setPieces(pieces, 100);
    QVERIFY(stub.start());
    const Fetch f = fetch(stub);
    // Everything up to the end of the end marker after the start marker has
    // arrived; the rest may or may not.
    const QByteArray whole = pieces.join();
    // 17 is the length of "<!-- KELB-END -->". Searching only from the start marker skips any
    // stray end marker before it, which is why the stray rows measure to the real one.
    const qsizetype markerEnd =
        whole.indexOf("<!-- KELB-END -->", whole.indexOf("<!-- KELB-START -->")) + 17;
    QVERIFY2(f.result >= markerEnd, qPrintable(QString::number(f.result)));
    // Whatever arrived must come back unchanged and from the first byte.
    QCOMPARE(f.bytes, whole.left(f.result));
    const qint64 afterMarkerMs = (f.doneNs - stub.lastWriteNs()) / 1000000;
    qInfo("keep-alive server: answer taken %lld ms after the end marker was written",
          afterMarkerMs);
    // Reading on for the server to close would end only at the fetch's 10 s
    // limit; the bound leaves room for a busy machine.
    QVERIFY2(afterMarkerMs < 1000, qPrintable(QString::number(afterMarkerMs)));
}

void TestUpdateFetch::limitKeepsWhatArrived() {
    HttpStub stub;
    stub.setMode(HttpStub::Mode::AnswerKeepOpen);
    // A start marker and data but no end marker, on a connection kept open. Only the 400 ms limit
    // can end this read.
    const QByteArray answer = kHeaders + "<!-- KELB-START -->\r\n" + kNewRelease;
    stub.setAnswer(answer);
    QVERIFY(stub.start());
    const Fetch f = fetch(stub, 400);
    // Running into the limit still returns everything received, not a failure.
    QCOMPARE(f.bytes, answer);
    // The lower bound near 400 shows the read went on until the limit.
    QVERIFY2(f.ms >= 380 && f.ms < 2000, qPrintable(QString::number(f.ms)));
}

void TestUpdateFetch::failedFetches_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<qint32>("expected");
    QTest::addColumn<int>("minMs");
    QTest::newRow("closed without data")
        << int(HttpStub::Mode::CloseWithoutData) << false << 0 << 0;
    QTest::newRow("silent, at the limit") << int(HttpStub::Mode::Silent) << false << 0 << 380;
    // In the refused row the mode is unused. The fetch goes to a closed port and must return the
    // negated ECONNREFUSED.
    QTest::newRow("refused") << 0 << true << qint32(-ECONNREFUSED) << 0;
}

void TestUpdateFetch::failedFetches() {
    QFETCH(int, mode);
    QFETCH(bool, refused);
    QFETCH(qint32, expected);
    QFETCH(int, minMs);
    HttpStub stub;
    stub.setMode(HttpStub::Mode(mode));
    QVERIFY(stub.start());
    Fetch f;
    // The refused row connects to a closed port rather than the stub. f keeps its defaults apart
    // from result, so its ms is 0 and its bytes are empty.
    if (refused) {
        QByteArray buffer(kReleasePageBytes, '\0');
        f.result = HttpGetRaw(QStringLiteral("127.0.0.1"), closedPort(),
                              UpdateRequest(QStringLiteral("127.0.0.1")), buffer.data(),
                              kReleasePageBytes, 400);
    } else {
        // The other rows reach the stub exactly once.
        f = fetch(stub, 400);
        QCOMPARE(stub.connections(), 1);
    }
    QCOMPARE(f.result, expected);
    QVERIFY2(f.ms >= minMs && f.ms < 2000, qPrintable(QString::number(f.ms)));
    // Every row's result must lead to the failure message.
    QCOMPARE(ChooseUpdateMessage(f.result, f.bytes, QLocale::c()).text,
             QStringLiteral("Failed to get update information."));
}

void TestUpdateFetch::connectBounded() {
    // A listener whose queue is full and that never accepts: the handshake is
    // not answered, so the connect waits until its bound.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    // With a backlog of 0, the four non-blocking connects below are enough to leave no room in the
    // queue, and the listener never accepts.
    QVERIFY(::listen(listener, 0) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) == 0);
    QList<int> waiting;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        waiting << fd;
    }
    QByteArray buffer(kReleasePageBytes, '\0');
    QElapsedTimer timer;
    timer.start();
    // Called without a limit argument. The test expects the connect to give up by itself with the
    // negated ETIMEDOUT, after 2.4 to 4 s.
    const qint32 result =
        HttpGetRaw(QStringLiteral("127.0.0.1"), ntohs(addr.sin_port),
                   UpdateRequest(QStringLiteral("127.0.0.1")), buffer.data(), kReleasePageBytes);
    const qint64 ms = timer.elapsed();
    // The waiting sockets are closed only after the timing, so the queue stays full throughout the
    // call.
    for (int fd : waiting)
        ::close(fd);
    ::close(listener);
    qInfo("connect to a full queue: %d after %lld ms", result, ms);
    QCOMPARE(result, qint32(-ETIMEDOUT));
    QVERIFY2(ms >= 2400 && ms < 4000, qPrintable(QString::number(ms)));
}

void TestUpdateFetch::outsideLoopbackRefusedBeforeAnyLookup_data() {
    QTest::addColumn<QString>("host");
    // Should the guard ever fail, neither of these may leave the machine: a
    // name from /etc/hosts and an address reserved for documentation.
    QTest::newRow("host name") << "localhost";
    QTest::newRow("address outside loopback") << "192.0.2.1";
}

void TestUpdateFetch::outsideLoopbackRefusedBeforeAnyLookup() {
    QFETCH(QString, host);
    // The same loopback guard as every other network test.
    QVERIFY(qEnvironmentVariableIntValue("VANTREL_LOOPBACK_ONLY") == 1);
    QByteArray buffer(kReleasePageBytes, '\0');
    // ThreadWaits is read before and after the call. A difference of zero means the refusal came
    // ahead of any blocking step.
    const qint64 waits = ThreadWaits();
    const qint32 result =
        HttpGetRaw(host, 80, UpdateRequest(host), buffer.data(), kReleasePageBytes);
    // Refused without a wait: a lookup or a connect would have waited.
    QCOMPARE(ThreadWaits() - waits, qint64(0));
    // A host outside loopback is refused with the negated EACCES.
    QCOMPARE(result, qint32(-EACCES));
}

void TestUpdateFetch::internetTest() {
    UpdateCheckSetup setup;
    // An address unlike the default, so the pinged list proves the setup's own address is used.
    setup.echoAddress = QStringLiteral("127.0.0.9");
    QStringList pinged;
    bool network = false;
    bool answers = false;
    setup.networkPresent = [&] { return network; };
    setup.ping = [&](const QString& address) {
        pinged << address;
        return answers;
    };
    // With no network the result is false and the echo is never sent.
    QVERIFY(!InternetAvailable(setup));
    QVERIFY(pinged.isEmpty()); // no network: no echo
    network = true;
    // With a network but an unanswered echo the result is false, after exactly one ping.
    QVERIFY(!InternetAvailable(setup));
    QCOMPARE(pinged, QStringList{"127.0.0.9"});
    answers = true;
    // Only a network together with an answered echo gives true.
    QVERIFY(InternetAvailable(setup));

    // The environment of every test points the check at loopback.
    const UpdateCheckSetup fromEnvironment = DefaultUpdateCheckSetup();
    QCOMPARE(fromEnvironment.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(fromEnvironment.port, quint16(9));
    QCOMPARE(fromEnvironment.echoAddress, QStringLiteral("127.0.0.1"));
}

void TestUpdateFetch::cutting_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("both markers") << QByteArray("head<!-- KELB-START -->data<!-- KELB-END -->tail")
                                  << QByteArray("data");
    // A missing end marker keeps everything to the end, and a missing start marker keeps
    // everything from the beginning.
    QTest::newRow("no end marker")
        << QByteArray("head<!-- KELB-START -->data tail") << QByteArray("data tail");
    QTest::newRow("no start marker")
        << QByteArray("head data<!-- KELB-END -->tail") << QByteArray("head data");
    QTest::newRow("no markers") << QByteArray("head data") << QByteArray("head data");
    // A start marker after an end marker still counts, and the earlier end marker is ignored,
    // leaving "c".
    QTest::newRow("end marker before the start marker")
        << QByteArray("a<!-- KELB-END -->b<!-- KELB-START -->c") << QByteArray("c");
    // The cut runs from the first start marker to the next end marker, so a second start marker
    // stays inside the data.
    QTest::newRow("first of two start markers")
        << QByteArray("<!-- KELB-START -->x<!-- KELB-START -->y<!-- KELB-END -->")
        << QByteArray("x<!-- KELB-START -->y");
    // Empty input gives empty output.
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestUpdateFetch::cutting() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, expected);
    QCOMPARE(CutReleaseData(answer), expected);
}

void TestUpdateFetch::versionNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decimalComma");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<float>("value");
    // The German locale reads both a point and a comma, while the US locale refuses a comma.
    QTest::newRow("point") << "2.3" << false << true << 2.3f;
    QTest::newRow("point on a decimal-comma PC") << "2.3" << true << true << 2.3f;
    QTest::newRow("comma on a decimal-comma PC") << "2,3" << true << true << 2.3f;
    QTest::newRow("comma on a decimal-point PC") << "2,3" << false << false << 0.0f;
    QTest::newRow("whole number") << "3" << false << true << 3.0f;
    QTest::newRow("zero") << "0" << false << true << 0.0f;
    // Blanks around the number are allowed.
    QTest::newRow("blanks around") << " 2.4 " << true << true << 2.4f;
    QTest::newRow("text") << "two" << false << false << 0.0f;
    QTest::newRow("empty") << "" << false << false << 0.0f;
    QTest::newRow("number and text") << "2.3b" << false << false << 0.0f;
    // Infinity, NaN and 1e39, which exceeds float's range, are all refused rather than read.
    QTest::newRow("infinite") << "inf" << false << false << 0.0f;
    QTest::newRow("not a number") << "nan" << true << false << 0.0f;
    QTest::newRow("beyond single precision") << "1e39" << false << false << 0.0f;
    // A group separator makes the text unreadable.
    QTest::newRow("group separator") << "1,000.5" << false << false << 0.0f;
}

void TestUpdateFetch::versionNumber() {
    QFETCH(QString, text);
    QFETCH(bool, decimalComma);
    QFETCH(bool, readable);
    QFETCH(float, value);
    const QLocale locale(decimalComma ? QLocale::German : QLocale::English,
                         decimalComma ? QLocale::Germany : QLocale::UnitedStates);
    // The optional is empty when the text is unreadable, and the value is compared only when it is
    // set.
    const std::optional<float> read = ReadVersionNumber(text, locale);
    QCOMPARE(read.has_value(), readable);
    if (readable)
        QCOMPARE(*read, value);
}

void TestUpdateFetch::messages_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("decimalComma");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");

    const QString newVersion =
        "There is a new version 2.3\r\nRelease Date 2025-03-01\r\nURL https://example.invalid/v23"
        "\r\n\r\nCopy URL to clipboard ?";
    // This message names the running version, 2.2, whatever older or equal version was published.
    const QString latest = "You are running the latest version 2.2";
    const QString failed = "Failed to get update information.";
    const QString url = "https://example.invalid/v23";
    const auto release = [](const char* version) {
        return "[Vantrel]\r\nVersion=" + QByteArray(version) +
               "\r\nReleaseDate=2025-03-01\r\nURL=https://example.invalid/v23\r\n";
    };

    QTest::newRow("newer") << page(kNewRelease) << false << newVersion << url;
    QTest::newRow("equal") << page(release("2.2")) << false << latest << QString();
    QTest::newRow("older") << page(release("2.1")) << false << latest << QString();
    // 0 is readable but not newer, so it gives the latest-version message rather than a failure.
    QTest::newRow("zero") << page(release("0")) << false << latest << QString();
    QTest::newRow("equal, decimal comma")
        << page(release("2.2")) << true << "You are running the latest version 2,2" << QString();
    // The published version is printed with the locale's separator, whether it was published with
    // a point or a comma.
    QTest::newRow("newer with a point, decimal comma")
        << page(release("2.3")) << true << QString(newVersion).replace("2.3", "2,3") << url;
    QTest::newRow("newer with a comma, decimal comma")
        << page(release("2,3")) << true << QString(newVersion).replace("2.3", "2,3") << url;
    QTest::newRow("LF line ends") << page(QByteArray(kNewRelease).replace("\r\n", "\n")) << false
                                  << newVersion << url;
    // CR-only line ends work as well as CRLF and LF.
    QTest::newRow("CR line ends") << page(QByteArray(kNewRelease).replace("\r\n", "\r")) << false
                                  << newVersion << url;
    // Sections outside the markers, with 9.9 and 9.8, are ignored.
    QTest::newRow("text outside the markers ignored")
        << "[Vantrel]\r\nVersion=9.9\r\n" + page(kNewRelease) + "[Vantrel]\r\nVersion=9.8\r\n"
        << false << newVersion << url;
    QTest::newRow("no end marker")
        << kHeaders + "<!-- KELB-START -->\r\n" + kNewRelease + "</body></html>\r\n"
        << false << newVersion << url;
    // Without a start marker the cut begins at byte 0, so the header lines come ahead of [Vantrel]
    // and the section still parses.
    QTest::newRow("no start marker: the headers read as INI text")
        << kHeaders + kNewRelease + "<!-- KELB-END -->" << false << newVersion << url;
    QTest::newRow("page without the release data")
        << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n<html>Not Found</html>") << false << failed
        << QString();
    QTest::newRow("no version key")
        << page("[Vantrel]\r\nURL=https://example.invalid/v23\r\n") << false << failed << QString();
    // The version must sit under [Vantrel]; the same key in another section does not count.
    QTest::newRow("version in another section")
        << page("[Other]\r\nVersion=2.3\r\n") << false << failed << QString();
    QTest::newRow("version not a number") << page(release("abc")) << false << failed << QString();
    // 1e39 is out of float range, so it is unreadable and gives the failure message.
    QTest::newRow("version not finite") << page(release("1e39")) << false << failed << QString();
    QTest::newRow("empty release data") << page("") << false << failed << QString();
    // Blanks around "=" are allowed. The date keeps the blank after "=", which gives "Date  2025".
    // The URL, in both the text and the url field, loses its blanks.
    QTest::newRow("written by hand as key = value: the address without blanks")
        << page("[Vantrel]\r\nVersion = 2.3 \r\nReleaseDate = 2025-03-01\r\n"
                "URL = https://example.invalid/v23 \r\n")
        << false << QString(newVersion).replace("Date ", "Date  ") << url;
    // Values reach the message unescaped, HTML and ampersand included.
    QTest::newRow("texts shown unchanged")
        << page("[Vantrel]\r\nVersion=2.5\r\nReleaseDate=<b>1</b>\r\nURL=a&b <i>\r\n") << false
        << "There is a new version 2.5\r\nRelease Date <b>1</b>\r\nURL a&b <i>\r\n\r\nCopy URL to "
           "clipboard ?"
        << "a&b <i>";
    QTest::newRow("blanks around the version; texts kept as written")
        << page("[Vantrel]\r\nVersion = 2.3 \r\nReleaseDate= 2025-03-01\r\n"
                "URL=https://example.invalid/v23\r\n")
        << false << QString(newVersion).replace("Date 2025", "Date  2025") << url;
    // Version=3 is shown as "3.0". A missing date and URL leave their lines empty, and the url
    // field stays empty.
    QTest::newRow("newer without date and URL")
        << page("[Vantrel]\r\nVersion=3\r\n") << false
        << "There is a new version 3.0\r\nRelease Date \r\nURL \r\n\r\nCopy URL to clipboard ?"
        << QString();
}

void TestUpdateFetch::messages() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, decimalComma);
    QFETCH(QString, text);
    QFETCH(QString, url);
    const QLocale locale(decimalComma ? QLocale::German : QLocale::English,
                         decimalComma ? QLocale::Germany : QLocale::UnitedStates);
    const UpdateMessage m = ChooseUpdateMessage(qint32(answer.size()), answer, locale);
    QCOMPARE(m.text, text);
    QCOMPARE(m.url, url);
    const bool offered = text.startsWith(QStringLiteral("There is"));
    QCOMPARE(m.newVersion(), offered);
    // The message type and the buttons follow from whether an update is offered.
    QCOMPARE(m.type, offered ? MsgType::Confirmation : MsgType::Information);
    QCOMPARE(m.buttons, offered ? MsgButtons(mbYes | mbClose) : MsgButtons(mbOK));

    // Only what was fetched counts; nothing fetched is a failure.
    QCOMPARE(ChooseUpdateMessage(0, answer, locale).text,
             QStringLiteral("Failed to get update information."));
    QCOMPARE(ChooseUpdateMessage(-ECONNREFUSED, answer, locale).text,
             QStringLiteral("Failed to get update information."));
}

void TestUpdateFetch::messageDigits_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("version"); // as published
    QTest::addColumn<QString>("first");      // the message's first line
    const QString newer = QStringLiteral("There is a new version 2\u066B3");
    const QString latest = QStringLiteral("You are running the latest version 2\u066B2");
    // Both locales expect the same first lines: digits 0-9 with the locale's own decimal
    // separator.
    QTest::newRow("Arabic, newer") << "ar_EG" << QByteArray("2.3") << newer;
    // Published in the locale's own digits, the version still reads as 2.3 and is shown in 0-9.
    QTest::newRow("Arabic, newer in its own digits")
        << "ar_EG" << QStringLiteral("\u0662\u066B\u0663").toUtf8() << newer;
    QTest::newRow("Arabic, latest") << "ar_EG" << QByteArray("2.2") << latest;
    QTest::newRow("Persian, newer") << "fa_IR" << QByteArray("2.3") << newer;
    // Published with a comma under French. The Turkish row publishes 2.1, so the message shows the
    // running 2,2.
    QTest::newRow("French, newer") << "fr_FR" << QByteArray("2,3") << "There is a new version 2,3";
    QTest::newRow("Turkish, latest")
        << "tr_TR" << QByteArray("2.1") << "You are running the latest version 2,2";
}

// Versions in the messages have digits 0-9, as the release date beside them,
// with the user's decimal separator.
void TestUpdateFetch::messageDigits() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, version);
    QFETCH(QString, first);
    const QByteArray answer =
        page("[Vantrel]\r\nVersion=" + version +
             "\r\nReleaseDate=2025-03-01\r\nURL=https://example.invalid/v23\r\n");
    const UpdateMessage m = ChooseUpdateMessage(qint32(answer.size()), answer, QLocale(locale));
    // Only the message's first line is compared.
    QCOMPARE(m.text.section(QStringLiteral("\r\n"), 0, 0), first);
}

void TestUpdateFetch::markersPastThePageSize() {
    // The page as a server sends it; the check reads its first 4096 bytes.
    const auto firstPage = [](const QByteArray& whole) {
        HttpStub stub;
        stub.setAnswer(whole);
        if (!stub.start())
            return QByteArray();
        return fetch(stub).bytes;
    };
    // A page size of blanks pushes the whole page, markers included, past the bytes the fetch
    // keeps, leaving only headers and blanks.
    const QByteArray padding(kReleasePageBytes, ' ');
    const QByteArray late = firstPage(kHeaders + padding + page(kNewRelease));
    // The read stops at the page size, well short of the full answer.
    QCOMPARE(late.size(), kReleasePageBytes);
    QCOMPARE(ChooseUpdateMessage(qint32(late.size()), late, QLocale::c()).text,
             QStringLiteral("Failed to get update information."));

    // Start marker and data inside, end marker outside: read as if it were missing.
    const QByteArray data = "<!-- KELB-START -->\r\n" + kNewRelease;
    const QByteArray straddling = firstPage(
        kHeaders + QByteArray(kReleasePageBytes - kHeaders.size() - data.size() - 5, ' ') + data +
        "\r\n<!-- KELB-END -->");
    QCOMPARE(straddling.size(), kReleasePageBytes);
    QVERIFY(!straddling.contains("<!-- KELB-END -->"));
    // A page cut off before its end marker is still read, as in the "no end marker" case.
    QVERIFY(ChooseUpdateMessage(qint32(straddling.size()), straddling, QLocale::c()).newVersion());
}

QTEST_GUILESS_MAIN(TestUpdateFetch)
#include "tst_update_fetch.moc"
