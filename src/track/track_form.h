#pragma once

#include "track/track_cycle.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <array>

class IniFile;
class PictureBox;
class QActionGroup;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class TEngineForm;
class TMenuItem;
class TPacketButton;
class TPanel;
class TPointControl;
class TTagButton;
class TTimer;
class TUpDown;

// The track window: drives engines, points and track power. Apart from the two
// "M1\n" sent on opening, everything it sends goes out from the tick of its
// 50 ms timer: handlers queue command text in the two command slots, leave a
// stop or reset request in the timer's Tag, or move the speed slider.
class TTrackForm : public QDialog, public TrackCycle {
    Q_OBJECT
public:
    explicit TTrackForm(QWidget* parent = nullptr);
    ~TTrackForm() override;

    // Command cycle.
    // False when the command was dropped (both slots full and no tick to come).
    bool QueueCommand(const QByteArray& Command);
    void QueueForDisplayedEngine(const QByteArray& Command);
    // False when the command was refused (unforced, both slots full) or dropped.
    bool SendEngineCommand(quint16 Address, const QByteArray& Command, bool Force);
    void RemoveEngineWindow(QObject* Sender);
    void DoSpaceBarAction(QObject* Sender);
    void MarkLayoutModified(QObject* Sender);
    // The user's stop or reset of every engine, which the next tick sends;
    // refused while the port is lost.
    void RequestStopAll(bool StopAll);
    void RequestDccReset();
    void TimerTimer();
    int ShownAddress() const;

    // Replies.
    void ParseTrackStatus(const QByteArray& Line);
    void ParseEngineStatus(const QByteArray& Line);
    void ParseAnalogStatus(const QByteArray& Line);
    void UpdateEngineWindows(int Address, const QList<QByteArray>& Fields);
    void ApplyFunctionBits(int First, int Last, int Bits);
    void ShowSpeedSteps(const QByteArray& Letter, int Speed);

    // Engine panel.
    void SelectEngineButton(QObject* Sender);
    void LayoutEngineButtons();
    TEngineForm* CreateEngineWindow(quint16 Address, const QString& Caption);
    // An engine button placed in the list box, not yet in EngineButtons.
    TTagButton* CreateEngineButton(const QString& Label, int Address);
    // An engine window with its callbacks bound, in EngineWindows, not shown.
    TEngineForm* NewEngineWindow(quint16 Address);
    void CloseEngineWindows();
    void AssignAnalogPot(int Address, quint8 Pot);
    void udEngAddressClick();
    void btnAddEngineClick();
    void pumuEnginePopup();
    void pumoEngineAddressClick();
    void pumoRemoveEngineClick();
    void pumoStopEngineClick();
    void pumoSpeedSteps28Click();
    void pumoSpeedSteps128Click();
    void pumoPOT_N_Click(TMenuItem* Sender);
    void pumoDeactivateAnalogueControlClick();
    void pumoNewEngFormClick();
    void pumoNewEngineWindowClick();
    void tbarSpeedChange();
    void pnEngFasterClick();
    void pnEngSlowerClick();
    void pnEngStopMouseDown();
    void btnEmergencyStopMouseDown();
    void pumoEStopClick();
    void pumoStopAllClick();
    void pumoDCCResetClick();
    void pumoOverloadResetClick();
    void pumoShowCommsDiagClick();
    void pumoHideEnginePanelClick();
    void pnButtonsResize();
    void pnEngControlResize();
    void pnEngAddressResize();
    void sbEngBtnsResize();

    // Function panels.
    void ToggleFunction(TPanel* Panel);
    void DecoderFunctionClick(QObject* Sender);
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void sbFunctionsResize();

    // Packet buttons on the track diagram.
    TPacketButton* CreatePacketButton();
    void pumoAddDCCPacketControlClick();
    void MenuItem6Click();
    void MenuItem7Click();
    void MenuItem8Click();
    void PacketButtonClick(QObject* Sender);
    // The Packet_ sections of the layout file, one per listed button.
    void WritePacketButtons(IniFile& Ini) const;

    // Opening, closing, track power and keyboard.
    void FormShow();
    void FormClose();
    void ParkEngineWindows();
    void RestoreEngineWindows();
    // True when the key was handled and is swallowed.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    void pnPowerAClick();
    void pnPowerBClick();
    void pnCurrentClick();

    // Layout settings file.
    void btnSaveSettingsClick();
    void btnLoadSettingsClick();
    enum class SettingsWrite { Written, Cancelled, Failed };
    // Asks for a file and writes the layout to it. Leaves the timer and the
    // engine windows alone.
    SettingsWrite WriteSettingsFile();
    void WriteLayout(IniFile& Ini) const;
    // Replaces the layout with the file's, from freeing the old controls and
    // windows to the warnings at the end.
    void LoadLayout(const IniFile& Ini);

    // Volume window and accessory test.
    void pumoSetVolumeClick();
    void pumuAccessoryTestsClick();
    // Track diagram: picture, zoom and point controls.
    void btnLoadTrackImageClick();
    // Loads the picture at its natural size; a file that cannot be read
    // changes nothing and is reported.
    bool LoadTrackImage(const QString& FileName);
    void btnZoomInClick();
    void btnZoomOutClick();
    void imTrackMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void ControlMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    // Mouse moves over a placed control (point control or packet button) reach
    // ControlMouseMove.
    void WatchPlacedControl(QWidget* Control);
    // The scroll box's content covers the picture and every placed control.
    void UpdateDiagramExtent();
    TPointControl* CreatePointControl();
    void MenuItem1Click();
    void PointControlClick(QObject* Sender);
    void EditPointAddress(TPointControl* Control);
    void pumoChangePointDirectionClick();
    void pumoChangePointAddressClick();
    void MenuItem5Click();
    void pumoMovePointClick();
    void pumoDeletePointClick();
    void pumoCheckSetupClick();
    void pumoDCCConceptsSetupClick();

    // State of the window besides the command cycle's.
    std::array<quint32, kFunctionCount> FunctionOnColours{};
    std::array<TPanel*, kFunctionCount> FunctionPanels{};
    QList<TTagButton*> EngineButtons;
    QList<TPointControl*> PointControls;
    QList<QWidget*> PacketButtons;
    QList<QPointer<TEngineForm>> EngineWindows;
    bool LayoutModified = false;
    // A placed control freed while it moves ends the move with it.
    QPointer<QWidget> MovingControl;
    QString TrackImageFile;
    int LastMouseX = 0;
    int LastMouseY = 0;
    // The control each popup menu was last opened on.
    QPointer<QWidget> pumuEnginePopupComponent;
    QPointer<TPanel> pumuEngFuncBtnsPopupComponent;
    QPointer<TPointControl> pumuPointOptionsPopupComponent;

    TTimer* Timer = nullptr;

    // Left column.
    QWidget* pnButtons = nullptr;
    TPanel* pnEngCtrlLabel = nullptr;
    TPanel* pnEngAddress = nullptr;
    TUpDown* udEngAddress = nullptr;
    TPanel* pnEngControl = nullptr;
    TPanel* pnEngReverse = nullptr;
    TPanel* pnEngSlower = nullptr;
    TPanel* pnEngStop = nullptr;
    TPanel* pnEngFaster = nullptr;
    TPanel* pnEngForward = nullptr;
    QSlider* tbarSpeed = nullptr;
    QScrollArea* sbFunctions = nullptr;
    QScrollArea* sbEngBtns = nullptr;
    TTagButton* btnEmergencyStop = nullptr;
    QPushButton* btnAddEngine = nullptr;
    QPushButton* btnZoomOut = nullptr;
    QPushButton* btnZoomIn = nullptr;
    QPushButton* btnLoadTrackImage = nullptr;
    QPushButton* btnSaveSettings = nullptr;
    QPushButton* btnLoadSettings = nullptr;
    QWidget* pnTrackStatus = nullptr;
    TPanel* pnPowerA = nullptr;
    TPanel* pnPowerB = nullptr;
    TPanel* pnCurrent = nullptr;

    // Track diagram.
    QScrollArea* ScrollBox1 = nullptr;
    PictureBox* imTrack = nullptr;

    // Packet buttons: the picture menu's item and the buttons' own menu.
    TMenuItem* pumoAddDCCPacketControl = nullptr;
    QMenu* pumuPktButton = nullptr;
    TMenuItem* MenuItem6 = nullptr;
    TMenuItem* MenuItem7 = nullptr;
    TMenuItem* MenuItem8 = nullptr;
    QPointer<TPacketButton> pumuPktButtonPopupComponent;

    // Engine-button menu.
    QMenu* pumuEngine = nullptr;
    TMenuItem* pumoEngineAddress = nullptr;
    TMenuItem* pumoStopEngine = nullptr;
    TMenuItem* pumoRemoveEngine = nullptr;
    TMenuItem* pumoNewEngForm = nullptr;
    QMenu* pumoSpeedSteps = nullptr;
    TMenuItem* pumoSpeedSteps28 = nullptr;
    TMenuItem* pumoSpeedSteps128 = nullptr;
    TMenuItem* pumoSetVolume = nullptr;
    QMenu* pumoAnalogControl = nullptr;
    std::array<TMenuItem*, 8> pumoPOT{};
    TMenuItem* pumoDeactivateAnalogueControl = nullptr;

    // Function-panel menu.
    QMenu* pumuEngFuncBtns = nullptr;
    TMenuItem* MenuItem3 = nullptr;
    TMenuItem* MenuItem4 = nullptr;
    TMenuItem* MenuItem2 = nullptr;

    // Picture menu.
    QMenu* pumuMainOptions = nullptr;
    TMenuItem* MenuItem1 = nullptr;
    TMenuItem* pumoCheckSetup = nullptr;
    TMenuItem* pumoHideEnginePanel = nullptr;
    TMenuItem* pumoNewEngineWindow = nullptr;
    TMenuItem* pumoDCCConceptsSetup = nullptr;
    TMenuItem* pumoShowCommsDiag = nullptr;
    TMenuItem* pumoEStop = nullptr;
    TMenuItem* pumoDCCReset = nullptr;
    TMenuItem* pumoStopAll = nullptr;
    TMenuItem* pumoOverloadReset = nullptr;
    QMenu* pumoSpaceBarOption = nullptr;
    TMenuItem* pumoSpaceBarNothing = nullptr;
    TMenuItem* pumoSpaceBarPowerOff = nullptr;
    TMenuItem* pumoSpaceBarStopEngine = nullptr;
    TMenuItem* pumoSpaceBarEStopAll = nullptr;
    TMenuItem* pumoSpaceBarStopAll = nullptr;
    TMenuItem* pumuAccessoryTests = nullptr;

    // Point-control menu.
    QMenu* pumuPointOptions = nullptr;
    TMenuItem* pumoChangePointDirection = nullptr;
    TMenuItem* pumoChangePointAddress = nullptr;
    TMenuItem* MenuItem5 = nullptr;
    TMenuItem* pumoMovePoint = nullptr;
    TMenuItem* pumoDeletePoint = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // Escape does not end a running session; the window closes by its close box.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildEnginePanel();
    void BuildFunctionPanels();
    void BuildStatusStrip();
    void BuildMenus();
    void BuildToolItems();
    void BuildDiagram();
    void ZoomDiagram(bool ZoomIn);
    void BuildPacketButtons();
    void FormCreate();
    void ShowEngine(int Address);
    // The user's move of the speed slider, which the next tick sends; refused
    // while the port is lost.
    void SetSpeedByUser(int Position);
    void PowerClick(TPanel* Panel, char Output);
    bool AskOverloadReset();
    // The label query for the panel the menu was opened on; the label goes to
    // the shown engine, or to every engine.
    void AskPopupPanelLabel(bool forAllEngines);
    void SpaceBarAction();
    TTagButton* EnginePopupButton() const;
    void PickSpeedSteps(bool Steps128);
    // The Analog Control items as the button's engine has them.
    void MarkAnalogPot(const TTagButton* Button);
    // Waits, processing GUI events, while both slots are full and the timer
    // runs; false when they are still full.
    bool WaitForSlot();
    // Queues an entry meant for one engine, with that engine's selection in
    // front when, once a slot is free, another engine is selected. An empty
    // entry queues the selection alone, if needed. False when dropped.
    bool QueueEngineEntry(int Address, const QByteArray& Entry);

    // The save steps with the timer stopped and the windows parked around them.
    SettingsWrite SaveSettings();
    void LoadLayoutPicture(const IniFile& Ini);
    void LoadEngineWindows(const IniFile& Ini, int Count, QStringList& Replaced);

    // Between the opening and the closing: keys are previewed and queueing may
    // wait for a free slot.
    bool open_ = false;
    // A load or save of the layout file runs; its waits must not start another.
    bool layoutFileBusy_ = false;
    // Waits for a free slot on the stack; events processed inside them must
    // not free an engine window.
    int slotWaits_ = 0;
};

extern TTrackForm* TrackForm;
