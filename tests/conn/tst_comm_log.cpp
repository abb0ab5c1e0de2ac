// The communications log window: how text becomes lines, the 200-line rule,
// the pop-up menu's items and their effects, and the traffic the link hands
// it, with the program's windows created as at start-up.
#include "app/windows.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "support/dialog_script.h"
#include "support/fd_pair.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

// Each test starts from the program's windows as created at start-up: the log holds only its
// heading line and the menu items are in their design states. A DialogScript records every dialog,
// and cleanup fails the test if any dialog appeared that the test did not expect.
class TestCommLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void window();
    void logFontLinesUpColumns_data();
    void logFontLinesUpColumns();
    void menuItems();
    void textBecomesLines_data();
    void textBecomesLines();
    void trackStatusIgnored_data();
    void trackStatusIgnored();
    void lineRule_data();
    void lineRule();
    void severalLinesGrowTheLog();
    void freeze();
    void freezeTogglesFromMenuAndHandler();
    void receiveOnly();
    void clear();
    void copy();
    void closeAndReopenKeepContent();
    void opensAtNewestLine_data();
    void opensAtNewestLine();
    void newestKeptInSightAtBottom();
    void scrolledUpStaysPut_data();
    void scrolledUpStaysPut();
    void queryItemsShown_data();
    void queryItemsShown();
    void queryItemSetsFlagOnly();
    void menuPopsUpOnRightClick();

private:
    QStringList lines() const;
    static void addLines(int from, int to);
    static void showLog();
    void attachLink();

    DialogScript* script = nullptr;
    FdPair pair;
};

void TestCommLog::init() {
    script = new DialogScript;
    CreateAllWindows();
}

// The windows are destroyed before the test's end of the socket pair is closed. The script's
// unexpected list is copied before the script is deleted, and the check comes last: a failing
// QVERIFY2 returns at once, and placed earlier it would leak the script.
void TestCommLog::cleanup() {
    DestroyAllWindows();
    pair.closeB();
    const QStringList unexpected = script->unexpected();
    delete script;
    script = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// The log's lines as it counts them: an empty log has none.
QStringList TestCommLog::lines() const {
    QStringList out;
    // A QTextDocument always has at least one block, so after Clear the loop below would still
    // yield one empty string; LineCount() decides whether the log has any lines.
    if (CommDiagForm->LineCount() == 0)
        return out;
    for (QTextBlock b = CommDiagForm->memDiag->document()->firstBlock(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// Received lines "L" + from .. "L" + to.
void TestCommLog::addLines(int from, int to) {
    // Each call passes false (a received reply with no splitting), so each call adds exactly one
    // line; addLines(1, 40) adds L1 to L40.
    for (int i = from; i <= to; ++i)
        CommDiagForm->AddToLog("L" + QByteArray::number(i), false);
}

void TestCommLog::showLog() {
    CommDiagForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm));
}

namespace {

QScrollBar* logBar() {
    return CommDiagForm->memDiag->verticalScrollBar();
}

// The line at the top of the log's view.
QString topLineShown() {
    // A point just inside the viewport's top-left corner, so the block under it is the topmost
    // line in view.
    return CommDiagForm->memDiag->cursorForPosition(QPoint(2, 2)).block().text();
}

// The last line of the log lies wholly inside the view.
bool newestLineShown() {
    QPlainTextEdit* memo = CommDiagForm->memDiag;
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    // The cursor rectangle at the document's end must lie wholly inside the viewport; a last line
    // that is only partly in view counts as not shown.
    return memo->viewport()->rect().contains(memo->cursorRect(end));
}

// Every printable ASCII character, ten times over, is as wide as ten blanks.
bool columnsLineUp(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal blanks = metrics.horizontalAdvance(QString(10, u' '));
    for (char16_t c = u'!'; c <= u'~'; ++c) {
        if (metrics.horizontalAdvance(QString(10, QChar(c))) != blanks)
            return false;
    }
    return true;
}

// The font is taken by value, so only the returned copy gets the 12-pixel size and the bold
// setting.
QFont at12Pixels(QFont font, bool bold = false) {
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

} // namespace

// MakeSeqPacketPair gives a sequenced-packet pair, so each ReadOnce on pair.b returns what one
// write put in. pair.b stays with the test as the controller's end and is closed in cleanup.
void TestCommLog::attachLink() {
    QVERIFY(MakeSeqPacketPair(pair));
    ComPortForm->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    ComPortForm->UseTCP = true;
}

// Design values of the log window as created: hidden, not kept on all lines, read-only, no
// wrapping, and holding only its heading line, which counts as one line.
void TestCommLog::window() {
    QCOMPARE(CommDiagForm->windowTitle(), QStringLiteral("Zorvel Communications"));
    QCOMPARE(CommDiagForm->size(), QSize(222, 316));
    QVERIFY(CommDiagForm->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(CommDiagForm->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(CommDiagForm->minimumSize() != CommDiagForm->maximumSize()); // sizeable
    QVERIFY(!CommDiagForm->isVisible());
    QVERIFY(!CommDiagForm->KeepAllLines);

    QPlainTextEdit* memo = CommDiagForm->memDiag;
    QCOMPARE(memo->objectName(), QStringLiteral("memDiag"));
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->font().pixelSize(), 12);
    // On failure the message names the font family that was actually chosen.
    QVERIFY2(columnsLineUp(memo->font()), qPrintable(QFontInfo(memo->font()).family()));
    QCOMPARE(lines(), QStringList{"Zorvel DIAGNOSTICS"});
    QCOMPARE(CommDiagForm->LineCount(), 1);
}

// A font whose columns line up is kept; any other gives way to the system's
// fixed-width font, at the same pixel size.
void TestCommLog::logFontLinesUpColumns_data() {
    // kept is true when LogFont must return the wanted font unchanged, and false when it must
    // replace it.
    QTest::addColumn<QFont>("wanted");
    QTest::addColumn<bool>("kept");
    // Bold, so that the system's fixed-width font in its place would show.
    QTest::newRow("fixed width") << at12Pixels(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                                               true)
                                 << true;
    // The general proportional font fails columnsLineUp, so LogFont must swap it for a font whose
    // columns line up.
    QTest::newRow("proportional") << at12Pixels(
                                         QFontDatabase::systemFont(QFontDatabase::GeneralFont))
                                  << false;
}

// Whichever font LogFont returns must line up columns and must keep 12 pixels. Comparing font ==
// wanted shows whether it was kept; for the bold row, a replacement would not be bold.
void TestCommLog::logFontLinesUpColumns() {
    QFETCH(QFont, wanted);
    QFETCH(bool, kept);
    QCOMPARE(columnsLineUp(wanted), kept);
    const QFont font = LogFont(wanted);
    QCOMPARE(font == wanted, kept);
    QCOMPARE(font.pixelSize(), 12);
    QVERIFY2(columnsLineUp(font), qPrintable(QFontInfo(font).family()));
}

// The menu's actions are compared by index, so both their order and their captions matter.
// findChild checks that each named member of the form is the same action that the menu holds.
void TestCommLog::menuItems() {
    const QList<QAction*> items = CommDiagForm->pumuCommDiag->actions();
    const QStringList names{"pumoClear",        "pumoCopy",         "pumoClose",
                            "pumoFreeze",       "pumoRxOnly",       "pumoIgnoreTSMessages",
                            "pumoSendLPBQuery", "pumoSendCSTQuery", "pumoSendADCQuery",
                            "pumoSendAmpQuery"};
    const QStringList captions{"Clear",
                               "Copy",
                               "Close",
                               "Freeze",
                               "Show Receive From Controller Only",
                               "Ignore Track Status Messages",
                               "Send LPB Query",
                               "Send CST Query",
                               "Send ADC Query",
                               "Send Amp Query"};
    QCOMPARE(items.size(), names.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->objectName(), names[i]);
        QCOMPARE(items[i]->text(), captions[i]);
        QCOMPARE(CommDiagForm->findChild<QAction*>(names[i]), items[i]);
    }
    // Freeze and receive-only start unchecked, and ignoring track status starts checked, so track
    // status traffic is kept out of the log by default.
    QVERIFY(CommDiagForm->pumoFreeze->isCheckable() && !CommDiagForm->pumoFreeze->isChecked());
    QVERIFY(CommDiagForm->pumoRxOnly->isCheckable() && !CommDiagForm->pumoRxOnly->isChecked());
    QVERIFY(CommDiagForm->pumoIgnoreTSMessages->isCheckable() &&
            CommDiagForm->pumoIgnoreTSMessages->isChecked());
}

// When split is true the text is sent traffic: it is cut at each LF, empty pieces are dropped,
// pieces that end in LF are kept as they are, and only the last piece is trimmed, so "M0\n  "
// gives "M0" and "". When split is false the text is one reply: its ends are trimmed of blanks and
// control characters, each CR inside it becomes a blank, and bytes are read as Latin-1.
void TestCommLog::textBecomesLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("two commands") << QByteArray("PA0\nPB0\n") << true << QStringList{"PA0", "PB0"};
    QTest::newRow("line then bare") << QByteArray("E3\nQ") << true << QStringList{"E3", "Q"};
    QTest::newRow("bare") << QByteArray("!") << true << QStringList{"!"};
    QTest::newRow("empty pieces") << QByteArray("\nM0\n\n\nM0\n") << true
                                  << QStringList{"M0", "M0"};
    QTest::newRow("only LF") << QByteArray("\n") << true << QStringList{};
    QTest::newRow("pieces kept as they are")
        << QByteArray(" AR=3 \nx") << true << QStringList{" AR=3 ", "x"};
    QTest::newRow("rest trimmed") << QByteArray("M0\n\t Z \r") << true << QStringList{"M0", "Z"};
    QTest::newRow("rest of blanks") << QByteArray("M0\n  ") << true << QStringList{"M0", ""};
    QTest::newRow("reply with CR") << QByteArray("OK\r") << false << QStringList{"OK"};
    QTest::newRow("empty reply") << QByteArray() << false << QStringList{""};
    QTest::newRow("reply of control characters")
        << QByteArray("\x01\x02 CST:1 \x1f") << false << QStringList{"CST:1"};
    QTest::newRow("CR inside a reply is a blank")
        << QByteArray("CV1=3\rCV2=4\r") << false << QStringList{"CV1=3 CV2=4"};
    QTest::newRow("CR inside a sent piece is a blank")
        << QByteArray("A\rB\nC\rD") << true << QStringList{"A B", "C D"};
    QTest::newRow("unsplit text is one line")
        << QByteArray("E3\nQ") << false << QStringList{"E3 Q"};
    QTest::newRow("high bytes as single characters")
        << QByteArray("\xe9\xff") << false << QStringList{QString::fromLatin1("\xe9\xff")};
}

// blockCount is checked as well as LineCount, so the document and the count must stay in step.
void TestCommLog::textBecomesLines() {
    QFETCH(QByteArray, text);
    QFETCH(bool, split);
    QFETCH(QStringList, added);
    CommDiagForm->AddToLog(text, split);
    QCOMPARE(lines(), QStringList{"Zorvel DIAGNOSTICS"} + added);
    QCOMPARE(CommDiagForm->LineCount(), 1 + added.size());
    QCOMPARE(CommDiagForm->memDiag->document()->blockCount(), 1 + added.size());
}

// While the Ignore item is checked, each of these texts adds nothing, even the E3 and Q around the
// poll in one row. Once the item is unchecked, the same text is logged.
void TestCommLog::trackStatusIgnored_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("split");
    QTest::newRow("poll") << QByteArray("?TS\n") << true;
    QTest::newRow("poll among commands") << QByteArray("E3\n?TS\nQ") << true;
    QTest::newRow("reply") << QByteArray("TS:AB 250") << false;
    QTest::newRow("TS: inside a line") << QByteArray("!bad TS:") << false;
}

void TestCommLog::trackStatusIgnored() {
    QFETCH(QByteArray, text);
    QFETCH(bool, split);
    CommDiagForm->AddToLog(text, split);
    QCOMPARE(CommDiagForm->LineCount(), 1);
    CommDiagForm->pumoIgnoreTSMessages->trigger();
    QVERIFY(!CommDiagForm->pumoIgnoreTSMessages->isChecked());
    CommDiagForm->AddToLog(text, split);
    QVERIFY(CommDiagForm->LineCount() > 1);
    QVERIFY(lines().join(u'\n').contains(QLatin1String("TS")));
}

// 300 one-line calls plus the heading make 301 lines. The 200-line rule keeps 201 of them: it
// drops the heading and L1 to L99, so the first line is L100. KeepAllLines keeps all 301.
void TestCommLog::lineRule_data() {
    QTest::addColumn<bool>("keepAll");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::newRow("200-line rule") << false << 201 << "L100";
    QTest::newRow("KeepAllLines") << true << 301 << "Zorvel DIAGNOSTICS";
}

void TestCommLog::lineRule() {
    QFETCH(bool, keepAll);
    QFETCH(int, count);
    QFETCH(QString, first);
    // Even calls are split as sent text and odd calls are not. Neither kind has an LF, so each
    // call adds one line "Li".
    CommDiagForm->KeepAllLines = keepAll;
    for (int i = 1; i <= 300; ++i)
        CommDiagForm->AddToLog("L" + QByteArray::number(i), i % 2 == 0);
    const QStringList log = lines();
    QCOMPARE(CommDiagForm->LineCount(), count);
    QCOMPARE(log.size(), count);
    QCOMPARE(log.first(), first);
    QCOMPARE(log.last(), QStringLiteral("L300"));
    QCOMPARE(CommDiagForm->memDiag->document()->blockCount(), count);
}

// After 250 lines plus the heading, 201 remain, L50 to L250. The call with three lines adds A, B
// and C but removes only L50, leaving 203 lines that start at L51. The next call adds one line and
// removes one, so the count stays at 203.
void TestCommLog::severalLinesGrowTheLog() {
    for (int i = 1; i <= 250; ++i)
        CommDiagForm->AddToLog("L" + QByteArray::number(i), false);
    QCOMPARE(CommDiagForm->LineCount(), 201);
    // One line goes per call, whatever comes in.
    CommDiagForm->AddToLog("A\nB\nC\n", true);
    QCOMPARE(CommDiagForm->LineCount(), 203);
    QCOMPARE(lines().first(), QStringLiteral("L51"));
    CommDiagForm->AddToLog("D", false);
    QCOMPARE(CommDiagForm->LineCount(), 203);
    QCOMPARE(lines().first(), QStringLiteral("L52"));
}

// 205 calls leave 201 lines. While frozen, sent and received text is dropped and the oldest lines
// are not trimmed either.
void TestCommLog::freeze() {
    for (int i = 1; i <= 205; ++i)
        CommDiagForm->AddToLog("L" + QByteArray::number(i), false);
    const QStringList before = lines();
    QCOMPARE(before.size(), 201);
    CommDiagForm->pumoFreezeClick();
    QVERIFY(CommDiagForm->pumoFreeze->isChecked());
    CommDiagForm->AddToLog("sent\n", true);
    CommDiagForm->AddToLog("received", false);
    QCOMPARE(lines(), before); // nothing added, no old line removed
    CommDiagForm->pumoFreezeClick();
    QVERIFY(!CommDiagForm->pumoFreeze->isChecked());
    CommDiagForm->AddToLog("received", false);
    QCOMPARE(lines().last(), QStringLiteral("received"));
}

// trigger() and pumoFreezeClick both toggle the same checked state: after the handler turns it on,
// one trigger turns it off again.
void TestCommLog::freezeTogglesFromMenuAndHandler() {
    CommDiagForm->pumoFreeze->trigger();
    QVERIFY(CommDiagForm->pumoFreeze->isChecked());
    CommDiagForm->pumoFreeze->trigger();
    QVERIFY(!CommDiagForm->pumoFreeze->isChecked());
    CommDiagForm->pumoFreezeClick();
    CommDiagForm->pumoFreeze->trigger();
    QVERIFY(!CommDiagForm->pumoFreeze->isChecked());
}

// With receive-only on, sent text still reaches the socket but is not logged, while the reply is
// logged. ReadLine returns the reply without its LF. Turning the item off makes sent text appear
// again.
void TestCommLog::receiveOnly() {
    attachLink();
    CommDiagForm->pumoRxOnly->trigger();
    QVERIFY(CommDiagForm->pumoRxOnly->isChecked());
    ComPortForm->Send("PA1\n");
    QCOMPARE(ReadOnce(pair.b), QByteArray("PA1\n")); // still sent
    QVERIFY(WriteAll(pair.b, "OK\n"));
    QCOMPARE(ComPortForm->ReadLine(), QByteArray("OK"));
    QCOMPARE(lines(), (QStringList{"Zorvel DIAGNOSTICS", "OK"}));

    CommDiagForm->pumoRxOnly->trigger();
    ComPortForm->Send("PA0\n");
    QCOMPARE(lines().last(), QStringLiteral("PA0"));
}

// Clear leaves no lines and no text, so the next line added becomes the first line even when it is
// empty: "" followed by M1 gives two lines.
void TestCommLog::clear() {
    CommDiagForm->AddToLog("M0\n", true);
    CommDiagForm->pumoClear->trigger();
    QCOMPARE(CommDiagForm->LineCount(), 0);
    QVERIFY(CommDiagForm->memDiag->toPlainText().isEmpty());
    // An empty log's first line is its only line.
    CommDiagForm->AddToLog("", false);
    QCOMPARE(CommDiagForm->LineCount(), 1);
    CommDiagForm->AddToLog("M1\n", true);
    QCOMPARE(lines(), (QStringList{"", "M1"}));
}

// The clipboard is seeded with "old" so a copy that set nothing would fail. The copied text joins
// the lines with LF and has no trailing LF. The TS reply is missing because ignoring track status
// is on by default. Copying leaves no selection and does not change the line count.
void TestCommLog::copy() {
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    CommDiagForm->AddToLog("PA0\nPB0\n", true);
    CommDiagForm->AddToLog("TS:A- 0", false); // ignored
    CommDiagForm->AddToLog("Zorvel X -PI06-", false);
    CommDiagForm->pumoCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Zorvel DIAGNOSTICS\nPA0\nPB0\nZorvel X -PI06-"));
    QVERIFY(!CommDiagForm->memDiag->textCursor().hasSelection());
    QCOMPARE(CommDiagForm->LineCount(), 4);
}

// Close only hides the window: the lines and the checked states of the three items all survive
// until it is shown again.
void TestCommLog::closeAndReopenKeepContent() {
    CommDiagForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm));
    CommDiagForm->AddToLog("M2\n", true);
    CommDiagForm->pumoRxOnly->trigger();
    CommDiagForm->pumoIgnoreTSMessages->trigger();
    CommDiagForm->pumoFreezeClick();
    CommDiagForm->pumoClose->trigger();
    QVERIFY(!CommDiagForm->isVisible());
    CommDiagForm->show();
    QVERIFY(CommDiagForm->isVisible());
    QCOMPARE(lines(), (QStringList{"Zorvel DIAGNOSTICS", "M2"}));
    QVERIFY(CommDiagForm->pumoRxOnly->isChecked());
    QVERIFY(!CommDiagForm->pumoIgnoreTSMessages->isChecked());
    QVERIFY(CommDiagForm->pumoFreeze->isChecked());
    CommDiagForm->close();
}

void TestCommLog::opensAtNewestLine_data() {
    QTest::addColumn<int>("traffic");
    QTest::newRow("some traffic") << 40;
    QTest::newRow("past the 200-line limit") << 300;
}

// 40 lines already need a scroll bar in the window's design height, so maximum > 0. The top line
// in view not being the first line shows that the view really is scrolled down.
void TestCommLog::opensAtNewestLine() {
    QFETCH(int, traffic);
    addLines(1, traffic);
    showLog();
    QVERIFY(logBar()->maximum() > 0);
    QCOMPARE(logBar()->value(), logBar()->maximum());
    QVERIFY(newestLineShown());
    QVERIFY(topLineShown() != lines().first());

    // Left scrolled up when closed, it opens at its newest line again.
    logBar()->setValue(0);
    QVERIFY(!newestLineShown());
    CommDiagForm->close();
    CommDiagForm->AddToLog("M0\n", true);
    showLog();
    QCOMPARE(lines().last(), QStringLiteral("M0"));
    QCOMPARE(logBar()->value(), logBar()->maximum());
    QVERIFY(newestLineShown());
    CommDiagForm->close();
}

// Every tenth call sends a two-line text, "E<i>" and "Q"; the others add one received line. The
// newest line is checked after each call, past the 200-line limit, where the oldest lines are
// removed as new ones arrive.
void TestCommLog::newestKeptInSightAtBottom() {
    showLog();
    // Received lines and sent texts of several lines, on past the limit.
    for (int i = 1; i <= 259; ++i) {
        if (i % 10 == 0)
            CommDiagForm->AddToLog("E" + QByteArray::number(i) + "\nQ", true);
        else
            CommDiagForm->AddToLog("L" + QByteArray::number(i), false);
        QVERIFY2(newestLineShown(), qPrintable(lines().last()));
    }
    QCOMPARE(lines().last(), QStringLiteral("L259"));
    QVERIFY(logBar()->maximum() > 0);
    QCOMPARE(logBar()->value(), logBar()->maximum());
    // Made smaller, it still shows the newest line.
    const int before = logBar()->maximum();
    // A shorter window fits fewer lines, so the scroll bar's maximum grows. QTRY waits up to 2000
    // ms for the relayout before the newest line is checked.
    CommDiagForm->resize(222, 150);
    QTRY_VERIFY_WITH_TIMEOUT(logBar()->maximum() > before, 2000);
    QVERIFY(newestLineShown());
    CommDiagForm->close();
}

void TestCommLog::scrolledUpStaysPut_data() {
    QTest::addColumn<int>("traffic");
    QTest::addColumn<int>("scrolledTo");
    QTest::newRow("below the limit") << 60 << 10;
    QTest::newRow("at the limit, oldest lines going") << 300 << 50;
}

// After the view is scrolled away from the bottom, 30 new lines must not move it. In the 300-line
// row the log is at its limit, so the oldest lines are removed at the same time, and the same top
// line must still be in view.
void TestCommLog::scrolledUpStaysPut() {
    QFETCH(int, traffic);
    QFETCH(int, scrolledTo);
    addLines(1, traffic);
    showLog();
    logBar()->setValue(scrolledTo);
    const QString top = topLineShown();
    QVERIFY(top.startsWith(u'L'));
    addLines(traffic + 1, traffic + 30);
    QCOMPARE(lines().last(), QStringLiteral("L") + QString::number(traffic + 30));
    QCOMPARE(topLineShown(), top);
    QVERIFY(!newestLineShown());

    // Back at the bottom, the view follows the newest line again.
    logBar()->setValue(logBar()->maximum());
    addLines(traffic + 31, traffic + 40);
    QVERIFY(newestLineShown());
    QCOMPARE(logBar()->value(), logBar()->maximum());
    CommDiagForm->close();
}

void TestCommLog::queryItemsShown_data() {
    QTest::addColumn<bool>("hasAdc");
    QTest::addColumn<bool>("debug");
    QTest::newRow("neither") << false << false;
    QTest::newRow("analogue inputs") << true << false;
    QTest::newRow("debug") << false << true;
    QTest::newRow("both") << true << true;
}

// The ADC query item follows HasADC, and the LPB, CST and Amp items follow DebugMode. They are set
// again at each show: flipping the flags while the window is closed changes what the next show
// displays.
void TestCommLog::queryItemsShown() {
    QFETCH(bool, hasAdc);
    QFETCH(bool, debug);
    ComPortForm->HasADC = hasAdc;
    ComPortForm->DebugMode = debug;
    CommDiagForm->show();
    QCOMPARE(CommDiagForm->pumoSendADCQuery->isVisible(), hasAdc);
    QCOMPARE(CommDiagForm->pumoSendLPBQuery->isVisible(), debug);
    QCOMPARE(CommDiagForm->pumoSendCSTQuery->isVisible(), debug);
    QCOMPARE(CommDiagForm->pumoSendAmpQuery->isVisible(), debug);
    CommDiagForm->close();
    // Shown again after a controller without analogue inputs: hidden again.
    ComPortForm->HasADC = !hasAdc;
    ComPortForm->DebugMode = !debug;
    CommDiagForm->show();
    QCOMPARE(CommDiagForm->pumoSendADCQuery->isVisible(), !hasAdc);
    QCOMPARE(CommDiagForm->pumoSendAmpQuery->isVisible(), !debug);
    CommDiagForm->close();
}

// The query items only set pending flags. Nothing is logged, and a 50 ms read finds nothing
// written. The next Send writes the four queries, in the order AMP, ADC, CST, LPB, ahead of E3,
// and all of it arrives in a single read. Only E3 is logged, and the CST reply is logged when it
// is read.
void TestCommLog::queryItemSetsFlagOnly() {
    attachLink();
    ComPortForm->HasADC = true;
    CommDiagForm->pumoSendLPBQuery->trigger();
    CommDiagForm->pumoSendCSTQuery->trigger();
    CommDiagForm->pumoSendADCQuery->trigger();
    CommDiagForm->pumoSendAmpQuery->trigger();
    QVERIFY(ComPortForm->QueryLPBPending && ComPortForm->QueryCSTPending &&
            ComPortForm->QueryADCPending && ComPortForm->QueryAMPPending);
    QCOMPARE(CommDiagForm->LineCount(), 1);
    QCOMPARE(ReadOnce(pair.b, 50), QByteArray());

    ComPortForm->Send("E3\n");
    QCOMPARE(ReadOnce(pair.b), QByteArray("?AMP\n?ADC\n?CST\n?LPB\nE3\n"));
    QCOMPARE(lines(), (QStringList{"Zorvel DIAGNOSTICS", "E3"}));
    QVERIFY(WriteAll(pair.b, "CST:0:28:S:0:3:0:0:0:3200\n"));
    QCOMPARE(ComPortForm->ReadLine(), QByteArray("CST:0:28:S:0:3:0:0:0:3200"));
    QCOMPARE(lines().last(), QStringLiteral("CST:0:28:S:0:3:0:0:0:3200"));
}

// A context-menu event with the Mouse reason is sent straight to the viewport at (10, 10).
// QTRY_VERIFY polls until the pop-up menu is visible.
void TestCommLog::menuPopsUpOnRightClick() {
    CommDiagForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm));
    QWidget* viewport = CommDiagForm->memDiag->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &event);
    QTRY_VERIFY(CommDiagForm->pumuCommDiag->isVisible());
    CommDiagForm->pumuCommDiag->close();
    CommDiagForm->close();
}

QTEST_MAIN(TestCommLog)
#include "tst_comm_log.moc"
