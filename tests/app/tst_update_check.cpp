// The start window's Check Updates button against a stub web server on
// 127.0.0.1: the message for each kind of answer, the clipboard, the internet
// test, the failures, and the button bar and cursor while the check runs.
#include "app/update_fetch.h"
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "support/dialog_script.h"
#include "support/http_stub.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// Status line and headers that every answer built by page() starts with. The empty line at the end
// separates them from the body, so a body can be appended directly.
const QByteArray kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Builds a complete 200 answer whose body holds a [Vantrel] section between the start and end
// markers. Only the version and the date vary, so the URL in every expected message and clipboard
// is the same. For example, page("2.3") carries Version=2.3 and ReleaseDate=2025-03-01.
QByteArray page(const QByteArray& version, const QByteArray& date = "2025-03-01") {
    return kHeaders + "<html><body>\r\n<!-- KELB-START -->\r\n[Vantrel]\r\nVersion=" + version +
           "\r\nReleaseDate=" + date + "\r\nURL=https://example.invalid/v23\r\n" +
           "<!-- KELB-END -->\r\n</body></html>\r\n";
}

// The rows below expect this one text for an error page, a refused connect, a socket closed
// without data and a silent server alike.
const QString kFailed = QStringLiteral("Failed to get update information.");
// The rows expect this text both when the network test fails and when the echo goes unanswered.
const QString kNotConnected = QStringLiteral("PC is not connected to the internet.");

// Passes every dialog on to the script, after a look at the windows.
class WatchedDialogs final : public DialogBackend {
public:
    // Installs itself as the dialog backend for as long as it lives, and the destructor hands the
    // script back. It therefore has to be created after the script and destroyed before it.
    explicit WatchedDialogs(DialogBackend* script) : script_(script) { InstallDialogBackend(this); }
    ~WatchedDialogs() override { InstallDialogBackend(script_); }
    // Runs before the message reaches the script, so a hook sees the window state as it is while
    // the message box is up.
    std::function<void()> onMessage;

    int MessageDlg(const QString& text, MsgType type, MsgButtons buttons) override {
        if (onMessage)
            onMessage();
        return script_->MessageDlg(text, type, buttons);
    }
    bool InputQuery(const QString& c, const QString& p, QString& v) override {
        return script_->InputQuery(c, p, v);
    }
    QString OpenFileName(const FileDialogOptions& o) override { return script_->OpenFileName(o); }
    QString SaveFileName(const FileDialogOptions& o) override { return script_->SaveFileName(o); }
    bool PickColor(const QString& t, quint32& c) override { return script_->PickColor(t, c); }

private:
    DialogBackend* script_;
};

// Returns false when no override cursor is set at all, and also when the cursor set has another
// shape.
bool waitCursorShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void requestAsSent();
    void noInternet_data();
    void noInternet();
    void failedFetches_data();
    void failedFetches();
    void barAndCursorWhileChecking();
    void keepAliveServerAnsweredAtEndMarker();
    void strayEndMarkerBeforeStart();

private:
    // Clicks Check Updates; the time from click to message box, in ms.
    qint64 click();

    DialogScript* script = nullptr;
    WatchedDialogs* watched = nullptr;
    HttpStub* stub = nullptr;
    // Every address handed to ping, in call order.
    QStringList pinged;
    // How many times networkPresent was asked during the current test.
    int networkAsked = 0;
    // Monotonic stamp in ns of the last message box. It stays 0 until one is raised.
    qint64 messageNs = 0;
};

void TestUpdateCheck::init() {
    // Refuses to run unless the environment confines the check to loopback, so no request can
    // leave the machine.
    QVERIFY(qEnvironmentVariableIntValue("VANTREL_LOOPBACK_ONLY") == 1);
    script = new DialogScript;
    // Created before the windows, so every dialog they raise passes through the watcher and gets
    // stamped.
    watched = new WatchedDialogs(script);
    watched->onMessage = [this] { messageNs = QDeadlineTimer::current().deadlineNSecs(); };
    // MainForm exists only after this call. The setup it holds is what the lines below check and
    // replace.
    CreateAllWindows();
    stub = new HttpStub;
    pinged.clear();
    networkAsked = 0;
    UpdateCheckSetup& setup = MainForm->UpdateCheck;
    // The default setup must already aim at loopback. Each test replaces only the port, with the
    // stub's.
    QCOMPARE(setup.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(setup.echoAddress, QStringLiteral("127.0.0.1"));
    // The comma operator counts the call and then reports a network. Tests that need another
    // answer replace this.
    setup.networkPresent = [this] { return ++networkAsked, true; };
    // Records the address and reports that the echo was answered.
    setup.ping = [this](const QString& address) { return pinged << address, true; };
}

void TestUpdateCheck::cleanup() {
    // The windows go first because their setup holds callbacks that capture this test. The watcher
    // goes before the script it restores.
    DestroyAllWindows();
    delete stub;
    stub = nullptr;
    delete watched;
    watched = nullptr;
    // Read before the deletes, because a failing QVERIFY returns at once and would otherwise leave
    // the script undeleted.
    const QStringList unexpected = script->unexpected();
    const int pending = script->pendingAnswers();
    delete script;
    script = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    QCOMPARE(pending, 0);
}

qint64 TestUpdateCheck::click() {
    // Cleared so that a click that raises no message returns -1.
    messageNs = 0;
    const qint64 start = QDeadlineTimer::current().deadlineNSecs();
    MainForm->btnCheckUpdates->click();
    // Converts ns to ms. A message 250,000,000 ns after the stamp gives 250.
    return messageNs ? (messageNs - start) / 1000000 : -1;
}

void TestUpdateCheck::answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");

    // With the user's decimal separator and digits 0-9: 2,3 and 2,2 under a
    // decimal comma, 2٫3 and 2٫2 in Arabic.
    const QString point = QLocale::system().decimalPoint();
    const QString newVersion = "There is a new version 2" + point +
                               "3\r\nRelease Date 2025-03-01\r\nURL https://example.invalid/v23"
                               "\r\n\r\nCopy URL to clipboard ?";
    const QString latest = "You are running the latest version 2" + point + "2";
    // Yes on an offer copies the URL. Only this row and the LF row expect the clipboard to change;
    // every other row expects "before".
    QTest::newRow("newer, Yes") << page("2.3") << int(mbYes) << newVersion
                                << "https://example.invalid/v23";
    QTest::newRow("newer, Close") << page("2.3") << int(mbClose) << newVersion << "before";
    QTest::newRow("equal") << page("2.2") << int(mbOK) << latest << "before";
    QTest::newRow("older") << page("2.1") << int(mbOK) << latest << "before";
    // With every CRLF turned into LF the message must be the same, CRLF line ends included.
    QTest::newRow("LF line ends") << QByteArray(page("2.3")).replace("\r\n", "\n") << int(mbYes)
                                  << newVersion << "https://example.invalid/v23";
    // A 404 without markers or a section is a failure, not a latest-version message.
    QTest::newRow("error page") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n<html>gone</html>")
                                << int(mbOK) << kFailed << "before";
    // HTML in the date is shown as it stands, without escaping.
    QTest::newRow("tags kept") << page("2.3", "<b>1</b>") << int(mbClose)
                               << QString(newVersion).replace("2025-03-01", "<b>1</b>") << "before";
}

void TestUpdateCheck::answers() {
    QFETCH(QByteArray, answer);
    QFETCH(int, button);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    // When the run sets this variable, the system locale must match it, so the separator-dependent
    // texts above really ran under that separator.
    if (qEnvironmentVariableIsSet("VANTREL_EXPECT_DECIMAL_POINT"))
        QCOMPARE(QLocale::system().decimalPoint(),
                 qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT"));
    stub->setAnswer(answer);
    QVERIFY(stub->start());
    MainForm->UpdateCheck.port = stub->port();
    // A known text, so that a row which must not copy can show nothing was written.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Queues the button the next message box returns.
    script->answerMessage(button);

    const qint64 ms = click();
    qInfo("click to message: %lld ms", ms);
    QCOMPARE(script->messages(), QStringList{text});
    const DialogScript::Call& call = script->calls().constFirst();
    // Whether an offer was expected decides the message type and the buttons checked next.
    const bool offered = text.startsWith(QStringLiteral("There is"));
    QCOMPARE(call.type, offered ? MsgType::Confirmation : MsgType::Information);
    QCOMPARE(call.buttons, offered ? MsgButtons(mbYes | mbClose) : MsgButtons(mbOK));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // The echo goes to the setup's address, exactly once.
    QCOMPARE(pinged, QStringList{"127.0.0.1"});
    QCOMPARE(stub->connections(), 1);
    // This check also fails when no message came at all, since click() then returns -1.
    QVERIFY2(ms >= 0 && ms < 1000, qPrintable(QString::number(ms)));
}

void TestUpdateCheck::requestAsSent() {
    stub->setAnswer(page("2.2"));
    QVERIFY(stub->start());
    MainForm->UpdateCheck.port = stub->port();
    script->answerMessage(mbOK);
    click();
    // The whole request must arrive as a single chunk, with exactly these headers.
    QCOMPARE(stub->receivedChunks(),
             QList<QByteArray>{"GET /kelb_release_info.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "User-Agent: kelbhttp/1.0\r\n\r\n"});
}

void TestUpdateCheck::noInternet_data() {
    QTest::addColumn<bool>("network");
    QTest::newRow("no network") << false;
    QTest::newRow("echo unanswered") << true;
}

void TestUpdateCheck::noInternet() {
    QFETCH(bool, network);
    stub->setAnswer(page("2.3"));
    QVERIFY(stub->start());
    MainForm->UpdateCheck.port = stub->port();
    // Captures the row's value by reference. networkAsked shows the network test runs exactly
    // once.
    MainForm->UpdateCheck.networkPresent = [&] { return ++networkAsked, network; };
    // The echo never answers, so the "echo unanswered" row reaches the not-connected text after
    // one ping.
    MainForm->UpdateCheck.ping = [this](const QString& address) {
        return pinged << address, false;
    };
    script->answerMessage(mbOK);
    const qint64 ms = click();
    QCOMPARE(script->messages(), QStringList{kNotConnected});
    QCOMPARE(script->calls().constFirst().type, MsgType::Information);
    QCOMPARE(networkAsked, 1);
    // With no network the echo is never tried.
    QCOMPARE(pinged, network ? QStringList{"127.0.0.1"} : QStringList());
    // The stub is listening, yet it is never reached.
    QCOMPARE(stub->connections(), 0);
    // Told at once: a fetch would wait up to its 10 s limit.
    QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
}

void TestUpdateCheck::failedFetches_data() {
    QTest::addColumn<int>("mode"); // -1: nobody listens (the test environment's port 9)
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("refused") << -1 << 0 << 1000;
    QTest::newRow("closed without data") << int(HttpStub::Mode::CloseWithoutData) << 0 << 1000;
    QTest::newRow("silent, at the limit")
        << int(HttpStub::Mode::Silent) << kFetchLimitMs << kFetchLimitMs + 1500;
}

void TestUpdateCheck::failedFetches() {
    QFETCH(int, mode);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    // A mode of 0 or more starts the stub. The -1 row leaves it stopped and relies on the default
    // port, where nothing listens.
    if (mode >= 0) {
        stub->setMode(HttpStub::Mode(mode));
        QVERIFY(stub->start());
        MainForm->UpdateCheck.port = stub->port();
    } else {
        QCOMPARE(MainForm->UpdateCheck.port, quint16(9));
    }
    script->answerMessage(mbOK);
    const qint64 ms = click();
    qInfo("click to message: %lld ms", ms);
    QCOMPARE(script->messages(), QStringList{kFailed});
    QCOMPARE(script->calls().constFirst().type, MsgType::Information);
    // In the -1 row the stub was never started, so it counts no connection.
    QCOMPARE(stub->connections(), mode >= 0 ? 1 : 0);
    // The silent row must last at least the fetch limit, so it proves the wait runs out at the
    // limit rather than earlier.
    QVERIFY2(ms >= minMs && ms < maxMs, qPrintable(QString::number(ms)));
}

void TestUpdateCheck::barAndCursorWhileChecking() {
    stub->setAnswer(page("2.3"));
    QVERIFY(stub->start());
    MainForm->UpdateCheck.port = stub->port();
    // Enabled beforehand, so the test can show that the check leaves each button as it found it.
    MainForm->btnOperational->setEnabled(true);
    struct Seen {
        // Each default is the opposite of the value expected below, so a probe that never ran
        // fails the checks.
        bool barEnabled = true;
        bool waitCursor = false;
    };
    Seen checking;
    Seen atMessage;
    // networkPresent is called while the check runs, so it also serves as a probe of the bar and
    // cursor at that moment.
    MainForm->UpdateCheck.networkPresent = [&] {
        checking = {MainForm->pnButtons->isEnabled(), waitCursorShown()};
        return true;
    };
    // Replaces the timing hook from init. The value click() returns is not used here.
    watched->onMessage = [&] { atMessage = {MainForm->pnButtons->isEnabled(), waitCursorShown()}; };
    script->answerMessage(mbClose);
    click();
    QCOMPARE(script->messages().size(), 1);
    QVERIFY(!checking.barEnabled);
    QVERIFY(checking.waitCursor);
    // The cursor comes back before the message; the bar after it.
    QVERIFY(!atMessage.barEnabled);
    QVERIFY(!atMessage.waitCursor);
    QVERIFY(MainForm->pnButtons->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Each button kept its own state under the bar.
    QVERIFY(MainForm->btnOperational->isEnabled());
    QVERIFY(!MainForm->btnServiceMode->isEnabled());
    QVERIFY(MainForm->btnCheckUpdates->isEnabled());

    // The same on the paths that end early.
    for (const bool network : {false, true}) {
        MainForm->UpdateCheck.networkPresent = [network] { return network; };
        MainForm->UpdateCheck.ping = [](const QString&) { return false; };
        script->answerMessage(mbOK);
        click();
        QVERIFY(MainForm->pnButtons->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
    MainForm->UpdateCheck.networkPresent = [] { return true; };
    MainForm->UpdateCheck.ping = [](const QString&) { return true; };
    // Port 9 has no listener, so this last run ends in the failure message.
    MainForm->UpdateCheck.port = 9;
    script->answerMessage(mbOK);
    click();
    QCOMPARE(script->messages().last(), kFailed);
    QVERIFY(MainForm->pnButtons->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestUpdateCheck::keepAliveServerAnsweredAtEndMarker() {
    stub->setMode(HttpStub::Mode::AnswerInPieces);
    const QByteArray whole = page("2.3");
    const qsizetype marker = whole.indexOf("<!-- KELB-END -->");
    // The second piece starts exactly at the end marker, so its write is the moment the release
    // data becomes complete.
    stub->setPieces({whole.left(marker), whole.mid(marker)}, 200);
    QVERIFY(stub->start());
    MainForm->UpdateCheck.port = stub->port();
    script->answerMessage(mbClose);
    const qint64 ms = click();
    // lastWriteNs and messageNs are read from the same monotonic clock, so their difference is the
    // delay after the last piece.
    const qint64 afterMarkerMs = (messageNs - stub->lastWriteNs()) / 1000000;
    qInfo("keep-alive server: message %lld ms after the end marker went out, %lld ms after the "
          "click",
          afterMarkerMs, ms);
    QVERIFY(script->messages().constFirst().startsWith(QStringLiteral("There is a new version")));
    // Reading on for the server to close would end only at the fetch's 10 s
    // limit; the bound leaves room for a busy machine.
    QVERIFY2(afterMarkerMs >= 0 && afterMarkerMs < 1000,
             qPrintable(QString::number(afterMarkerMs)));
}

void TestUpdateCheck::strayEndMarkerBeforeStart() {
    // The page comes in two pieces; the first ends in an end marker that no
    // start marker went before.
    stub->setMode(HttpStub::Mode::AnswerInPieces);
    QByteArray body = page("2.3");
    // Strips the headers from the body, so they are sent only once, in the first piece.
    body.remove(0, kHeaders.size());
    // The first piece ends in an end marker that no start marker precedes. The check must read on
    // past it to the real data.
    stub->setPieces({kHeaders + "<!-- KELB-END -->\r\n", body}, 200);
    QVERIFY(stub->start());
    MainForm->UpdateCheck.port = stub->port();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    script->answerMessage(mbYes);
    const qint64 ms = click();
    const QString point = QLocale::system().decimalPoint();
    QCOMPARE(script->messages(),
             QStringList{"There is a new version 2" + point +
                         "3\r\nRelease Date 2025-03-01\r\nURL https://example.invalid/v23"
                         "\r\n\r\nCopy URL to clipboard ?"});
    QCOMPARE(script->calls().constFirst().type, MsgType::Confirmation);
    // Yes was queued, so the offer's URL must have reached the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.invalid/v23"));
    QVERIFY2(ms >= 0 && ms < 2000, qPrintable(QString::number(ms)));
    // The bar is enabled again after a successful check too.
    QVERIFY(MainForm->pnButtons->isEnabled());
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
