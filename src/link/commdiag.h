#pragma once

#include <QByteArray>
#include <QDialog>
#include <QFont>

class QAction;
class QMenu;
class QPlainTextEdit;

// The communications log: every command text sent and every reply line read,
// with a pop-up menu that freezes, filters, clears and copies the log and asks
// the link for one-shot diagnostic queries.
class TCommDiagForm : public QDialog {
    Q_OBJECT
public:
    explicit TCommDiagForm(QWidget* parent = nullptr);

    // Sent text is split at its LFs; a received line is added whole. Never raises.
    void AddToLog(const QByteArray& text, bool split);
    // Lines the log holds; an empty log holds none.
    int LineCount() const { return Lines; }

    void FormShow();
    void pumoClearClick();
    void pumoCopyClick();
    void pumoCloseClick();
    void pumoFreezeClick();
    void pumoSendLPBQueryClick();
    void pumoSendCSTQueryClick();
    void pumoSendADCQueryClick();
    void pumoSendAmpQueryClick();

    // Suspends the 200-line limit while the link test runs.
    bool KeepAllLines = false;

    QPlainTextEdit* memDiag = nullptr;
    QMenu* pumuCommDiag = nullptr;
    QAction* pumoClear = nullptr;
    QAction* pumoCopy = nullptr;
    QAction* pumoClose = nullptr;
    QAction* pumoFreeze = nullptr;
    QAction* pumoRxOnly = nullptr;
    QAction* pumoIgnoreTSMessages = nullptr;
    QAction* pumoSendLPBQuery = nullptr;
    QAction* pumoSendCSTQuery = nullptr;
    QAction* pumoSendADCQuery = nullptr;
    QAction* pumoSendAmpQuery = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // The log closes by its menu or its close box, not by Escape.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void addLine(const QByteArray& line);
    void removeFirstLine();
    void scrollToNewest();

    // QPlainTextEdit always holds one block, so the log counts its own lines.
    int Lines = 0;
    // The view keeps the newest line in sight until the user scrolls up to
    // read, and again once the user is back at the bottom.
    bool followNewest_ = true;
};

// True when every printable ASCII character takes the same width in the font,
// so that the log's columns line up.
bool ColumnsLineUp(const QFont& Font);
// The log's font: Wanted when its columns line up, else the system's
// fixed-width font at Wanted's pixel size. A font named "Courier New" may
// resolve to one that is not monospaced.
QFont LogFont(const QFont& Wanted);

extern TCommDiagForm* CommDiagForm;
