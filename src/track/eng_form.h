#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class IniFile;
class QSlider;
class QToolButton;
class TTimer;

// A free-floating cab for one engine address. It never talks to the
// controller itself: every command goes through OnSendCommand to the track
// window, which creates it, binds the four callbacks and owns it.
class TEngineForm : public QDialog {
    Q_OBJECT
public:
    explicit TEngineForm(QWidget* owner);

    quint16 Address = 0;
    quint16 MaxAddress = 0;
    int ParkedTop = 0;
    int ParkedLeft = 0;
    double WindowScale = 1.0;

    std::function<bool(quint16 address, const QByteArray& command, bool force)> OnSendCommand;
    std::function<void(QObject* sender)> OnClosed;
    std::function<void(QObject* sender)> OnSpaceBar;
    std::function<void(QObject* sender)> OnModified;

    // An engine status reply of this window's address, split at ':'.
    void ApplyEngineStatus(const QList<QByteArray>& fields);
    // Every function button off; nothing is sent. The window holds no function
    // buttons until the operator adds them.
    void ResetFunctionButtons();
    // Writes section "Engine_Window_" + Index with the parked position, so a
    // window parked for the save is recorded where it stood on screen.
    void SaveToIni(IniFile& Ini, int Index) const;
    // Reads section "Engine_Window_" + Index into a window not yet shown.
    // Values replaced because they lay outside their range are added to
    // *Replaced.
    void LoadFromIni(const IniFile& Ini, int Index, QStringList* Replaced = nullptr);

    QSlider* tbSpeed = nullptr;
    QToolButton* sbStop = nullptr;
    TTimer* Timer1 = nullptr;

protected:
    // Escape closes the window like its close box.
    void reject() override { close(); }
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    bool shown_ = false;
    bool closed_ = false;
};
