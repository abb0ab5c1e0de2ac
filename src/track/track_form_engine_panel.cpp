// The track window's engine panel: the shown engine, the engine buttons and
// their menu, the speed, direction and stop controls, the stop and reset items
// and the layout of the left column.
#include "common/controls.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "track/eng_cab.h"
#include "track/eng_form.h"
#include "track/track_form.h"

#include <QCoreApplication>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>

namespace {

// True only inside the engine address range. It guards each use of a button's Tag as an index into
// StepModes and AnalogPots.
bool ValidAddress(int address) {
    return address >= kFirstEngineAddress && address <= kLastEngineAddress;
}

// Copies the widget's font, so other font settings are kept and only the weight changes.
void SetBold(QWidget* widget, bool bold) {
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

// qobject_cast yields null when the recorded component is null or not a TTagButton, and every
// engine menu handler returns early in that case.
TTagButton* TTrackForm::EnginePopupButton() const {
    return qobject_cast<TTagButton*>(pumuEnginePopupComponent.data());
}

// Shows the function labels stored for the address, resets every function panel to grey and
// disabled, and disables the speed controls. Clearing SelectedEngine and setting StatusOwed marks
// that a status is due for the engine now shown.
void TTrackForm::ShowEngine(int Address) {
    for (int n = 0; n < kFunctionCount; ++n) {
        TPanel* panel = FunctionPanels[size_t(n)];
        panel->setCaption(FunctionLabels.Label(Address, n));
        panel->setColor(clSilver);
        panel->setEnabled(false);
    }
    pnEngControl->setEnabled(false);
    tbarSpeed->setEnabled(false);
    SelectedEngine = 0;
    StatusOwed = true;
}

// Keeps the address panel's Tag and caption and the up-down position in step with the button, then
// bolds only that button.
void TTrackForm::SelectEngineButton(QObject* Sender) {
    auto* button = qobject_cast<TTagButton*>(Sender);
    if (!button)
        return;
    pnEngAddress->Tag = button->Tag;
    pnEngAddress->setCaption(QString::number(button->Tag));
    udEngAddress->setPosition(button->Tag);
    ShowEngine(button->Tag);
    for (TTagButton* b : EngineButtons)
        SetBold(b, b == button);
}

void TTrackForm::udEngAddressClick() {
    // When refused, the up-down has already moved, so it is put back to the address still shown.
    if (ComPortForm->RefuseAction(true)) {
        udEngAddress->setPosition(pnEngAddress->Tag);
        return;
    }
    const int address = udEngAddress->position();
    pnEngAddress->setCaption(QString::number(address));
    pnEngAddress->Tag = address;
    ShowEngine(address);
    if (EngineButtons.isEmpty())
        return;
    // Focus goes to the up-down first and then to any button whose Tag matches, so a matching
    // button ends up focused.
    udEngAddress->setFocus();
    for (TTagButton* b : EngineButtons) {
        SetBold(b, b->Tag == address);
        if (b->Tag == address)
            b->setFocus();
    }
}

// Cancelling adds nothing. A new button's address is one past the button count, so the fourth
// button gets address 4 even if another button already holds 4.
void TTrackForm::btnAddEngineClick() {
    QString label;
    if (!InputQuery(QStringLiteral("Engine Label"), QStringLiteral("Enter Engine Label :"), label))
        return;
    EngineButtons.append(CreateEngineButton(label, int(EngineButtons.size()) + 1));
    LayoutEngineButtons();
    LayoutModified = true;
}

TTagButton* TTrackForm::CreateEngineButton(const QString& Label, int Address) {
    // Buttons are made on the engine list's scroll content with a fixed 25-pixel height, and
    // LayoutEngineButtons stacks them.
    auto* button = new TTagButton(sbEngBtns->widget(), "", Label);
    button->Tag = Address;
    button->setToolTip(QStringLiteral("Address ") + QString::number(Address));
    button->setFixedHeight(25);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click selects the engine only when the port form allows it.
    connect(button, &QPushButton::clicked, this, [this, button] {
        if (!ComPortForm->RefuseAction(true))
            SelectEngineButton(button);
    });
    connect(button, &QWidget::customContextMenuRequested, this, [this, button](QPoint at) {
        // Opening the menu shows this engine, which the controller must hear of.
        if (ComPortForm->RefuseAction(true))
            return;
        pumuEnginePopupComponent = button;
        pumuEngine->popup(button->mapToGlobal(at));
    });
    button->show();
    return button;
}

// Stacks the buttons from top 2 with 2-pixel gaps, stretches each to the viewport width less 8 on
// each side, and makes the content as tall as the stack. Three 25-pixel buttons end at 83.
void TTrackForm::LayoutEngineButtons() {
    if (EngineButtons.isEmpty())
        return;
    // Pending events are handled before each pass, so the geometry read afterwards is current.
    QCoreApplication::processEvents();
    int top = 2;
    for (TTagButton* b : EngineButtons) {
        b->move(b->x(), top);
        top += b->height() + 2;
    }
    QCoreApplication::processEvents();
    const int width = sbEngBtns->viewport()->width() - 16;
    for (TTagButton* b : EngineButtons)
        b->setGeometry(8, b->y(), width, b->height());
    sbEngBtns->widget()->resize(sbEngBtns->viewport()->width(), top);
}

// Opening the engine menu selects its button and checks the pot item for that engine.
void TTrackForm::pumuEnginePopup() {
    TTagButton* button = EnginePopupButton();
    if (!button)
        return;
    SelectEngineButton(button);
    MarkAnalogPot(button);
}

void TTrackForm::pumoEngineAddressClick() {
    TTagButton* button = EnginePopupButton();
    if (!button)
        return;
    // The upper limit is the port form's MaxEngineAddress at the time of asking. A non-numeric
    // entry, or one outside 1..max, is reported and changes nothing.
    const int max = ComPortForm->MaxEngineAddress;
    QString text = QString::number(button->Tag);
    if (!InputQuery(button->text(),
                    QStringLiteral("Enter Engine Address (1..") + QString::number(max) +
                        QStringLiteral(") :"),
                    text))
        return;
    const std::optional<int> address = ToWholeNumber(text.toLatin1());
    if (!address) {
        MessageDlg(QStringLiteral("Engine address invalid: ") + text, MsgType::Error, mbOK);
        return;
    }
    if (*address < 1 || *address > max) {
        MessageDlg(QStringLiteral("Engine address must be from 1 to ") + QString::number(max) +
                       QStringLiteral("."),
                   MsgType::Error, mbOK);
        return;
    }
    // A valid address updates the button, the address panel and the up-down together, and marks a
    // status as due.
    button->Tag = *address;
    button->setToolTip(QStringLiteral("Address ") + QString::number(*address));
    pnEngAddress->Tag = *address;
    pnEngAddress->setCaption(QString::number(*address));
    udEngAddress->setPosition(*address);
    SelectedEngine = 0;
    StatusOwed = true;
    LayoutModified = true;
}

void TTrackForm::pumoRemoveEngineClick() {
    TTagButton* button = EnginePopupButton();
    if (!button)
        return;
    // The button is unlisted first, so the relayout below leaves it out.
    EngineButtons.removeOne(button);
    // Called from the button's own menu: it goes once the menu is done with it.
    button->hide();
    button->deleteLater();
    LayoutModified = true;
    LayoutEngineButtons();
}

void TTrackForm::pumoStopEngineClick() {
    SetSpeedByUser(0);
}

void TTrackForm::pumoSpeedSteps28Click() {
    PickSpeedSteps(false);
}

void TTrackForm::pumoSpeedSteps128Click() {
    PickSpeedSteps(true);
}

void TTrackForm::PickSpeedSteps(bool Steps128) {
    TMenuItem* picked = Steps128 ? pumoSpeedSteps128 : pumoSpeedSteps28;
    TMenuItem* other = Steps128 ? pumoSpeedSteps28 : pumoSpeedSteps128;
    TTagButton* button = EnginePopupButton();
    if (!button || !ValidAddress(button->Tag))
        return;
    if (ComPortForm->RefuseAction(true)) {
        // The click has moved the mark already. The marks show the mode of
        // the last status reply, so picking the unmarked item took the mark
        // from the other one.
        picked->setChecked(!picked->isChecked());
        if (!picked->isChecked())
            other->setChecked(true);
        return;
    }
    // StepModes keeps one letter per address: 'J' for 128 steps and 'Y' for 28. The mode command
    // is followed by a status query. When refused, clicking the unchecked 28 item unchecks it and
    // re-checks 128.
    StepModes[size_t(button->Tag)] = Steps128 ? 'J' : 'Y';
    other->setChecked(false);
    picked->setChecked(true);
    QueueCommand(Cmd::StepMode(Steps128) + Cmd::EngineStatusQuery());
}

void TTrackForm::MarkAnalogPot(const TTagButton* Button) {
    // The engine's stored pot, 0 meaning none, selects the checked item by Tag. Deactivation is
    // enabled only while a pot is assigned.
    const int pot = ValidAddress(Button->Tag) ? AnalogPots[size_t(Button->Tag)] : 0;
    for (TMenuItem* item : pumoPOT)
        item->setChecked(item->Tag == pot);
    pumoDeactivateAnalogueControl->setEnabled(pot != 0);
}

void TTrackForm::pumoPOT_N_Click(TMenuItem* Sender) {
    TTagButton* button = EnginePopupButton();
    if (!button)
        return;
    // The click has moved the mark already; refused, it goes back.
    if (ComPortForm->RefuseAction(true))
        MarkAnalogPot(button);
    else
        AssignAnalogPot(button->Tag, quint8(Sender->Tag));
}

void TTrackForm::AssignAnalogPot(int Address, quint8 Pot) {
    // The command is queued for any address, but the pot is remembered only for an address in
    // range.
    QueueCommand(Cmd::Potentiometer(Pot, Address) + Cmd::EngineStatusQuery());
    if (ValidAddress(Address))
        AnalogPots[size_t(Address)] = Pot;
}

void TTrackForm::pumoDeactivateAnalogueControlClick() {
    TTagButton* button = EnginePopupButton();
    if (!button || !ValidAddress(button->Tag))
        return;
    quint8& pot = AnalogPots[size_t(button->Tag)];
    // Nothing is sent when no pot is assigned. The pot goes out with address 0, and the stored pot
    // is cleared through the reference after queueing.
    if (pot == 0 || ComPortForm->RefuseAction(true))
        return;
    QueueCommand(Cmd::Potentiometer(pot, 0) + Cmd::EngineStatusQuery());
    pot = 0;
}

TEngineForm* TTrackForm::CreateEngineWindow(quint16 Address, const QString& Caption) {
    TEngineForm* window = NewEngineWindow(Address);
    window->setWindowTitle(Caption);
    window->show();
    return window;
}

TEngineForm* TTrackForm::NewEngineWindow(quint16 Address) {
    // The window is a child of this form and is tracked in EngineWindows. Its callbacks route
    // commands, closing, the space bar and edits back here, and its refusals use the same
    // port-form check as the panel.
    auto* window = new TEngineForm(this);
    window->Address = Address;
    window->MaxAddress = quint16(ComPortForm->MaxEngineAddress);
    window->OnSendCommand = [this](quint16 address, const QByteArray& command, bool force) {
        return SendEngineCommand(address, command, force);
    };
    window->OnClosed = [this](QObject* sender) { RemoveEngineWindow(sender); };
    window->OnSpaceBar = [this](QObject* sender) { DoSpaceBarAction(sender); };
    window->OnModified = [this](QObject* sender) { MarkLayoutModified(sender); };
    window->OnRefuseAction = [] { return ComPortForm->RefuseAction(true); };
    EngineWindows.append(window);
    return window;
}

void TTrackForm::pumoNewEngFormClick() {
    TTagButton* button = EnginePopupButton();
    if (!button)
        return;
    CreateEngineWindow(quint16(button->Tag), button->text());
    LayoutModified = true;
}

void TTrackForm::pumoNewEngineWindowClick() {
    // The default offered is one past the number of engine windows. The typed text, not the parsed
    // number, becomes the window title.
    QString text = QString::number(EngineWindows.size() + 1);
    if (!InputQuery(QStringLiteral("Engine Address"),
                    QStringLiteral("Enter Engine Address 1..") +
                        QString::number(ComPortForm->MaxEngineAddress) + QStringLiteral(" :"),
                    text))
        return;
    const std::optional<int> address = ReadEngineAddress(text);
    if (!address) {
        MessageDlg(QStringLiteral("Invalid engine address."), MsgType::Error, mbOK);
        return;
    }
    CreateEngineWindow(quint16(*address), text);
    LayoutModified = true;
}

void TTrackForm::tbarSpeedChange() {
    // Negative positions mean reverse and positive mean forward. The matching direction panel
    // turns lime, and stop turns red at 0. At -3, for example, the faster tooltip reads "Decrease
    // Reverse Speed".
    const int position = tbarSpeed->value();
    pnEngReverse->setColor(position < 0 ? clLime : clSilver);
    pnEngForward->setColor(position > 0 ? clLime : clSilver);
    pnEngStop->setColor(position == 0 ? clRed : clSilver);
    pnEngFaster->setToolTip(position < 0   ? QStringLiteral("Decrease Reverse Speed")
                            : position > 0 ? QStringLiteral("Increase Foward Speed")
                                           : QStringLiteral("Increase Forward Speed"));
    pnEngSlower->setToolTip(position > 0 ? QStringLiteral("Decrease Forward Speed")
                                         : QStringLiteral("Increase Reverse Speed"));
}

void TTrackForm::SetSpeedByUser(int Position) {
    // Every speed change made from the panel passes the port form's refusal check first; when
    // refused, the slider keeps its value.
    if (!ComPortForm->RefuseAction(true))
        tbarSpeed->setValue(Position);
}

void TTrackForm::pnEngFasterClick() {
    SetSpeedByUser(tbarSpeed->value() + 1);
}

void TTrackForm::pnEngSlowerClick() {
    SetSpeedByUser(tbarSpeed->value() - 1);
}

void TTrackForm::pnEngStopMouseDown() {
    // Stop on the panel acts only while the slider is enabled.
    if (tbarSpeed->isEnabled())
        SetSpeedByUser(0);
}

// The emergency button and the E-Stop item pass false to RequestStopAll; Stop All passes true.
void TTrackForm::btnEmergencyStopMouseDown() {
    RequestStopAll(false);
}

void TTrackForm::pumoEStopClick() {
    RequestStopAll(false);
}

void TTrackForm::pumoStopAllClick() {
    RequestStopAll(true);
}

void TTrackForm::pumoDCCResetClick() {
    RequestDccReset();
}

void TTrackForm::pumoOverloadResetClick() {
    if (ComPortForm->RefuseAction(true))
        return;
    QueueCommand(Cmd::OverloadReset());
    // The item is disabled after queueing, so the reset cannot be queued again from here until the
    // item is re-enabled.
    pumoOverloadReset->setEnabled(false);
}

void TTrackForm::pumoShowCommsDiagClick() {
    if (!CommDiagForm)
        return;
    // An already visible window is not shown again; the user gets a note instead.
    if (CommDiagForm->isVisible()) {
        MessageDlg(QStringLiteral("Controller communcation window already open."),
                   MsgType::Information, mbOK);
        return;
    }
    CommDiagForm->show();
}

void TTrackForm::pumoHideEnginePanelClick() {
    // The item's Tag holds the state, 0 while the panel is shown and 1 while it is hidden. Each
    // click flips the Tag together with the caption.
    if (pumoHideEnginePanel->Tag == 0) {
        pnButtons->hide();
        pumoHideEnginePanel->setText(QStringLiteral("Show Engine Panel"));
        pumoHideEnginePanel->Tag = 1;
    } else {
        pnButtons->show();
        pumoHideEnginePanel->setText(QStringLiteral("Hide Engine Panel"));
        pumoHideEnginePanel->Tag = 0;
    }
}

void TTrackForm::pnButtonsResize() {
    // Pins the status panel to the bottom and stacks the buttons upward from just above it with
    // 8-pixel gaps, Load Settings lowest and Emergency Stop highest. The engine list then fills
    // the room above the emergency button.
    const int height = pnButtons->height();
    const int statusHeight = pnTrackStatus->height();
    pnTrackStatus->setGeometry(0, height - statusHeight, pnButtons->width(), statusHeight);
    int top = height - btnLoadSettings->height() - 8 - statusHeight;
    btnLoadSettings->move(btnLoadSettings->x(), top);
    for (QPushButton* b : {btnSaveSettings, btnLoadTrackImage, btnZoomIn, btnZoomOut, btnAddEngine,
                           static_cast<QPushButton*>(btnEmergencyStop)}) {
        top = top - b->height() - 8;
        b->move(b->x(), top);
    }
    sbEngBtns->resize(sbEngBtns->width(), btnEmergencyStop->y() - sbEngBtns->y() - 8);
}

void TTrackForm::pnEngControlResize() {
    // Splits the client width less 12 into five equal panels with 2-pixel gaps. At 212 wide each
    // panel is 40, at lefts 2, 44, 86, 128 and 170.
    const int w = (pnEngControl->ClientWidth() - 12) / 5;
    int left = 2;
    for (TPanel* p : {pnEngReverse, pnEngSlower, pnEngStop, pnEngFaster, pnEngForward}) {
        p->setGeometry(left, p->y(), w, p->height());
        left += w + 2;
    }
}

void TTrackForm::pnEngAddressResize() {
    // Keeps the up-down at the right edge of the address panel, one pixel short of the panel's
    // height.
    udEngAddress->setGeometry(pnEngAddress->ClientWidth() - udEngAddress->width(), 0,
                              udEngAddress->width(), pnEngAddress->height() - 1);
}

void TTrackForm::sbEngBtnsResize() {
    LayoutEngineButtons();
}
