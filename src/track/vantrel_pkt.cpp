/*
 * A fixed-size dialog whose four tab pages each build one kind of DCC packet text. OK runs
 * bbOKClick, which reads only the page on view and leaves the result in PacketText, then accepts.
 * Callers read PacketText, edLabel and edColor after exec and treat empty text as nothing made.
 * The bit encoding itself comes from the Dcc functions, fed from the page's controls. The
 * multi-function page swaps its check boxes with the group and keeps broadcast and long address
 * exclusive, while the misc page yields a one-letter request instead of a packet.
 */
#include "track/vantrel_pkt.h"

#include "common/center_vertically.h"
#include "common/color_box.h"
#include "common/controls.h"
#include "common/dialogs.h"
#include "common/option_groups.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>

// The instance the track window shows and reads after exec; null until one is assigned.
TDCCControlPacketForm* DCCControlPacketForm = nullptr;

namespace {

// Dialog size in pixels: the tab pages take kPagesHeight from near the top, and the bottom row
// takes kRowHeight below them.
constexpr int kWidth = 560;
constexpr int kHeight = 352;
constexpr int kPagesHeight = 250;
constexpr int kRowHeight = 40;

// Built without a parent; addTab takes the page into the tab widget.
QWidget* Page(QTabWidget* tabs, const char* name, const char* caption) {
    auto* p = new QWidget;
    p->setObjectName(QLatin1String(name));
    tabs->addTab(p, QLatin1String(caption));
    return p;
}

// Sized to its caption, since the bottom row places each next widget by the label's right edge.
QLabel* Label(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(at);
    l->adjustSize();
    return l;
}

// The rect's height is ignored because the box takes its own hint height, so callers pass 0 there.
QSpinBox* SpinEdit(QWidget* parent, const char* name, int low, int high, int value,
                   const QRect& at) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setRange(low, high);
    edit->setValue(value);
    edit->setGeometry(at.x(), at.y(), at.width(), edit->sizeHint().height());
    return edit;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption, QPoint at) {
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    c->move(at);
    c->adjustSize();
    return c;
}

// The names of the function boxes of each group, in bit order.
QStringList GroupFunctions(int group) {
    // Group numbers follow rg_MF_Group's items. Group 0 and any unknown number give F1-F4 then FL,
    // so FL is bit 4 of that group.
    switch (group) {
    case 1:
        return {"F5", "F6", "F7", "F8"};
    case 2:
        return {"F9", "F10", "F11", "F12"};
    case 3:
        return {"F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20"};
    case 4:
        return {"F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28"};
    default:
        return {"F1", "F2", "F3", "F4", "FL"};
    }
}

} // namespace

// Everything is built here at once, so every member widget exists before any handler can run.
TDCCControlPacketForm::TDCCControlPacketForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DCCControlPacketForm"));
    BuildControls();
}

// Pages and bottom row are built before the connections below, which need their widgets.
void TDCCControlPacketForm::BuildControls() {
    setWindowTitle(QStringLiteral("Select & Format DCC Packet"));
    // A single fixed border and no border icons: the dialog ends by its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(4, 4, kWidth - 8, kPagesHeight);
    BuildBasicPage();
    BuildExtendedPage();
    BuildMultiFunctionPage();
    BuildMiscellaneousPage();
    PageControl1->setCurrentWidget(tbBasic);
    BuildBottomRow();

    // Below pages and row: 4 + 250 + 4 + 40 + 10 = 308. OK sits at 560 - 196 = 364 and Cancel at
    // 462, each 90 wide.
    const int buttonTop = 4 + kPagesHeight + 4 + kRowHeight + 10;
    bbOK = new QPushButton(QStringLiteral("&OK"), this);
    bbOK->setObjectName(QStringLiteral("bbOK"));
    bbOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    bbOK->setGeometry(kWidth - 2 * (90 + 8), buttonTop, 90, 27);
    bbOK->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    bbCancel->setGeometry(kWidth - (90 + 8), buttonTop, 90, 27);

    // OK closes the dialog with OK whatever its handler made of the packet.
    connect(bbOK, &QPushButton::clicked, this, [this] {
        bbOKClick();
        accept();
    });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each page change refreshes whether the repeat count applies.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            &TDCCControlPacketForm::PageControl1Change);
    connect(rg_MF_Group, &TRadioGroup::SelectionChanged, this,
            &TDCCControlPacketForm::rg_MF_GroupSelectionChanged);
    connect(cb_MF_Use_Broadcast, &QCheckBox::toggled, this,
            &TDCCControlPacketForm::cb_MF_Use_BroadcastChange);
    connect(cb_MF_Use_Long_Address, &QCheckBox::toggled, this,
            &TDCCControlPacketForm::cb_MF_Use_Long_AddressChange);
    connect(se_EA_Value, &QSpinBox::valueChanged, this, &TDCCControlPacketForm::se_EA_ValueChange);
    new ResizeWatcher(sePacketSendRepeats, [this] { sePacketSendRepeatsResize(); });
    new ResizeWatcher(edLabel, [this] { edLabelResize(); });
    new ResizeWatcher(pnButtons, [this] { pnButtonsResize(); });
    // Called once here as well, so the bottom row starts centred in its frame.
    sePacketSendRepeatsResize();
    edLabelResize();
    pnButtonsResize();
}

// Addresses show as 1 to 512 and reach the encoder as 0 to 511; value 0 and activate 1 are
// preselected.
void TDCCControlPacketForm::BuildBasicPage() {
    tbBasic = Page(PageControl1, "tbBasic", "Basic Accessory");
    se_BA_Address = SpinEdit(tbBasic, "se_BA_Address", 1, 512, 1, {72, 12, 80, 0});
    lbBAAddress = Label(tbBasic, "lbBAAddress", QStringLiteral("Address:"), {12, 12});
    CenterVertically(lbBAAddress, se_BA_Address);
    cbBasicAccPktBroadcast =
        CheckBox(tbBasic, "cbBasicAccPktBroadcast", "Use Broadcast Address", {180, 14});
    rg_BA_Value =
        new TRadioGroup(tbBasic, "rg_BA_Value", QStringLiteral(" Accessory Value - DDD . . . "),
                        {"0", "1", "2", "3", "4", "5", "6", "7"}, 4);
    rg_BA_Value->setGeometry(12, 50, 300, 80);
    rg_BA_Value->setItemIndex(0);
    rg_BA_Activate = new TRadioGroup(tbBasic, "rg_BA_Activate", QStringLiteral("Active - C . . . "),
                                     {"0", "1"}, 1);
    rg_BA_Activate->setGeometry(324, 50, 150, 80);
    rg_BA_Activate->setItemIndex(1);
    lbBasicFormat = Label(
        tbBasic, "lbBasicFormat",
        QStringLiteral("NMRA FORMAT: {preamble} 0 10AAAAAA 0 1AAACDDD 0 EEEEEEEE 1"), {12, 160});
}

void TDCCControlPacketForm::BuildExtendedPage() {
    tbExtended = Page(PageControl1, "tbExtended", "Extended Accessory");
    // Address 1 to 2044 reaches the encoder as 0 to 2043. The value spans the whole byte, and the
    // warning below shows once it passes the standard maximum.
    se_EA_Address = SpinEdit(tbExtended, "se_EA_Address", 1, 2044, 1, {72, 12, 80, 0});
    lbEAAddress = Label(tbExtended, "lbEAAddress", QStringLiteral("Address:"), {12, 12});
    CenterVertically(lbEAAddress, se_EA_Address);
    se_EA_Value = SpinEdit(tbExtended, "se_EA_Value", 0, 255, 0, {220, 12, 70, 0});
    lbEAValue = Label(tbExtended, "lbEAValue", QStringLiteral("Value"), {180, 12});
    CenterVertically(lbEAValue, se_EA_Value);
    cbExtendedAccPktBroadcast =
        CheckBox(tbExtended, "cbExtendedAccPktBroadcast", "Use Broadcast Address", {310, 14});
    rgAddressCoding = new TRadioGroup(tbExtended, "rgAddressCoding",
                                      QStringLiteral(" Address Coding Method . . . "),
                                      {"Method 1 (JMRI Default)", "Method 2 (JMRI Alternate)"}, 1);
    rgAddressCoding->setGeometry(12, 50, 240, 80);
    rgAddressCoding->setItemIndex(0);
    rgAddressCoding->setToolTip(
        QStringLiteral("Change address coding method.\nMethod 1 is NMRA Dcc library compatible."));
    lbWarn = Label(tbExtended, "lbWarn",
                   QStringLiteral("NMRA Standard maximum value is 31.\nHowever some manufacturers "
                                  "allow the\nfull range 0 .. 255 to be used."),
                   {264, 56});
    QPalette red = lbWarn->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbWarn->setPalette(red);
    // Hidden until se_EA_ValueChange sees a value above Dcc::kStandardMaxAspect.
    lbWarn->setVisible(false);
    lbExtendedFormat = Label(
        tbExtended, "lbExtendedFormat",
        QStringLiteral("NMRA FORMAT: {preamble} 0 10AAAAAA 0 0AAA0AA1 0 000XXXXX 0 EEEEEEEE 1 "),
        {12, 160});
}

void TDCCControlPacketForm::BuildMultiFunctionPage() {
    tbMultiFunction = Page(PageControl1, "tbMultiFunction", "Multi-Function F0-F28");
    // Unlike the accessory pages, this address goes to the encoder as entered. Its check against
    // the broadcast and long flags happens only at OK.
    se_MF_Address =
        SpinEdit(tbMultiFunction, "se_MF_Address", 1, Dcc::kMaxLongAddress, 1, {72, 12, 80, 0});
    lbMFAddress = Label(tbMultiFunction, "lbMFAddress", QStringLiteral("Address:"), {12, 12});
    CenterVertically(lbMFAddress, se_MF_Address);
    cb_MF_Use_Broadcast =
        CheckBox(tbMultiFunction, "cb_MF_Use_Broadcast", "Use Broadcast Address", {180, 4});
    cb_MF_Use_Long_Address =
        CheckBox(tbMultiFunction, "cb_MF_Use_Long_Address", "Use Long Address", {180, 26});
    rg_MF_Group =
        new TRadioGroup(tbMultiFunction, "rg_MF_Group", QStringLiteral(" Function Group . . . "),
                        {"Group 1 F0-F4", "Group 2 F5-F8", "Group 2 F9-F12", "Expansion F13-F20",
                         "Expansion F21-F28"},
                        1);
    rg_MF_Group->setGeometry(12, 52, 220, 150);
    rg_MF_Group->setItemIndex(0);
    // Starts with group 0's boxes, to match the preselected first group.
    cg_MF_Value = new TCheckGroup(tbMultiFunction, "cg_MF_Value",
                                  QStringLiteral(" BIT Settings . . . "), GroupFunctions(0), 2);
    cg_MF_Value->setGeometry(244, 52, 220, 150);
}

void TDCCControlPacketForm::BuildMiscellaneousPage() {
    tbMiscallaneous = Page(PageControl1, "tbMiscallaneous", "Miscallaneous");
    // The item order must match kRequests in bbOKClick: stop is H, emergency stop is !, and reset
    // is X.
    rgMiscPackets = new TRadioGroup(
        tbMiscallaneous, "rgMiscPackets", QStringLiteral(" Miscallaneous Packets . . . "),
        {"Broadcast Stop Packet", "Broadcast Emergency Stop Packet", "Reset Packet"}, 1);
    rgMiscPackets->setGeometry(12, 12, 300, 110);
    rgMiscPackets->setItemIndex(0);
}

// Widgets go left to right, each placed from the previous one's right edge. All start at y 0, and
// the resize handlers centre them vertically.
void TDCCControlPacketForm::BuildBottomRow() {
    pnButtons = new QFrame(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setFrameShape(QFrame::StyledPanel);
    pnButtons->setGeometry(4, 4 + kPagesHeight + 4, kWidth - 8, kRowHeight);
    lbRepeats = Label(pnButtons, "lbRepeats", QStringLiteral("Repeat Sends:"), {8, 0});
    // Repeats run from 1 to 9; the box starts at the label's width plus 12.
    sePacketSendRepeats =
        SpinEdit(pnButtons, "sePacketSendRepeats", 1, 9, 1, {lbRepeats->width() + 12, 0, 50, 0});
    const int labelLeft = sePacketSendRepeats->geometry().right() + 16;
    lbLabel = Label(pnButtons, "lbLabel", QStringLiteral("Label:"), {labelLeft, 0});
    edLabel = new QLineEdit(QStringLiteral("Label your button"), pnButtons);
    edLabel->setObjectName(QStringLiteral("edLabel"));
    edLabel->setToolTip(QStringLiteral("Set Packet Button label"));
    edLabel->setGeometry(lbLabel->geometry().right() + 4, 0, 140, edLabel->sizeHint().height());
    const int colourLeft = edLabel->geometry().right() + 16;
    lbColour = Label(pnButtons, "lbColour", QStringLiteral("Colour:"), {colourLeft, 0});
    edColor = new TColorBox(pnButtons, "edColor");
    edColor->setToolTip(QStringLiteral("Select Packet Button Colour"));
    // The colour box takes what is left of the row: the 552-wide frame, less the colour label's
    // right edge, less 12.
    edColor->setGeometry(lbColour->geometry().right() + 4, 0,
                         pnButtons->width() - lbColour->geometry().right() - 12,
                         edColor->sizeHint().height());
}

// Handlers ------------------------------------------------------------------

void TDCCControlPacketForm::bbOKClick() {
    // Cleared first, so an invalid multi-function address ends with empty text, which callers
    // treat as nothing to add or change.
    PacketText.clear();
    QWidget* page = PageControl1->currentWidget();
    if (page == tbBasic) {
        // The address is reduced by one; value and activate are the radio indices as they stand.
        PacketText = BasicAccessoryPacket(
            quint16(se_BA_Address->value() - 1), quint8(rg_BA_Value->ItemIndex()),
            rg_BA_Activate->ItemIndex(), cbBasicAccPktBroadcast->isChecked());
    } else if (page == tbExtended) {
        PacketText =
            ExtendedPacketFor(quint16(se_EA_Address->value() - 1), quint8(se_EA_Value->value()),
                              cbExtendedAccPktBroadcast->isChecked());
    } else if (page == tbMultiFunction) {
        // Not reduced by one, unlike the accessory addresses.
        const auto address = quint16(se_MF_Address->value());
        if (!MultiFunctionAddressOK()) {
            MessageDlg(QStringLiteral("Invalid address."), MsgType::Error, mbOK);
        } else {
            // The group index picks the instruction: 0 to 2 make a function group packet, 3 and 4
            // a feature expansion packet.
            switch (rg_MF_Group->ItemIndex()) {
            case 0:
                PacketText = FunctionGroupPacket(address, Dcc::kGroupOne);
                break;
            case 1:
                PacketText = FunctionGroupPacket(address, Dcc::kGroupTwoF5F8);
                break;
            case 2:
                PacketText = FunctionGroupPacket(address, Dcc::kGroupTwoF9F12);
                break;
            case 3:
                PacketText = FeatureExpansionPacket(address, Dcc::kExpansionF13);
                break;
            case 4:
                PacketText = FeatureExpansionPacket(address, Dcc::kExpansionF21);
                break;
            default:
                break;
            }
        }
    }
    // Repeats apply to every page's text; on the misc page the request letter then takes its
    // place.
    PacketText = Dcc::WithRepeats(PacketText, sePacketSendRepeats->value());
    if (page == tbMiscallaneous) {
        // PacketButtonClick turns H into RequestStopAll(true), ! into RequestStopAll(false) and X
        // into RequestDccReset, so these letters never go out as packet text.
        static const char* const kRequests[] = {"H", "!", "X"};
        const int index = rgMiscPackets->ItemIndex();
        if (index >= 0 && index < 3)
            PacketText = QLatin1String(kRequests[index]);
    }
}

QString TDCCControlPacketForm::ExtendedPacketFor(quint16 Address, quint8 Aspect,
                                                 bool Broadcast) const {
    // Item 0 of rgAddressCoding selects Method1; any other item selects Method2.
    return Dcc::ExtendedAccessoryFor(Address, Aspect, Broadcast,
                                     rgAddressCoding->ItemIndex() == 0
                                         ? Dcc::AddressCoding::Method1
                                         : Dcc::AddressCoding::Method2);
}

// Box i sets bit i, for at most eight boxes. In group 0, F2 and FL ticked give bits 1 and 4, a
// value of 18.
quint8 TDCCControlPacketForm::FunctionBits() const {
    int bits = 0;
    for (int i = 0; i < cg_MF_Value->count() && i < 8; ++i)
        if (cg_MF_Value->Checked(i))
            bits |= 1 << i;
    return quint8(bits);
}

// Both packet makers share the same bits and the same two address flags.
QString TDCCControlPacketForm::FunctionGroupPacket(quint16 Address, quint8 Instruction) const {
    return Dcc::FunctionGroupPacket(Address, Instruction, FunctionBits(),
                                    cb_MF_Use_Broadcast->isChecked(),
                                    cb_MF_Use_Long_Address->isChecked());
}

QString TDCCControlPacketForm::FeatureExpansionPacket(quint16 Address, quint8 Instruction) const {
    return Dcc::FeatureExpansionPacket(Address, Instruction, FunctionBits(),
                                       cb_MF_Use_Broadcast->isChecked(),
                                       cb_MF_Use_Long_Address->isChecked());
}

// Validity depends on the broadcast and long-address flags as well as on the number.
bool TDCCControlPacketForm::MultiFunctionAddressOK() const {
    return Dcc::MultiFunctionAddressOK(se_MF_Address->value(), cb_MF_Use_Broadcast->isChecked(),
                                       cb_MF_Use_Long_Address->isChecked());
}

void TDCCControlPacketForm::PageControl1Change() {
    // Repeats mean nothing for the one-letter requests of the misc page.
    sePacketSendRepeats->setEnabled(PageControl1->currentWidget() != tbMiscallaneous);
}

void TDCCControlPacketForm::rg_MF_GroupSelectionChanged() {
    // Fresh boxes: ticks meant for one group's functions never carry over to
    // another group's.
    cg_MF_Value->setItems(GroupFunctions(rg_MF_Group->ItemIndex()));
}

void TDCCControlPacketForm::cb_MF_Use_BroadcastChange() {
    // Unchecking the other box fires its handler, which does nothing for an unchecked box, so the
    // pair cannot loop.
    if (cb_MF_Use_Broadcast->isChecked())
        cb_MF_Use_Long_Address->setChecked(false);
}

void TDCCControlPacketForm::cb_MF_Use_Long_AddressChange() {
    // The same rule, seen from the other box.
    if (cb_MF_Use_Long_Address->isChecked())
        cb_MF_Use_Broadcast->setChecked(false);
}

void TDCCControlPacketForm::se_EA_ValueChange() {
    // The spin box still accepts up to 255; only the label reacts.
    lbWarn->setVisible(se_EA_Value->value() > Dcc::kStandardMaxAspect);
}

// Each resize handler centres one label and its edit in the frame's height.
void TDCCControlPacketForm::sePacketSendRepeatsResize() {
    CenterVertically(lbRepeats, pnButtons);
    CenterVertically(sePacketSendRepeats, pnButtons);
}

void TDCCControlPacketForm::edLabelResize() {
    CenterVertically(lbLabel, pnButtons);
    CenterVertically(edLabel, pnButtons);
}

void TDCCControlPacketForm::pnButtonsResize() {
    CenterVertically(lbColour, pnButtons);
    CenterVertically(edColor, pnButtons);
}
