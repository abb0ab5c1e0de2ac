// The DCC packet editor: the packet its OK makes from each page, the refused
// address, the repeat count, the linked boxes, the group names, the aspect
// warning, the colour box, and the keys that close it. With VANTREL_SHOTS_DIR
// set, pictures of its four pages are saved there.
#include "common/color_box.h"
#include "common/option_groups.h"
#include "support/dialog_script.h"
#include "track/vantrel_pkt.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// Page values follow the order of the editor's tabs, so the int stored in the data table picks the
// branch in okMakesPacket's switch.
enum Page { Basic, Extended, MultiFunction, Misc };

// Runs the dialog modally; `act` runs inside it once it is shown.
int RunModal(TDCCControlPacketForm& form, const std::function<void()>& act) {
    // The form is the timer's context, so the lambda runs only once exec() has started its event
    // loop, and it is dropped if the form is destroyed first; act is captured by value so the
    // caller's temporary may go out of scope.
    QTimer::singleShot(0, &form, [&form, act] {
        act();
        // A step that did not close it must not leave the test hanging.
        if (form.isVisible())
            form.reject();
    });
    // Blocks until the dialog is accepted or rejected, either by act or by the fallback reject,
    // and returns QDialog::Accepted or QDialog::Rejected.
    return form.exec();
}

} // namespace

class TestPacketEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startUpState();
    void controlsFoundByName();
    void okMakesPacket_data();
    void okMakesPacket();
    void invalidAddressRefused();
    void repeatCountDisabledOnMiscPage();
    void broadcastAndLongExcludeEachOther();
    void groupChangeRenamesBoxes_data();
    void groupChangeRenamesBoxes();
    void aspectWarning_data();
    void aspectWarning();
    void colourBoxHoldsWindowsColours();
    void enterIsOkEscapeIsCancel();
    void controlsKeepTheirValues();
    void pictures();

private:
    TDCCControlPacketForm* form = nullptr;
    DialogScript* script = nullptr;
};

void TestPacketEditor::init() {
    // A fresh script and form for each test function, so recorded messages, queued answers and
    // control values never carry over from one test to the next.
    script = new DialogScript;
    form = new TDCCControlPacketForm;
}

void TestPacketEditor::cleanup() {
    delete form;
    form = nullptr;
    // The list is copied before the script is deleted, and the check comes last so a failure still
    // leaves both objects freed.
    const QStringList unexpected = script->unexpected();
    delete script;
    script = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestPacketEditor::startUpState() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Select & Format DCC Packet"));
    // The editor must be closed with its own buttons or keys, since the title bar has no close
    // button.
    QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(form->windowFlags() & Qt::CustomizeWindowHint);
    QCOMPARE(form->PageControl1->currentWidget(), form->tbBasic);
    QStringList pages;
    for (int i = 0; i < form->PageControl1->count(); ++i)
        pages << form->PageControl1->tabText(i);
    QCOMPARE(pages, (QStringList{"Basic Accessory", "Extended Accessory", "Multi-Function F0-F28",
                                 "Miscallaneous"}));
    QCOMPARE(form->se_BA_Address->minimum(), 1);
    QCOMPARE(form->se_BA_Address->maximum(), 512);
    QCOMPARE(form->se_EA_Address->maximum(), 2044);
    QCOMPARE(form->se_EA_Value->maximum(), 255);
    QCOMPARE(form->se_MF_Address->maximum(), 10234);
    QCOMPARE(form->sePacketSendRepeats->maximum(), 9);
    QCOMPARE(form->sePacketSendRepeats->value(), 1);
    QCOMPARE(form->rg_BA_Value->ItemIndex(), 0);
    QCOMPARE(form->rg_BA_Activate->ItemIndex(), 1);
    QCOMPARE(form->rgAddressCoding->ItemIndex(), 0);
    QCOMPARE(form->rg_MF_Group->ItemIndex(), 0);
    QCOMPARE(form->rgMiscPackets->ItemIndex(), 0);
    QCOMPARE(form->cg_MF_Value->items(), (QStringList{"F1", "F2", "F3", "F4", "FL"}));
    QCOMPARE(form->rg_BA_Value->title(), QStringLiteral(" Accessory Value - DDD . . . "));
    QCOMPARE(form->rgMiscPackets->button(1)->text(),
             QStringLiteral("Broadcast Emergency Stop Packet"));
    QCOMPARE(form->edLabel->text(), QStringLiteral("Label your button"));
    QCOMPARE(form->edLabel->toolTip(), QStringLiteral("Set Packet Button label"));
    QCOMPARE(form->edColor->toolTip(), QStringLiteral("Select Packet Button Colour"));
    QCOMPARE(form->bbOK->text(), QStringLiteral("&OK"));
    QVERIFY(form->bbOK->isDefault());
    QVERIFY(form->lbWarn->isHidden());
    QVERIFY(form->lbBasicFormat->text().startsWith(QStringLiteral("NMRA FORMAT: {preamble}")));
}

void TestPacketEditor::controlsFoundByName() {
    const QList<QWidget*> controls = {form->PageControl1,
                                      form->tbBasic,
                                      form->se_BA_Address,
                                      form->rg_BA_Value,
                                      form->rg_BA_Activate,
                                      form->cbBasicAccPktBroadcast,
                                      form->tbExtended,
                                      form->se_EA_Address,
                                      form->se_EA_Value,
                                      form->rgAddressCoding,
                                      form->lbWarn,
                                      form->cbExtendedAccPktBroadcast,
                                      form->tbMultiFunction,
                                      form->se_MF_Address,
                                      form->cb_MF_Use_Broadcast,
                                      form->cb_MF_Use_Long_Address,
                                      form->rg_MF_Group,
                                      form->cg_MF_Value,
                                      form->tbMiscallaneous,
                                      form->rgMiscPackets,
                                      form->pnButtons,
                                      form->lbRepeats,
                                      form->sePacketSendRepeats,
                                      form->lbLabel,
                                      form->edLabel,
                                      form->lbColour,
                                      form->edColor,
                                      form->bbOK,
                                      form->bbCancel};
    const QStringList names = {"PageControl1",
                               "tbBasic",
                               "se_BA_Address",
                               "rg_BA_Value",
                               "rg_BA_Activate",
                               "cbBasicAccPktBroadcast",
                               "tbExtended",
                               "se_EA_Address",
                               "se_EA_Value",
                               "rgAddressCoding",
                               "lbWarn",
                               "cbExtendedAccPktBroadcast",
                               "tbMultiFunction",
                               "se_MF_Address",
                               "cb_MF_Use_Broadcast",
                               "cb_MF_Use_Long_Address",
                               "rg_MF_Group",
                               "cg_MF_Value",
                               "tbMiscallaneous",
                               "rgMiscPackets",
                               "pnButtons",
                               "lbRepeats",
                               "sePacketSendRepeats",
                               "lbLabel",
                               "edLabel",
                               "lbColour",
                               "edColor",
                               "bbOK",
                               "bbCancel"};
    // The two lists are parallel, and this size check keeps the index loop below from running past
    // the shorter one.
    QCOMPARE(controls.size(), names.size());
    QCOMPARE(form->objectName(), QStringLiteral("DCCControlPacketForm"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A null member fails here and reports the expected name instead of crashing on
        // objectName().
        QVERIFY2(controls[i], qPrintable(names[i]));
        QCOMPARE(controls[i]->objectName(), names[i]);
        // findChild returns the first match, so this also shows that no other child of the form
        // carries the same name.
        QCOMPARE(form->findChild<QWidget*>(names[i]), controls[i]);
    }
}

void TestPacketEditor::okMakesPacket_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");  // basic: output; extended: aspect; multi: group
    QTest::addColumn<int>("option"); // basic: C; extended: method; multi: ticked boxes
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<bool>("longForm");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<QString>("expected");
    // Each expected packet ends in a check byte that is the XOR of the bytes before it, e.g. 80
    // xor F8 = 78.
    QTest::newRow("basic 1") << int(Basic) << 1 << 0 << 1 << false << false << 1 << "80F878";
    QTest::newRow("basic 1 C0") << int(Basic) << 1 << 0 << 0 << false << false << 1 << "80F070";
    QTest::newRow("basic 2 out 5") << int(Basic) << 2 << 5 << 1 << false << false << 1 << "81FD7C";
    QTest::newRow("basic 512") << int(Basic) << 512 << 0 << 1 << false << false << 1 << "BF8837";
    // With broadcast ticked, address 40 yields the same bytes as address 512, so the address box
    // is ignored.
    QTest::newRow("basic broadcast")
        << int(Basic) << 40 << 0 << 1 << true << false << 1 << "BF8837";
    // The two methods differ only in the low bit of the first byte (81 against 80), and the check
    // byte follows that bit.
    QTest::newRow("ext 1 m1") << int(Extended) << 1 << 0 << 0 << false << false << 1 << "817100F0";
    QTest::newRow("ext 1 m2") << int(Extended) << 1 << 0 << 1 << false << false << 1 << "807100F1";
    QTest::newRow("ext 2044 m1") << int(Extended) << 2044 << 0 << 0 << false << false << 1
                                 << "BF0700B8";
    QTest::newRow("ext 2044 m2") << int(Extended) << 2044 << 0 << 1 << false << false << 1
                                 << "BE0700B9";
    QTest::newRow("ext broadcast m1")
        << int(Extended) << 9 << 5 << 0 << true << false << 1 << "BF0705BD";
    // Under broadcast, both methods give BF0705BD, so the method choice no longer matters.
    QTest::newRow("ext broadcast m2")
        << int(Extended) << 9 << 5 << 1 << true << false << 1 << "BF0705BD";
    // Aspect 255 is still encoded even though it draws the warning tested in aspectWarning.
    QTest::newRow("ext aspect 255")
        << int(Extended) << 1 << 255 << 0 << false << false << 1 << "8171FF0F";
    // Option bit i ticks box i, so 0x11 ticks box 0 (F1) and box 4 (FL) of the first group.
    QTest::newRow("FL F1") << int(MultiFunction) << 10 << 0 << 0x11 << false << false << 1
                           << "0A919B";
    QTest::newRow("group 1 none") << int(MultiFunction) << 10 << 0 << 0 << false << false << 1
                                  << "0A808A";
    QTest::newRow("F5") << int(MultiFunction) << 10 << 1 << 0x01 << false << false << 1 << "0AB1BB";
    QTest::newRow("F12") << int(MultiFunction) << 10 << 2 << 0x08 << false << false << 1
                         << "0AA8A2";
    // Broadcast puts 00 in place of the address byte, whatever the address box holds.
    QTest::newRow("broadcast FL") << int(MultiFunction) << 10 << 0 << 0x10 << true << false << 1
                                  << "009090";
    // Long addresses take two bytes with the top two bits set; C3E8 masked with 3FFF is 03E8,
    // which is 1000.
    QTest::newRow("long 1000") << int(MultiFunction) << 1000 << 0 << 0 << false << true << 1
                               << "C3E880AB";
    QTest::newRow("long 3") << int(MultiFunction) << 3 << 0 << 0 << false << true << 1
                            << "C0038043";
    // 128 is only accepted in long form; the same address in short form is refused in
    // invalidAddressRefused.
    QTest::newRow("long 128") << int(MultiFunction) << 128 << 0 << 0 << false << true << 1
                              << "C08080C0";
    // Groups 3 and 4 use two bytes after the address instead of one, so F13 alone gives 0A DE 01
    // plus check byte D5.
    QTest::newRow("F13") << int(MultiFunction) << 10 << 3 << 0x01 << false << false << 1
                         << "0ADE01D5";
    QTest::newRow("F13..F20") << int(MultiFunction) << 10 << 3 << 0xFF << false << false << 1
                              << "0ADEFF2B";
    QTest::newRow("F28 long 10234")
        << int(MultiFunction) << 10234 << 4 << 0x80 << false << true << 1 << "E7FADF8042";
    QTest::newRow("F21 broadcast")
        << int(MultiFunction) << 10 << 4 << 0x01 << true << false << 1 << "00DF01DE";
    // A repeat count above 1 is appended as "*N"; with a count of 1 nothing is appended.
    QTest::newRow("repeat 3") << int(MultiFunction) << 10 << 0 << 0x11 << false << false << 3
                              << "0A919B*3";
    QTest::newRow("repeat 9 basic")
        << int(Basic) << 1 << 0 << 1 << false << false << 9 << "80F878*9";
    // For Misc rows the address column picks the radio item; repeats is 3 yet no suffix appears,
    // because that page disables the repeat box.
    QTest::newRow("stop") << int(Misc) << 0 << 0 << 0 << false << false << 3 << "H";
    QTest::newRow("e-stop") << int(Misc) << 1 << 0 << 0 << false << false << 3 << "!";
    QTest::newRow("reset") << int(Misc) << 2 << 0 << 0 << false << false << 3 << "X";
}

void TestPacketEditor::okMakesPacket() {
    QFETCH(int, page);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(int, option);
    QFETCH(bool, broadcast);
    QFETCH(bool, longForm);
    QFETCH(int, repeats);
    QFETCH(QString, expected);
    form->sePacketSendRepeats->setValue(repeats);
    switch (page) {
    case Basic:
        form->PageControl1->setCurrentWidget(form->tbBasic);
        form->se_BA_Address->setValue(address);
        form->rg_BA_Value->setItemIndex(value);
        form->rg_BA_Activate->setItemIndex(option);
        form->cbBasicAccPktBroadcast->setChecked(broadcast);
        break;
    case Extended:
        form->PageControl1->setCurrentWidget(form->tbExtended);
        form->se_EA_Address->setValue(address);
        form->se_EA_Value->setValue(value);
        form->rgAddressCoding->setItemIndex(option);
        form->cbExtendedAccPktBroadcast->setChecked(broadcast);
        break;
    case MultiFunction:
        form->PageControl1->setCurrentWidget(form->tbMultiFunction);
        form->se_MF_Address->setValue(address);
        form->cb_MF_Use_Broadcast->setChecked(broadcast);
        form->cb_MF_Use_Long_Address->setChecked(longForm);
        form->rg_MF_Group->setItemIndex(value);
        // The loop is bounded by the live box count (five in group 0, eight in groups 3 and 4), so
        // option bits beyond it are ignored.
        for (int i = 0; i < form->cg_MF_Value->count(); ++i)
            form->cg_MF_Value->setChecked(i, option & (1 << i));
        break;
    case Misc:
        form->PageControl1->setCurrentWidget(form->tbMiscallaneous);
        form->rgMiscPackets->setItemIndex(address);
        break;
    }
    // A known non-empty value shows that bbOKClick overwrote PacketText rather than leaving it as
    // it was.
    form->PacketText = QStringLiteral("stale");
    // Called directly, without exec(), so no event loop is needed and any message box would have
    // to come through the script.
    form->bbOKClick();
    QCOMPARE(form->PacketText, expected);
    // No message box may appear for a valid packet.
    QVERIFY(script->messages().isEmpty());
}

void TestPacketEditor::invalidAddressRefused() {
    form->PageControl1->setCurrentWidget(form->tbMultiFunction);
    // 128 is refused as a short address here, yet accepted below once the long form is ticked.
    form->se_MF_Address->setValue(128);
    form->sePacketSendRepeats->setValue(3);
    // Preset so the check that PacketText becomes empty proves the refusal cleared it.
    form->PacketText = QStringLiteral("0A919B");
    // Queues the answer for the error box, so the modal run does not wait on a user.
    script->answerMessage(mbOK);
    const int result = RunModal(*form, [this] { form->bbOK->click(); });
    // OK still closes the dialog as accepted after the error, so RunModal's fallback reject never
    // runs.
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(script->messages(), QStringList{"Invalid address."});
    QCOMPARE(script->calls().first().type, MsgType::Error);
    QCOMPARE(script->calls().first().buttons, MsgButtons(mbOK));
    QCOMPARE(form->PacketText, QString());

    // Ticking the long form makes the same address valid without changing the address box.
    form->cb_MF_Use_Long_Address->setChecked(true);
    QVERIFY(form->MultiFunctionAddressOK());
    form->bbOKClick();
    QCOMPARE(form->PacketText, QStringLiteral("C08080C0*3"));
    // Still one message: the second OK raised no new error.
    QCOMPARE(script->messages().size(), 1);
}

void TestPacketEditor::repeatCountDisabledOnMiscPage() {
    // The Misc page is visited twice, between other pages, so the check covers the repeat box
    // being re-enabled on leaving it as well as disabled on entering it.
    for (QWidget* page : {form->tbExtended, form->tbMiscallaneous, form->tbMultiFunction,
                          form->tbMiscallaneous, form->tbBasic}) {
        form->PageControl1->setCurrentWidget(page);
        QCOMPARE(form->sePacketSendRepeats->isEnabled(), page != form->tbMiscallaneous);
    }
}

void TestPacketEditor::broadcastAndLongExcludeEachOther() {
    form->cb_MF_Use_Long_Address->setChecked(true);
    // Ticking either box unticks the other; untick is checked in both directions.
    form->cb_MF_Use_Broadcast->setChecked(true);
    QVERIFY(!form->cb_MF_Use_Long_Address->isChecked());
    form->cb_MF_Use_Long_Address->setChecked(true);
    QVERIFY(!form->cb_MF_Use_Broadcast->isChecked());
    // Unticking changes nothing else.
    form->cb_MF_Use_Long_Address->setChecked(false);
    QVERIFY(!form->cb_MF_Use_Broadcast->isChecked());
    QVERIFY(!form->cb_MF_Use_Long_Address->isChecked());
}

void TestPacketEditor::groupChangeRenamesBoxes_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("F5-F8") << 1 << QStringList{"F5", "F6", "F7", "F8"};
    QTest::newRow("F9-F12") << 2 << QStringList{"F9", "F10", "F11", "F12"};
    QTest::newRow("F13-F20") << 3
                             << QStringList{"F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20"};
    QTest::newRow("F21-F28") << 4
                             << QStringList{"F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28"};
}

void TestPacketEditor::groupChangeRenamesBoxes() {
    QFETCH(int, group);
    QFETCH(QStringList, names);
    // A box is ticked first, so the check below shows that a group change clears the ticks as well
    // as renaming the boxes.
    form->cg_MF_Value->setChecked(0, true);
    // click() is used rather than setItemIndex so the group change goes through the button's
    // signal, as a user's click would.
    form->rg_MF_Group->button(group)->click();
    QCOMPARE(form->cg_MF_Value->items(), names);
    for (int i = 0; i < form->cg_MF_Value->count(); ++i)
        QVERIFY(!form->cg_MF_Value->Checked(i));
    // Returning to group 0 restores the five names, with FL last.
    form->rg_MF_Group->button(0)->click();
    QCOMPARE(form->cg_MF_Value->items(), (QStringList{"F1", "F2", "F3", "F4", "FL"}));
}

void TestPacketEditor::aspectWarning_data() {
    QTest::addColumn<int>("aspect");
    QTest::addColumn<bool>("shown");
    QTest::newRow("31") << 31 << false;
    QTest::newRow("32") << 32 << true;
    QTest::newRow("255") << 255 << true;
    QTest::newRow("0") << 0 << false;
}

void TestPacketEditor::aspectWarning() {
    QFETCH(int, aspect);
    QFETCH(bool, shown);
    // QSpinBox emits no change signal when the value is unchanged, so moving to 100 first makes
    // the row for 0 (and any start value) still drive the warning update.
    form->se_EA_Value->setValue(100);
    form->se_EA_Value->setValue(aspect);
    // The boundary is between 31 (hidden) and 32 (shown); the text is fixed and only its
    // visibility changes.
    QCOMPARE(!form->lbWarn->isHidden(), shown);
    QCOMPARE(form->lbWarn->text(),
             QStringLiteral("NMRA Standard maximum value is 31.\nHowever some manufacturers allow "
                            "the\nfull range 0 .. 255 to be used."));
}

void TestPacketEditor::colourBoxHoldsWindowsColours() {
    TColorBox* box = form->edColor;
    // Colours are held with red in the low byte, so 0x0000FF reads back as Red and 0x00FF00 as
    // Lime.
    QCOMPARE(box->Selected(), 0xC0C0C0u);
    QCOMPARE(box->currentText(), QStringLiteral("Silver"));
    box->setSelected(0x00FF00);
    QCOMPARE(box->currentText(), QStringLiteral("Lime"));
    QCOMPARE(box->Selected(), 0x00FF00u);
    box->setSelected(0x0000FF);
    QCOMPARE(box->currentText(), QStringLiteral("Red"));
    const int named = box->count();

    // A colour not among the entries is shown and read back unchanged.
    box->setSelected(0x123456);
    QCOMPARE(box->Selected(), 0x123456u);
    // A colour with no name adds one entry; a second unnamed colour replaces that entry, so the
    // count stays at named + 1.
    QCOMPARE(box->count(), named + 1);
    // The high byte is kept as given, not masked off.
    box->setSelected(0xFF000005);
    QCOMPARE(box->Selected(), 0xFF000005u);
    QCOMPARE(box->count(), named + 1);
    // Setting a named colour again selects the existing entry by name.
    box->setSelected(0xC0C0C0);
    QCOMPARE(box->currentText(), QStringLiteral("Silver"));

    box->setSelected(0x654321);
    // The colour picked before the dialog opens survives being shown and accepted.
    const int result = RunModal(*form, [this] { form->bbOK->click(); });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form->edColor->Selected(), 0x654321u);
}

void TestPacketEditor::enterIsOkEscapeIsCancel() {
    form->PageControl1->setCurrentWidget(form->tbBasic);
    form->PacketText.clear();
    // Return in the spin box accepts the dialog through the default OK button, building the
    // start-up Basic packet 80F878.
    int result = RunModal(*form, [this] {
        form->se_BA_Address->setFocus();
        QTest::keyClick(form->se_BA_Address, Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form->PacketText, QStringLiteral("80F878"));

    form->PacketText.clear();
    // The keypad Enter key in the line edit must accept the same way as Return.
    result = RunModal(*form, [this] {
        form->edLabel->setFocus();
        QTest::keyClick(form->edLabel, Qt::Key_Enter);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form->PacketText, QStringLiteral("80F878"));

    form->PacketText = QStringLiteral("kept");
    bool closedByEscape = false;
    result = RunModal(*form, [this, &closedByEscape] {
        // Escape rejects without running OK's packet step, so PacketText keeps "kept".
        QTest::keyClick(form->edLabel, Qt::Key_Escape);
        // Read inside the lambda, before RunModal's fallback reject, to prove Escape itself closed
        // the dialog.
        closedByEscape = !form->isVisible();
    });
    QVERIFY(closedByEscape);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(form->PacketText, QStringLiteral("kept"));
}

void TestPacketEditor::controlsKeepTheirValues() {
    // Every edit is cancelled, yet the form object is reused, so the second run sees whatever the
    // controls held when Cancel was pressed.
    RunModal(*form, [this] {
        form->PageControl1->setCurrentWidget(form->tbExtended);
        form->se_EA_Address->setValue(77);
        form->se_EA_Value->setValue(40);
        form->rgAddressCoding->setItemIndex(1);
        form->se_BA_Address->setValue(300);
        form->rg_BA_Value->setItemIndex(6);
        form->cb_MF_Use_Long_Address->setChecked(true);
        form->rg_MF_Group->setItemIndex(3);
        form->cg_MF_Value->setChecked(7, true);
        form->sePacketSendRepeats->setValue(4);
        form->edLabel->setText(QStringLiteral("Whistle"));
        form->edColor->setSelected(0x00FFFF);
        form->bbCancel->click();
    });
    RunModal(*form, [this] {
        QCOMPARE(form->PageControl1->currentWidget(), form->tbExtended);
        QCOMPARE(form->se_EA_Address->value(), 77);
        QCOMPARE(form->se_EA_Value->value(), 40);
        // The aspect of 40 is above 31, so the warning must still be visible after reopening.
        QVERIFY(!form->lbWarn->isHidden());
        QCOMPARE(form->rgAddressCoding->ItemIndex(), 1);
        QCOMPARE(form->se_BA_Address->value(), 300);
        QCOMPARE(form->rg_BA_Value->ItemIndex(), 6);
        QVERIFY(form->cb_MF_Use_Long_Address->isChecked());
        QCOMPARE(form->rg_MF_Group->ItemIndex(), 3);
        QVERIFY(form->cg_MF_Value->Checked(7));
        QCOMPARE(form->sePacketSendRepeats->value(), 4);
        QCOMPARE(form->edLabel->text(), QStringLiteral("Whistle"));
        QCOMPARE(form->edColor->Selected(), 0x00FFFFu);
        form->bbOK->click();
    });
    // OK builds from the current Extended page only: address 77, aspect 40 (0x28) and method index
    // 1 give 93 71 28, check 93 xor 71 xor 28 = CA, then "*4" for the repeats.
    QCOMPARE(form->PacketText, QStringLiteral("937128CA*4"));
}

void TestPacketEditor::pictures() {
    const QString dir = qEnvironmentVariable("VANTREL_SHOTS_DIR");
    // Pictures are only wanted on request, so without the variable the test is skipped, not
    // failed.
    if (dir.isEmpty())
        QSKIP("VANTREL_SHOTS_DIR not set");
    form->se_EA_Value->setValue(40);
    form->cb_MF_Use_Long_Address->setChecked(true);
    form->se_MF_Address->setValue(1000);
    form->cg_MF_Value->setChecked(4, true);
    form->edColor->setSelected(0x00FF00);
    // The form must be shown for grab() to render laid-out pages.
    form->show();
    const char* const names[] = {"basic", "extended", "multi_function", "miscallaneous"};
    // Tab index i matches names[i], following the tab order checked in startUpState.
    for (int i = 0; i < 4; ++i) {
        form->PageControl1->setCurrentIndex(i);
        QVERIFY(form->grab().save(QDir(dir).filePath(QStringLiteral("packet_editor_") +
                                                     QLatin1String(names[i]) + ".png")));
    }
    form->hide();
}

QTEST_MAIN(TestPacketEditor)
#include "tst_packet_editor.moc"
