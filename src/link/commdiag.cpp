/*
 * Keeps a capped, read-only log of text lines in a non-wrapping text box, with a pop-up menu to
 * freeze, filter, clear, copy and close it and to raise query flags. AddToLog is the only way in:
 * it drops the text if the log is frozen or the text is a track-status message, trims the oldest
 * line, then hands each line to addLine. Lines counts entries itself, because the text box always
 * holds at least one block. Scroll-bar signals keep followNewest_ in step, so the view stays at
 * the bottom until the user scrolls up. FormShow and the query items read the global ComPortForm,
 * which must already exist.
 */
#include "link/commdiag.h"

#include "link/commands.h"
#include "link/commport.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

// Global handle to the log window; it starts null.
TCommDiagForm* CommDiagForm = nullptr;

namespace {

// The check runs before adding and removes one line per call. With one line per call the log
// settles at 201 lines: at 201, one goes and one comes.
constexpr int kLineLimit = 200;

// The menu owns the returned action. The object name lets the action be found by name.
QAction* item(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QLatin1String(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// Compares the advance of each character from '!' to '~' with the space's advance. Equality is
// exact, so any difference fails, for example an 'i' narrower than a space.
bool ColumnsLineUp(const QFont& Font) {
    const QFontMetricsF metrics(Font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = '!'; c <= '~'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) != width)
            return false;
    }
    return true;
}

// Only the pixel size carries over to the fallback font; Wanted's family, weight and hints are
// dropped.
QFont LogFont(const QFont& Wanted) {
    if (ColumnsLineUp(Wanted))
        return Wanted;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(Wanted.pixelSize());
    return fixed;
}

// BuildControls creates every widget and connection, and FormCreate then sets the window flags
// before the dialog is ever shown.
TCommDiagForm::TCommDiagForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CommDiagForm"));
    BuildControls();
    FormCreate();
}

void TCommDiagForm::BuildControls() {
    setWindowTitle(QStringLiteral("Zorvel Communications"));
    resize(222, 316);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    memDiag = new QPlainTextEdit(this);
    memDiag->setObjectName(QStringLiteral("memDiag"));
    memDiag->setReadOnly(true);
    memDiag->setLineWrapMode(QPlainTextEdit::NoWrap);
    memDiag->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memDiag->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A log has nothing to undo; an undo record per line would only pile up.
    memDiag->setUndoRedoEnabled(false);
    // Courier New at 12 px with a typewriter hint; LogFont swaps it out when its glyph widths
    // differ.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    memDiag->setFont(LogFont(font));
    memDiag->setPlainText(QStringLiteral("Zorvel DIAGNOSTICS"));
    // The banner fills the document's one block, so the counter starts at 1 to match.
    Lines = 1;
    layout->addWidget(memDiag);

    pumuCommDiag = new QMenu(this);
    pumuCommDiag->setObjectName(QStringLiteral("pumuCommDiag"));
    pumoClear = item(pumuCommDiag, "pumoClear", "Clear");
    pumoCopy = item(pumuCommDiag, "pumoCopy", "Copy");
    pumoClose = item(pumuCommDiag, "pumoClose", "Close");
    pumoFreeze = item(pumuCommDiag, "pumoFreeze", "Freeze");
    pumoFreeze->setCheckable(true);
    pumoRxOnly = item(pumuCommDiag, "pumoRxOnly", "Show Receive From Controller Only");
    pumoRxOnly->setCheckable(true);
    pumoIgnoreTSMessages =
        item(pumuCommDiag, "pumoIgnoreTSMessages", "Ignore Track Status Messages");
    pumoIgnoreTSMessages->setCheckable(true);
    pumoIgnoreTSMessages->setChecked(true);
    pumoSendLPBQuery = item(pumuCommDiag, "pumoSendLPBQuery", "Send LPB Query");
    pumoSendCSTQuery = item(pumuCommDiag, "pumoSendCSTQuery", "Send CST Query");
    pumoSendADCQuery = item(pumuCommDiag, "pumoSendADCQuery", "Send ADC Query");
    pumoSendAmpQuery = item(pumuCommDiag, "pumoSendAmpQuery", "Send Amp Query");

    // rangeChanged fires when lines are added or removed or the viewport resizes. valueChanged
    // keeps followNewest_ true only while the bar sits at its maximum.
    QScrollBar* bar = memDiag->verticalScrollBar();
    // Lines added, or the log resized, while the newest line is in sight keep
    // it in sight.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int) {
        if (followNewest_)
            scrollToNewest();
    });
    // Every scroll updates the flag, including the one scrollToNewest makes, and that one leaves
    // it true.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followNewest_ = value >= bar->maximum(); });

    // The text box's own menu is replaced by pumuCommDiag, placed at the click point mapped from
    // viewport to screen coordinates.
    memDiag->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memDiag, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { pumuCommDiag->popup(memDiag->viewport()->mapToGlobal(at)); });
    connect(pumoClear, &QAction::triggered, this, &TCommDiagForm::pumoClearClick);
    connect(pumoCopy, &QAction::triggered, this, &TCommDiagForm::pumoCopyClick);
    connect(pumoClose, &QAction::triggered, this, &TCommDiagForm::pumoCloseClick);
    // Freeze is toggled by its handler, so the menu's own toggle is taken back first.
    connect(pumoFreeze, &QAction::triggered, this, [this](bool checked) {
        pumoFreeze->setChecked(!checked);
        pumoFreezeClick();
    });
    connect(pumoSendLPBQuery, &QAction::triggered, this, &TCommDiagForm::pumoSendLPBQueryClick);
    connect(pumoSendCSTQuery, &QAction::triggered, this, &TCommDiagForm::pumoSendCSTQueryClick);
    connect(pumoSendADCQuery, &QAction::triggered, this, &TCommDiagForm::pumoSendADCQueryClick);
    connect(pumoSendAmpQuery, &QAction::triggered, this, &TCommDiagForm::pumoSendAmpQueryClick);
}

void TCommDiagForm::keyPressEvent(QKeyEvent* event) {
    // Accepting and returning keeps QDialog's handler, which would reject and hide the dialog,
    // from seeing the key.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCommDiagForm::FormCreate() {
    KeepAllLines = false;
    // Makes it a tool window that stays on top, with a title, system menu and close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
}

void TCommDiagForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program asks for refresh the menu and jump to the bottom.
    if (!event->spontaneous()) {
        FormShow();
        // A log opens at its newest line, wherever it was left.
        followNewest_ = true;
        scrollToNewest();
    }
}

void TCommDiagForm::scrollToNewest() {
    QScrollBar* bar = memDiag->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// ADC query shows only with an ADC; the LPB, CST and Amp queries show only in debug mode.
void TCommDiagForm::FormShow() {
    pumoSendADCQuery->setVisible(ComPortForm->HasADC);
    pumoSendLPBQuery->setVisible(ComPortForm->DebugMode);
    pumoSendCSTQuery->setVisible(ComPortForm->DebugMode);
    pumoSendAmpQuery->setVisible(ComPortForm->DebugMode);
}

void TCommDiagForm::AddToLog(const QByteArray& text, bool split) {
    if (pumoFreeze->isChecked())
        return;
    // Applies to sent and received text alike: anything containing "?TS" or "TS:" anywhere is
    // dropped whole.
    if (pumoIgnoreTSMessages->isChecked() && (text.contains("?TS") || text.contains("TS:")))
        return;
    bool removed = false;
    // A split text of several lines can carry the count well past the limit, because only one line
    // goes per call.
    if (!KeepAllLines && Lines > kLineLimit) {
        removeFirstLine();
        removed = true;
    }
    try {
        if (split) {
            qsizetype from = 0;
            // Trace for "ab\n\ncd": "ab" is added, the empty piece between the two LFs is skipped
            // (lf equals from), then "cd" is trimmed and added. Only the trailing piece is
            // trimmed, and a CR before an LF becomes a blank in addLine.
            for (qsizetype lf = text.indexOf('\n'); lf >= 0; lf = text.indexOf('\n', from)) {
                if (lf > from)
                    addLine(text.mid(from, lf - from));
                from = lf + 1;
            }
            // Text ending in LF leaves from equal to the size and adds nothing more.
            if (from < text.size())
                addLine(TrimBlanks(text.mid(from)));
        } else {
            addLine(TrimBlanks(text));
        }
    } catch (...) {
        // The log is only a trace: when it cannot take a line it starts afresh,
        // and the link carries on.
        pumoClearClick();
    }
    // A user reading further up keeps the same lines in sight while the
    // oldest line goes.
    if (removed && !followNewest_) {
        // The vertical bar of a non-wrapping QPlainTextEdit moves by whole lines, so one step back
        // makes up for one removed block.
        QScrollBar* bar = memDiag->verticalScrollBar();
        bar->setValue(bar->value() - 1);
    }
}

void TCommDiagForm::addLine(const QByteArray& line) {
    QTextDocument* document = memDiag->document();
    // A CR or LF would start a new line in the text box: one entry, one line.
    QString text = QString::fromLatin1(line);
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    // After Clear the document has one empty block; the text fills it, and blockCount gives 1.
    if (Lines == 0) {
        // The empty log's one block takes the first line.
        QTextCursor(document).insertText(text);
        Lines = document->blockCount();
        return;
    }
    // Lines grows by the change in block count, which is 1 because CR and LF were replaced.
    const int before = document->blockCount();
    if (document->isEmpty()) {
        // The log's one line is empty; appending would fill that line instead.
        QTextCursor cursor(document);
        cursor.insertBlock();
        cursor.insertText(text);
    } else {
        memDiag->appendPlainText(text);
    }
    Lines += document->blockCount() - before;
}

void TCommDiagForm::removeFirstLine() {
    // One edit at the start of the document; rebuilding the text would cost
    // as much as the whole log.
    QTextCursor cursor(memDiag->document()->firstBlock());
    // The selection runs through the separator into the next block. A lone block has no next one,
    // so only its text goes and one empty block stays.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Lines goes down even in the lone-block case, so 1 becomes 0 and agrees with an empty log.
    --Lines;
}

void TCommDiagForm::pumoClearClick() {
    memDiag->clear();
    // Zero tells addLine that the empty block left by clear is free to take the next line.
    Lines = 0;
}

void TCommDiagForm::pumoCopyClick() {
    // Copies the whole log, then drops the selection so the view is not left highlighted.
    memDiag->selectAll();
    memDiag->copy();
    QTextCursor cursor = memDiag->textCursor();
    cursor.clearSelection();
    memDiag->setTextCursor(cursor);
}

void TCommDiagForm::pumoCloseClick() {
    close();
}

void TCommDiagForm::pumoFreezeClick() {
    // The triggered handler has already undone the menu's own toggle, so this flip is the only
    // change; a direct call flips it too.
    pumoFreeze->setChecked(!pumoFreeze->isChecked());
}

void TCommDiagForm::pumoSendLPBQueryClick() {
    // Nothing is sent here; the pending flag is set only when RefuseAction returns false.
    if (!ComPortForm->RefuseAction())
        ComPortForm->QueryLPBPending = true;
}

void TCommDiagForm::pumoSendCSTQueryClick() {
    if (!ComPortForm->RefuseAction())
        ComPortForm->QueryCSTPending = true;
}

void TCommDiagForm::pumoSendADCQueryClick() {
    if (!ComPortForm->RefuseAction())
        ComPortForm->QueryADCPending = true;
}

void TCommDiagForm::pumoSendAmpQueryClick() {
    if (!ComPortForm->RefuseAction())
        ComPortForm->QueryAMPPending = true;
}
