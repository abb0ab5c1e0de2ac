#pragma once

#include <QByteArray>
#include <QDialog>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QToolButton>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class IniFile;
class QMenu;
class QScrollArea;
class QSlider;
class TFuncButton;
class TMenuItem;
class TTimer;

// What the window keeps of one function button.
class TFuncBtnInfo {
public:
    // When a lit timed button is due to go off, on the monotonic clock
    // (MonotonicMs): setting the wall clock must neither hold a horn on nor
    // end it early. 0 until first set.
    qint64 OffTime = 0;
    int OnDuration = 0; // ms; 0 latched
    int ImageIndex = -1;
    TFuncButton* Button = nullptr;
};

// A flat function button with a Tag: the index of its TFuncBtnInfo.
class TFuncButton : public QToolButton {
    Q_OBJECT
public:
    explicit TFuncButton(QWidget* parent);
    int Tag = 0;
    quint32 Color() const { return color_; }
    void setColor(quint32 color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 color_ = 0xC0C0C0;
};

// A speed button that reports a press of any mouse button at once and never
// takes the focus, so the space bar cannot click it.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(QWidget* parent, const char* name, const char* hint);

Q_SIGNALS:
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A free-floating cab for one engine address. It never talks to the
// controller itself: every command goes through OnSendCommand to the track
// window, which creates it, binds the callbacks and owns it.
class TEngineForm : public QDialog {
    Q_OBJECT
public:
    explicit TEngineForm(QWidget* owner);
    ~TEngineForm() override;

    char LastDirection = 0; // '>', '<', 0 none
    double WindowScale = 1.0;
    TFuncButton* CurrentFuncButton = nullptr;
    std::vector<std::unique_ptr<TFuncBtnInfo>> FuncBtnInfos;
    quint16 Address = 0;
    std::function<bool(quint16 address, const QByteArray& command, bool force)> OnSendCommand;
    std::function<void(QObject* sender)> OnClosed;
    std::function<void(QObject* sender)> OnSpaceBar;
    std::function<void(QObject* sender)> OnModified;
    // Asked before an action of the user that needs the controller; true
    // refuses it, the owner having told the user why.
    std::function<bool()> OnRefuseAction;
    quint16 MaxAddress = 0;
    int ParkedTop = 0;
    int ParkedLeft = 0;

    // An engine status reply of this window's address, split at ':'.
    void ApplyEngineStatus(const QList<QByteArray>& Fields);
    // Every function button off and every off time cleared; nothing is sent.
    void ResetFunctionButtons();
    TFuncButton* AddFuncButton(int OnDuration, int ImageIndex);
    // Writes section "Engine_Window_" + Index with the parked position, so a
    // window parked for the save is recorded where it stood on screen.
    void SaveToIni(IniFile& Ini, int Index) const;
    // Reads section "Engine_Window_" + Index into a window not yet shown.
    // Values replaced because they lay outside their range are added to
    // *Replaced.
    void LoadFromIni(const IniFile& Ini, int Index, QStringList* Replaced = nullptr);

    // Handlers.
    void Timer1Timer();
    void sbSpeedUpClick();
    void sbSlowDownClick();
    void sbStopMouseDown();
    void sbFuncButtonsMouseEnter();
    void sbFuncButtonsResize();
    void FuncBtnClick(TFuncButton* Sender);
    void FuncBtnEnter(TFuncButton* Sender);
    void ChangeFuncBtnValue(TMenuItem* Sender);
    void ChangeFuncBtnIcon(TMenuItem* Sender);
    void pumoDurationClick(TMenuItem* Sender);
    void pumoAddFunctionButtonClick();
    void pumoRemoveFunctionButtonClick();
    void pumoChangeWindowTitleClick();
    void pumoChangeEngineAddressClick();
    void pumoLargerFormClick();
    void MenuItem2Click();
    // True when the key was handled and is swallowed.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);

    QWidget* pnSpeed = nullptr;
    TSpeedButton* sbSpeedUp = nullptr;
    TSpeedButton* sbSlowDown = nullptr;
    TSpeedButton* sbStop = nullptr;
    QSlider* tbSpeed = nullptr;
    QScrollArea* sbFuncButtons = nullptr;
    TTimer* Timer1 = nullptr;

    QMenu* pumuEngForm = nullptr;
    TMenuItem* pumoAddFunctionButton = nullptr;
    TMenuItem* pumoRemoveFunctionButton = nullptr;
    TMenuItem* pumoChangeWindowTitle = nullptr;
    TMenuItem* pumoChangeEngineAddress = nullptr;
    TMenuItem* pumoLargerForm = nullptr;
    TMenuItem* MenuItem2 = nullptr;
    QMenu* pumoFuncBtnValues = nullptr;
    QMenu* pumoFuncBtnIcons = nullptr;
    QMenu* pumuFunctionButtonTime = nullptr;
    std::array<TMenuItem*, 29> FunctionItems{};
    std::array<TMenuItem*, 7> IconItems{}; // pumoHorn .. pumoLamp, by icon index
    std::array<TMenuItem*, 5> DurationItems{};
    TMenuItem* pumoAlwaysOnOrOff = nullptr;

protected:
    // Escape does nothing here; the window closes by its close box.
    void reject() override {}
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void FormShow();
    void FormClose();
    // Scales the window, every control and its font by m / d.
    void ScaleBy(int m, int d);
    void AlignControls();
    QWidget* FuncButtonBox() const;
    QList<TFuncButton*> FuncButtons() const;
    bool Refused() const { return OnRefuseAction && OnRefuseAction(); }
    bool shown_ = false;
    bool closed_ = false;
};

// The seven pictures of the icon items, by icon index 0..6 (Horn .. Lamp);
// none for any other index.
inline constexpr int kEngineIcons = 7;
QIcon EngineIcon(int index);
enum class SpeedGlyph { Up, Down, Stop };
QIcon SpeedButtonIcon(SpeedGlyph glyph);
