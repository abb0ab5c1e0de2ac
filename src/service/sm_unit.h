#pragma once

#include "common/dialogs.h"

#include <QDialog>
#include <array>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPainter;
class QPushButton;
class QSpinBox;
class QTimer;
class TServiceStatusBar;
class TSpeedGrid;
class TTimer;

// The service-mode window: programs decoders on the track output chosen for
// programming. Every decoder command goes through one outgoing slot that the
// 50 ms timer empties; an operation posts its command and waits, processing
// events, until the timer has sent it and, with a time-out, until a CV result
// has been applied.
class TServiceModeForm : public QDialog {
    Q_OBJECT
public:
    explicit TServiceModeForm(QWidget* parent = nullptr);

    // The current panel shows this when a status line's current does not convert.
    static const QString TrackStatusError;

    // Command path.
    bool SelectedTrackPowered() const;
    // True when the action may start; otherwise it has shown why.
    bool CanOperate(bool IsRead);
    // Posts the command (a line as built by Cmd::) and waits until it has gone
    // out, then, when TimeoutSeconds > 0, until a CV result, a failed link or
    // the time-out, counted from the send. An empty command only locks and
    // unlocks.
    void DoCommand(const QByteArray& Command, double TimeoutSeconds);
    void ProcessReply(const QByteArray& Line);
    void TimerTimer();

    // CV operations.
    void btnCVReadClick();
    void btnCVWriteClick();
    void btnReadCV29Click();
    void btnWriteCV29Click();
    void btnReadLongAddrClick();
    void btnWriteLongAddrClick();
    void btnReadMakerClick();
    void btnGenResetClick();
    void btnSetAPOClick();
    void btnSetAPO1Click();

    // Track outputs, power, overload, decoder reset.
    void FormShow();
    bool FormCloseQuery() const;
    void FormClose();
    void cbUseTrackBClick();
    void moPowerOffClick();
    void moPowerOnClick();
    void moOverloadResetClick();
    void MenuItem2Click();
    void Status_BarClick();
    void Status_BarDrawPanel(QPainter& Painter, int Panel, const QRect& Rect);
    void MenuItem3Click();
    void MenuItem4Click();
    void MenuItem5Click();
    void MenuItem6Click();
    void MenuItem7Click();
    void MenuItem8Click();
    void MenuItem9Click();
    void MenuItem10Click();
    void MenuItem11Click();
    void MenuItem12Click();
    void MenuItem13Click();

    // Speed table.
    void btnLinearFillClick();
    void btnSaveSpeedTableClick();
    void btnLoadSpeedTableClick();
    void btnReadSpeedTableClick();
    void btnWriteSpeedTableClick();

    // Batch runs.
    void RunMultiCV(int Mode, const QString& FileName, int FirstCV, int LastCV);
    void moSaveCVsClick();
    void moSaveCVRangeClick();
    void moLoadCVsClick();

    bool Busy = false;
    QByteArray OutCommand;
    bool OutCommandWaiting = false;
    bool ReplyReceived = false;
    bool TrackAPowered = false;
    bool TrackBPowered = false;
    bool Overloaded = false;
    quint8 LastCVValue = 0;
    // The CV the last applied result was for.
    int LastCVNumber = 0;
    QString LastAPOText;

    TTimer* Timer = nullptr;
    QMenuBar* MainMenu = nullptr;
    QMenu* muFile = nullptr;
    QAction* moPowerOff = nullptr;
    QAction* moPowerOn = nullptr;
    QAction* moSaveCVs = nullptr;
    QAction* moSaveCVRange = nullptr;
    QAction* moLoadCVs = nullptr;
    QAction* moOverloadReset = nullptr;
    QAction* MenuItem2 = nullptr;
    QMenu* muDecoderReset = nullptr;
    QAction* MenuItem13 = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* MenuItem12 = nullptr;
    QMenu* MenuItem1 = nullptr;
    QAction* MenuItem3 = nullptr;
    QAction* MenuItem11 = nullptr;
    QAction* MenuItem5 = nullptr;
    QAction* MenuItem6 = nullptr;
    QAction* MenuItem7 = nullptr;
    QAction* MenuItem8 = nullptr;
    QAction* MenuItem9 = nullptr;
    QAction* MenuItem10 = nullptr;

    TServiceStatusBar* Status_Bar = nullptr;
    QCheckBox* cbUseTrackB = nullptr;

    QSpinBox* seCVNumber = nullptr;
    QLineEdit* edCVValue = nullptr;
    QPushButton* btnCVRead = nullptr;
    QPushButton* btnCVWrite = nullptr;
    std::array<QCheckBox*, 6> cbCV29{};
    QCheckBox* cbCV29_Bit0 = nullptr;
    QCheckBox* cbCV29_Bit1 = nullptr;
    QCheckBox* cbCV29_Bit2 = nullptr;
    QCheckBox* cbCV29_Bit3 = nullptr;
    QCheckBox* cbCV29_Bit4 = nullptr;
    QCheckBox* cbCV29_Bit5 = nullptr;
    QPushButton* btnReadCV29 = nullptr;
    QPushButton* btnWriteCV29 = nullptr;
    QSpinBox* seLongAddress = nullptr;
    QPushButton* btnReadLongAddr = nullptr;
    QPushButton* btnWriteLongAddr = nullptr;
    QLineEdit* edMaker = nullptr;
    QLineEdit* edModel = nullptr;
    QPushButton* btnReadMaker = nullptr;
    QPushButton* btnGenReset = nullptr;
    QPushButton* btnSetAPO = nullptr;
    QPushButton* btnSetAPO1 = nullptr;

    TSpeedGrid* sgSpeedtable = nullptr;
    QPushButton* btnReadSpeedTable = nullptr;
    QPushButton* btnWriteSpeedTable = nullptr;
    QPushButton* btnLinearFill = nullptr;
    QPushButton* btnLoadSpeedTable = nullptr;
    QPushButton* btnSaveSpeedTable = nullptr;

    FileDialogOptions OpenDialogSpeedTable;
    FileDialogOptions SaveDialogSpeedTable;
    FileDialogOptions SaveDialogCV;
    FileDialogOptions OpenDialogCV;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // Escape would end the window past its close check.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void FormCreate();
    // False when the timer stopped first: the command was not posted.
    bool PostCommand(const QByteArray& Command);
    void SetFileMenuEnabled(bool enabled);
    void ApplyTrackChoice(bool ticked, bool throughSlot);
    bool AskOverloadReset();
    void DecoderReset(quint8 CV, quint8 Value, int WaitSeconds);
    // Runs an operation's commands with its button disabled.
    template <class Fn> void WithButtonDisabled(QPushButton* button, Fn&& fn);

    qint64 sentAtMs_ = 0;
    QTimer* deadline_ = nullptr;
    bool open_ = false;
};

extern TServiceModeForm* ServiceModeForm;
