#pragma once

#include <QDialog>
#include <span>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Steps a range of accessory addresses through their outputs, one command
// after the other with a fixed delay, so the user can watch the layout
// respond. It sends from inside its Start handler, straight through the
// link; the track window's timer is stopped meanwhile. The enabled buttons
// are the whole run state: a test runs exactly while Cancel is enabled and
// the window may close exactly while Close is enabled.
class TAccessoryTestForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessoryTestForm(QWidget* parent = nullptr);

    void bbStartClick();
    void bbCancelClick();
    bool FormCloseQuery() const;
    // Waits in 20 ms steps, processing events; true when the run was
    // cancelled meanwhile.
    bool WaitOrCancelled(int Milliseconds);
    void RunOnOffTest();
    void RunAllValuesTest();

    // The checked item of rgTestType, -1 for none.
    int TestTypeIndex() const;
    void SetTestTypeIndex(int index);

    QLabel* Label1 = nullptr;
    QSpinBox* seStartAddr = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* seEndAddr = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* seDelayTime = nullptr;
    QGroupBox* rgTestType = nullptr;
    QButtonGroup* rgTestTypeItems = nullptr;
    QPushButton* bbStart = nullptr;
    QPushButton* bbCancel = nullptr;
    QPushButton* bbClose = nullptr;

protected:
    void done(int result) override;
    // Escape cancels a run and never closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void RunTest(std::span<const int> values);
};

extern TAccessoryTestForm* AccessoryTestForm;
