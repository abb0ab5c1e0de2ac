// The connection checks against a peer that keeps sending lines the checks do
// not look for (a wrong device, a controller in another mode): each check gives
// up after its time, whatever keeps arriving, and a good line behind a long
// run of other lines is still found. Real time, real sockets.
#include "link/commdiag.h"
#include "link/commport.h"
#include "support/dialog_script.h"
#include "support/fake_clock.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Accepts one connection, writes `before`, then `flood` over and over for at
// most floodMs, then `after`.
class FloodingPeer {
public:
    FloodingPeer(QByteArray before, QByteArray flood, QByteArray after)
        : before_(std::move(before)), flood_(std::move(flood)), after_(std::move(after)) {}
    ~FloodingPeer() {
        stop_ = true;
        if (peer_ >= 0)
            ::shutdown(peer_, SHUT_RDWR);
        if (listener_ >= 0)
            ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        for (int fd : {peer_.load(), listener_})
            if (fd >= 0)
                ::close(fd);
    }
    FloodingPeer(const FloodingPeer&) = delete;
    FloodingPeer& operator=(const FloodingPeer&) = delete;

    bool listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
            ::listen(listener_, 1) ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length))
            return false;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    quint16 port() const { return port_; }

private:
    bool write(const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n =
                ::send(peer_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0 || stop_)
                return false;
            done += n;
        }
        return true;
    }
    void run() {
        peer_ = ::accept(listener_, nullptr, nullptr);
        if (peer_ < 0 || !write(before_))
            return;
        if (!flood_.isEmpty()) {
            const QByteArray block = flood_.repeated(qMax<qsizetype>(1, 65536 / flood_.size()));
            QElapsedTimer clock;
            clock.start();
            // Long enough to outlast any check; bounded so that a check that never
            // gives up still ends the test.
            while (clock.elapsed() < 15000)
                if (!write(block))
                    return;
        }
        write(after_);
    }

    QByteArray before_, flood_, after_;
    int listener_ = -1;
    std::atomic<int> peer_{-1};
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const QByteArray kVersion = "Zorvel DCC 2.2-PI06-\n";
const QByteArray kStatus = "CST:0:28:S:0:3:0:0:2500:3200\n";
const QByteArray kJunk = "JUNK LINE\n";

} // namespace

class TestConnectionFlood : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checksEndInTime_data();
    void checksEndInTime();
};

void TestConnectionFlood::checksEndInTime_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("atMostMs");
    QTest::addColumn<qint64>("atLeastLines");
    // Empty when any number of queries may go out.
    QTest::addColumn<QList<QByteArray>>("queries");

    // A check that never gave up would read the flood for its whole 15 s; the
    // lines of the flood are read, not skipped, however slowly a busy machine
    // logs them.
    QTest::newRow("other lines instead of the version")
        << QByteArray() << kJunk << QByteArray()
        << QStringList{"Failed to read DCC Controller version."} << false << false << 2900 << 8000
        << qint64(100) << QList<QByteArray>{};
    QTest::newRow("other lines instead of the status")
        << kVersion << kJunk << QByteArray() << QStringList{"Cannot read controller status."}
        << true << false << 2900 << 8500 << qint64(100) << QList<QByteArray>{};
    // Every line is read up to the answers. A busy machine may take longer than
    // the checks' 3 s for so many, so here the program's clock moves on by its
    // sleeps alone. A check that waited out its time-out despite the answers
    // would find the link dry and ask again before giving up: the answers come
    // after one query each.
    QTest::newRow("other lines, then the answers")
        << kJunk.repeated(2000) << QByteArray() << kVersion + kStatus << QStringList{} << true
        << true << -1 << -1 << qint64(2002) << QList<QByteArray>{"M0\nM0\n?VER\n", "?CST\n"};
}

void TestConnectionFlood::checksEndInTime() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, flood);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, messages);
    QFETCH(int, atLeastMs);
    QFETCH(int, atMostMs);
    QFETCH(qint64, atLeastLines);
    QFETCH(QList<QByteArray>, queries);

    DialogScript script;
    for (qsizetype i = 0; i < messages.size(); ++i)
        script.answerMessage(mbOK);
    FloodingPeer peer(before, flood, after);
    QVERIFY(peer.listen());
    TComPortForm form;
    // The log takes its time over each line, as in the program: the peer
    // then never lets the link run dry.
    TCommDiagForm log;
    qint64 logged = 0;
    QList<QByteArray> sent;
    form.LogHook = [&](const QByteArray& text, bool split) {
        logged += split ? 0 : 1;
        if (split)
            sent << text;
        log.AddToLog(text, split);
    };
    form.PingAddress = [](const QString&) { return true; };
    form.edIPAddress->setText(QStringLiteral("127.0.0.1"));
    form.ControllerPort = peer.port();

    // Times bounded: the real clock. Else the program's clock moves on by its sleeps.
    const std::optional<SleepCountingClock> sleepsOnly =
        atMostMs < 0 ? std::make_optional<SleepCountingClock>(true) : std::nullopt;
    QElapsedTimer clock;
    clock.start();
    form.btnWifiConnectClick();
    const qint64 took = clock.elapsed();
    qInfo("answered %lld ms after Connect, %lld lines read", took, logged);

    QCOMPARE(script.messages(), messages);
    QVERIFY(script.unexpected().isEmpty());
    QTEST(form.bbOK->isEnabled(), "ok");
    QTEST(form.tsSettings->isEnabled(), "tabs");
    if (atMostMs >= 0)
        QVERIFY2(took >= atLeastMs && took <= atMostMs, qPrintable(QString::number(took)));
    if (!queries.isEmpty())
        QCOMPARE(sent, queries);
    QVERIFY2(logged >= atLeastLines, qPrintable(QString::number(logged)));
}

QTEST_MAIN(TestConnectionFlood)
#include "tst_connection_flood.moc"
