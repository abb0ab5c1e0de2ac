/*
 * Runs an accessory test in a dialog of fixed size: each address from the start to the end address
 * gets every test value in order, with a delay after each command. The test runs inside the Start
 * click handler. WaitOrCancelled calls processEvents so the dialog stays responsive, and Cancel
 * works only by disabling itself, which the wait loop notices. While a test runs, Close is
 * disabled and done refuses every request to close, so the dialog cannot close until the test
 * returns. The radio group chooses between values 0/1 and all values 0..7.
 */
#include "track/acc_test.h"

#include "common/center_vertically.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commport.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <optional>

TAccessoryTestForm* AccessoryTestForm = nullptr;

namespace {

// The wait loop checks for Cancel at this interval.
constexpr int kStepMs = 20;
constexpr int kModalResultClose = 8;

QLabel* Caption(QWidget* parent, const char* name, const char* text, int top) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    label->move(16, top);
    label->adjustSize();
    return label;
}

QSpinBox* SpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int value,
                   int top) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setRange(minimum, maximum);
    edit->setValue(value);
    edit->setGeometry(150, top, 90, edit->sizeHint().height());
    return edit;
}

QPushButton* GlyphButton(QWidget* parent, const char* name, const char* caption,
                         QStyle::StandardPixmap glyph, int left) {
    auto* button =
        new QPushButton(parent->style()->standardIcon(glyph), QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    // Focus on Cancel or Close does not make that button the Enter button; Start is made the
    // default separately.
    button->setAutoDefault(false);
    button->setGeometry(left, 206, 96, 30);
    return button;
}

// What the edit shows, as typed: a text the edit has not taken yet counts,
// one that is no number in its range is a failure.
std::optional<int> Setting(const QSpinBox* edit) {
    bool ok = false;
    // The current text is read with the edit's locale, so a value that has been typed but not yet
    // committed is used: typing 600 in the end edit, whose maximum is 512, is a failure rather
    // than a clamped 512.
    const int value = edit->locale().toInt(edit->cleanText(), &ok);
    if (!ok || value < edit->minimum() || value > edit->maximum())
        return std::nullopt;
    return value;
}

} // namespace

TAccessoryTestForm::TAccessoryTestForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AccessoryTestForm"));
    BuildControls();
    connect(bbStart, &QPushButton::clicked, this, &TAccessoryTestForm::bbStartClick);
    connect(bbCancel, &QPushButton::clicked, this, &TAccessoryTestForm::bbCancelClick);
    // Close goes through the overridden done, so it cannot end the dialog while a test runs.
    connect(bbClose, &QPushButton::clicked, this, [this] { done(kModalResultClose); });
}

void TAccessoryTestForm::BuildControls() {
    setWindowTitle(QStringLiteral("Accessory Test"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(328, 248);

    seStartAddr = SpinEdit(this, "seStartAddr", 1, 512, 1, 14);
    Label1 = Caption(this, "Label1", "Start Address:", 14);
    seEndAddr = SpinEdit(this, "seEndAddr", 1, 512, 512, 48);
    Label2 = Caption(this, "Label2", "End Address:", 48);
    seDelayTime = SpinEdit(this, "seDelayTime", 100, 5000, 100, 82);
    Label3 = Caption(this, "Label3", "Delay Time (ms):", 82);
    for (auto [label, edit] : {std::pair{Label1, seStartAddr}, std::pair{Label2, seEndAddr},
                               std::pair{Label3, seDelayTime}}) {
        label->setBuddy(edit);
        CenterVertically(label, edit);
    }

    rgTestType = new QGroupBox(QStringLiteral(" Type Of Test . . . "), this);
    rgTestType->setObjectName(QStringLiteral("rgTestType"));
    rgTestType->setGeometry(12, 116, 304, 78);
    rgTestTypeItems = new QButtonGroup(rgTestType);
    const char* const items[] = {"On Off (Values 0/1) for each address",
                                 "All Accessory Values 0..7 for each address"};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(QLatin1String(items[i]), rgTestType);
        item->setObjectName(QStringLiteral("rgTestTypeItem") + QString::number(i));
        item->setGeometry(12, 24 + 24 * i, 284, 22);
        rgTestTypeItems->addButton(item, i);
    }
    // The dialog opens with the first test type checked.
    SetTestTypeIndex(0);

    bbStart = GlyphButton(this, "bbStart", "&Start", QStyle::SP_MediaPlay, 12);
    bbStart->setDefault(true);
    bbCancel = GlyphButton(this, "bbCancel", "Cancel", QStyle::SP_DialogCancelButton, 116);
    bbCancel->setEnabled(false);
    bbClose = GlyphButton(this, "bbClose", "&Close", QStyle::SP_DialogCloseButton, 220);
}

int TAccessoryTestForm::TestTypeIndex() const {
    // checkedId gives -1 when no item is checked, and bbStartClick then runs no test.
    return rgTestTypeItems->checkedId();
}

void TAccessoryTestForm::SetTestTypeIndex(int index) {
    // An index that has a button checks that button; any other index, such as -1, clears the
    // group.
    if (QAbstractButton* item = rgTestTypeItems->button(index)) {
        item->setChecked(true);
        return;
    }
    // An exclusive group keeps one item checked; none is set with it lifted.
    rgTestTypeItems->setExclusive(false);
    for (QAbstractButton* item : rgTestTypeItems->buttons())
        item->setChecked(false);
    rgTestTypeItems->setExclusive(true);
}

void TAccessoryTestForm::bbStartClick() {
    if (ComPortForm->RefuseAction())
        return;
    const auto SetRunningButtons = [this] {
        bbStart->setEnabled(false);
        bbClose->setEnabled(false);
        bbCancel->setEnabled(true);
    };
    // A test type of -1 runs nothing, but the buttons are still reset below.
    switch (TestTypeIndex()) {
    case 0:
        SetRunningButtons();
        RunOnOffTest();
        break;
    case 1:
        SetRunningButtons();
        RunAllValuesTest();
        break;
    default:
        break;
    }
    // This runs once the test returns, whether it finished, was cancelled or failed, and restores
    // the idle button states.
    bbStart->setEnabled(true);
    bbClose->setEnabled(true);
    bbCancel->setEnabled(false);
}

void TAccessoryTestForm::bbCancelClick() {
    // Disabling Cancel is the only signal: WaitOrCancelled polls the enabled state and stops the
    // test.
    bbCancel->setEnabled(false);
}

bool TAccessoryTestForm::FormCloseQuery() const {
    // The dialog may close only while Close is enabled, which is false throughout a test.
    return bbClose->isEnabled();
}

void TAccessoryTestForm::done(int result) {
    // Every way of closing comes here: the close box, Alt+F4 and Close alike.
    if (!FormCloseQuery())
        return;
    QDialog::done(result);
}

void TAccessoryTestForm::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the dialog. During a test it clicks Cancel; otherwise it is swallowed
    // instead of reaching QDialog, which would reject the dialog.
    if (event->key() == Qt::Key_Escape) {
        if (bbCancel->isEnabled())
            bbCancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TAccessoryTestForm::WaitOrCancelled(int Milliseconds) {
    // The wait rounds up to whole steps: 100 ms is 5 steps and 110 ms is 6. Cancel is checked
    // after events are processed and before each sleep, and 0 ms returns false at once.
    for (int steps = (Milliseconds + kStepMs - 1) / kStepMs; steps > 0; --steps) {
        // Processing events here is what lets a click on Cancel, or a repaint, happen during this
        // blocking loop.
        QCoreApplication::processEvents();
        if (!bbCancel->isEnabled())
            return true;
        SleepMs(kStepMs);
    }
    return false;
}

void TAccessoryTestForm::RunOnOffTest() {
    static constexpr int kValues[] = {0, 1};
    RunTest(kValues);
}

void TAccessoryTestForm::RunAllValuesTest() {
    static constexpr int kValues[] = {0, 1, 2, 3, 4, 5, 6, 7};
    RunTest(kValues);
}

void TAccessoryTestForm::RunTest(std::span<const int> values) {
    const std::optional<int> start = Setting(seStartAddr);
    const std::optional<int> end = Setting(seEndAddr);
    const std::optional<int> delay = Setting(seDelayTime);
    const auto setupError = [] {
        MessageDlg(QStringLiteral("Setup error."), MsgType::Error, mbOK);
    };
    // If any setting does not read, one error is shown and nothing is sent.
    if (!start || !end || !delay) {
        setupError();
        return;
    }
    // A link that has gone would otherwise warn once for every command left.
    const auto send = [&](const QByteArray& text) {
        ComPortForm->Send(text);
        const bool sent = !ComPortForm->LastSendFailed;
        if (!sent)
            setupError();
        return sent;
    };
    // Three emergency stops go out in a single send before any accessory command.
    const QByteArray stop = Cmd::EmergencyStop();
    if (!send(stop + stop + stop))
        return;
    // A start above the end sends nothing after the stops. Start 1 and end 2 with values 0/1 send
    // (1,0), (1,1), (2,0), (2,1), with a delay after each one, including the last.
    for (int address = *start; address <= *end; ++address) {
        for (const int value : values) {
            // A failed send, or Cancel during the delay, ends the test at once.
            if (!send(Cmd::Accessory(address, value)) || WaitOrCancelled(*delay))
                return;
        }
    }
}
