// Packet buttons on the track diagram: adding through the packet editor,
// what a click sends or requests, editing, moving, deleting, their menus,
// and their sections in the layout file.
#include "common/color_box.h"
#include "common/controls.h"
#include "common/ini_file.h"
#include "common/option_groups.h"
#include "common/picture_box.h"
#include "track/packet_button.h"
#include "track/track_fixture.h"
#include "track/track_form.h"
#include "track/vantrel_pkt.h"

#include "support/test_helpers.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using Writes = QList<QByteArray>;

namespace {

constexpr quint32 clYellow = 0x00FFFF;

// Runs `act` inside the packet editor once the handler under test has opened
// it; a step that leaves it open ends it with Cancel.
void WhenEditorOpens(std::function<void(TDCCControlPacketForm*)> act) {
    // The zero-delay timer fires only once the handler's modal editor is running, so act sees the
    // open editor. Calling act directly would run it before the handler opened the editor.
    QTimer::singleShot(0, DCCControlPacketForm, [act] {
        act(DCCControlPacketForm);
        // If act left the editor open, rejecting it lets the handler's call return instead of
        // hanging the test.
        if (DCCControlPacketForm->isVisible())
            DCCControlPacketForm->reject();
    });
}

// Composes short address 10, FL and F1 on, sent three times: "0A919B*3".
void ComposeFunctionPacket(TDCCControlPacketForm* form) {
    form->PageControl1->setCurrentWidget(form->tbMultiFunction);
    form->se_MF_Address->setValue(10);
    form->cb_MF_Use_Broadcast->setChecked(false);
    form->cb_MF_Use_Long_Address->setChecked(false);
    form->rg_MF_Group->setItemIndex(0);
    // Items 0 and 4 are checked and every other item is cleared, so nothing left from an earlier
    // opening stays on.
    for (int i = 0; i < form->cg_MF_Value->count(); ++i)
        form->cg_MF_Value->setChecked(i, i == 0 || i == 4);
    form->sePacketSendRepeats->setValue(3);
}

// A multi-function address the editor refuses: OK then makes no packet.
void ComposeRefusedAddress(TDCCControlPacketForm* form) {
    form->PageControl1->setCurrentWidget(form->tbMultiFunction);
    // Address 128, with neither broadcast nor long address, is refused. OK then shows "Invalid
    // address." and makes no packet.
    form->se_MF_Address->setValue(128);
    form->cb_MF_Use_Broadcast->setChecked(false);
    form->cb_MF_Use_Long_Address->setChecked(false);
}

// Gives the decimal text of value, used to build the expected file bytes.
QByteArray Num(int value) {
    return QByteArray::number(value);
}

} // namespace

// Every slot starts from an open track window whose shown engine has already been selected, plus
// an empty temporary directory for saved files.
class TestTrackPackets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void menus();
    void addNothing_data();
    void addNothing();
    void addPlacesButton();
    void clickSendsOrRequests_data();
    void clickSendsOrRequests();
    void clickWhileAControlMovesOnlyEndsTheMove();
    void moveButton();
    void editKeepsEverythingWithoutAPacket_data();
    void editKeepsEverythingWithoutAPacket();
    void editTakesNewPacket();
    void editKeepsAColourNotInTheBox();
    void deleteHides();
    void deletingTheMovingButtonEndsTheMove();
    void savedExactly();
    void savedPositionsIgnoreScrolling();
    void pictures();

private:
    // Creates a button the way the add handler leaves it, without going through the editor. The
    // button is appended to PacketButtons, the list that saving, zooming and deleting go by, as
    // deleteHides shows.
    TPacketButton* addButton(const QString& packet, const QString& caption, quint32 colour,
                             QPoint at);
    TrackFixture* f = nullptr;
    // Deleted in cleanup, which removes the directory and the files saved in it.
    QTemporaryDir* dir = nullptr;
};

void TestTrackPackets::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    f->open();
    f->tick(); // selects the shown engine
}

void TestTrackPackets::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    delete dir;
    dir = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

TPacketButton* TestTrackPackets::addButton(const QString& packet, const QString& caption,
                                           quint32 colour, QPoint at) {
    TPacketButton* button = TrackForm->CreatePacketButton();
    TrackForm->PacketButtons.append(button);
    button->Hint = packet;
    button->setCaption(caption);
    button->setColor(colour);
    // The position is in the scroll box's content widget, so it does not change when the view
    // scrolls.
    button->move(at);
    return button;
}

void TestTrackPackets::menus() {
    QStringList picture;
    for (const QAction* a : TrackForm->pumuMainOptions->actions())
        picture << a->text();
    const qsizetype add = picture.indexOf(QStringLiteral("Add DCC Packet Control"));
    QVERIFY(add >= 0);
    // The add item must come directly before Hide Engine Panel in the main options menu.
    QCOMPARE(picture.value(add + 1), QStringLiteral("Hide Engine Panel"));
    QCOMPARE(TrackForm->pumoAddDCCPacketControl->objectName(),
             QStringLiteral("pumoAddDCCPacketControl"));
    QStringList buttonMenu;
    // Each action of the button menu is checked by object name and text together, in order.
    for (const QAction* a : TrackForm->pumuPktButton->actions())
        buttonMenu << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(buttonMenu, (QStringList{"MenuItem6=Move Button", "MenuItem7=Edit Send Packet",
                                      "MenuItem8=Delete Button"}));
}

void TestTrackPackets::addNothing_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("OK without a packet") << false;
}

void TestTrackPackets::addNothing() {
    QFETCH(bool, cancel);
    // Only the OK path shows the invalid-address message, so an answer is queued for it alone. Any
    // unqueued message would fail in cleanup.
    if (!cancel)
        f->script.answerMessage(mbOK);
    WhenEditorOpens([cancel](TDCCControlPacketForm* form) {
        ComposeRefusedAddress(form);
        (cancel ? form->bbCancel : form->bbOK)->click();
    });
    // Triggering the action reaches the handler through its signal, while addPlacesButton calls
    // the handler directly.
    TrackForm->pumoAddDCCPacketControl->trigger();
    QCOMPARE(f->script.messages(),
             cancel ? QStringList() : QStringList{QStringLiteral("Invalid address.")});
    // Neither path may leave a button in the list or in the scroll box, or mark the layout
    // modified.
    QVERIFY(TrackForm->PacketButtons.isEmpty());
    QVERIFY(TrackForm->ScrollBox1->widget()->findChildren<TPacketButton*>().isEmpty());
    QVERIFY(!TrackForm->LayoutModified);
}

void TestTrackPackets::addPlacesButton() {
    // The last mouse position is where the new button gets centred.
    TrackForm->LastMouseX = 200;
    TrackForm->LastMouseY = 150;
    WhenEditorOpens([](TDCCControlPacketForm* form) {
        ComposeFunctionPacket(form);
        form->edLabel->setText(QStringLiteral("Horn"));
        form->edColor->setSelected(clLime);
        form->bbOK->click();
    });
    TrackForm->pumoAddDCCPacketControlClick();
    QCOMPARE(TrackForm->PacketButtons.size(), 1);
    auto* button = qobject_cast<TPacketButton*>(TrackForm->PacketButtons.first());
    QVERIFY(button);
    QCOMPARE(button->Hint, QStringLiteral("0A919B*3"));
    QCOMPARE(button->Caption(), QStringLiteral("Horn"));
    QCOMPARE(button->Color(), clLime);
    QCOMPARE(button->parentWidget(), TrackForm->ScrollBox1->widget());
    QVERIFY(button->isVisibleTo(TrackForm));
    QCOMPARE(button->toolTip(), QString());
    QCOMPARE(button->size(), button->sizeHint());
    // The button takes its size hint and is centred on the mouse point. x is 200 minus half the
    // width, and y is 150 minus half the height.
    QCOMPARE(button->x(), 200 - button->width() / 2);
    QCOMPARE(button->y(), 150 - button->height() / 2);
    QVERIFY(TrackForm->LayoutModified);

    // A longer label makes a wider button.
    const int narrow = button->width();
    // setCaption resizes the button to fit its text.
    button->setCaption(QStringLiteral("A much longer label for the horn"));
    QVERIFY(button->width() > narrow);
}

void TestTrackPackets::clickSendsOrRequests_data() {
    QTest::addColumn<QString>("packet");
    QTest::addColumn<Writes>("expected");
    QTest::addColumn<int>("request");
    // A plain packet goes out as one PQ line with the packet text as it is, repeat suffix
    // included. H, ! and X are raised instead as requests in Timer->Tag, which the next tick sends
    // twice. An empty packet sends nothing.
    QTest::newRow("packet repeated") << "0A919B*3" << Writes{"PQ0A919B*3\n"} << 0;
    QTest::newRow("long packet") << "E7FADF8042" << Writes{"PQE7FADF8042\n"} << 0;
    QTest::newRow("stop all") << "H" << Writes{"H", "H"} << kStopAllRequest;
    QTest::newRow("e-stop") << "!" << Writes{"!", "!"} << kEmergencyStopRequest;
    QTest::newRow("reset") << "X" << Writes{"X", "X"} << kDccResetRequest;
    QTest::newRow("empty") << "" << Writes{} << 0;
}

void TestTrackPackets::clickSendsOrRequests() {
    QFETCH(QString, packet);
    QFETCH(Writes, expected);
    QFETCH(int, request);
    // With the timer stopped, only the test's own ticks send. f->writes() drops what was already
    // pending.
    TrackForm->Timer->stop(); // ticks by hand only
    f->writes();
    // Panel 3 is switched on so the test can see whether the click switches panels off.
    TrackForm->FunctionPanels[3]->Tag = 3 + 32;
    TPacketButton* button = addButton(packet, QStringLiteral("P"), clSilver, {10, 10});
    // The flag is cleared after adding, so the last check shows that a click alone does not mark
    // the layout.
    TrackForm->LayoutModified = false;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(TrackForm->Timer->Tag, request);
    // Only a queued packet counts as a command that is no accessory command.
    QCOMPARE(TrackForm->pumoDCCConceptsSetup->isEnabled(), expected.isEmpty() || request != 0);
    // WithoutPoll drops the status polls. The first tick must hold exactly the click's output, and
    // the second nothing more.
    QCOMPARE(WithoutPoll(f->tick()), expected);
    QCOMPARE(WithoutPoll(f->tick()), Writes{});
    // Only the reset request switches the function panels off.
    QCOMPARE(TrackForm->FunctionPanels[3]->Tag, request == kDccResetRequest ? 3 : 35);
    // Clicking does not recolour the button.
    QCOMPARE(button->Color(), clSilver);
    QVERIFY(!TrackForm->LayoutModified);
}

void TestTrackPackets::clickWhileAControlMovesOnlyEndsTheMove() {
    TrackForm->Timer->stop();
    f->writes();
    auto* moving = new QWidget(TrackForm->ScrollBox1->widget()); // a point control in move mode
    // While MovingControl is set, a click on a packet button only ends the move and sends nothing.
    // The second click, with no move under way, sends the packet.
    TrackForm->MovingControl = moving;
    TPacketButton* button =
        addButton(QStringLiteral("0A808A"), QStringLiteral("P"), clSilver, {40, 40});
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!TrackForm->MovingControl);
    QCOMPARE(WithoutPoll(f->tick()), Writes{});
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(WithoutPoll(f->tick()), Writes{"PQ0A808A\n"});

    // The same holds for a request packet: during a move, no request is set and nothing is sent.
    TrackForm->MovingControl = moving;
    button->Hint = QStringLiteral("!");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(TrackForm->Timer->Tag, 0);
    QCOMPARE(WithoutPoll(f->tick()), Writes{});
}

void TestTrackPackets::moveButton() {
    TPacketButton* button = addButton(QStringLiteral("H"), QStringLiteral("Stop"), clRed, {5, 5});
    // The menu items act on the component stored here. It is set by hand because no popup was
    // actually opened.
    TrackForm->pumuPktButtonPopupComponent = button;
    // Move Button makes this button the moving control and marks the layout modified. The next
    // click only drops the move, without raising the stop request.
    TrackForm->MenuItem6->trigger();
    QCOMPARE(TrackForm->MovingControl, button);
    QVERIFY(TrackForm->LayoutModified);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!TrackForm->MovingControl);
    QCOMPARE(TrackForm->Timer->Tag, 0);
}

void TestTrackPackets::editKeepsEverythingWithoutAPacket_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("OK without a packet") << false;
    QTest::newRow("cancelled") << true;
}

void TestTrackPackets::editKeepsEverythingWithoutAPacket() {
    QFETCH(bool, cancel);
    TPacketButton* button = addButton(QStringLiteral("H"), QStringLiteral("Stop"), clRed, {5, 5});
    TrackForm->pumuPktButtonPopupComponent = button;
    // Only OK, with the refused address, shows the message.
    if (!cancel)
        f->script.answerMessage(mbOK);
    QString shownLabel;
    quint32 shownColour = 0;
    // The editor must open with the button's current label and colour. These are then changed
    // before OK or Cancel.
    WhenEditorOpens([&, cancel](TDCCControlPacketForm* form) {
        shownLabel = form->edLabel->text();
        shownColour = form->edColor->Selected();
        ComposeRefusedAddress(form);
        form->edLabel->setText(QStringLiteral("Changed"));
        form->edColor->setSelected(clLime);
        (cancel ? form->bbCancel : form->bbOK)->click();
    });
    TrackForm->MenuItem7->trigger();
    QCOMPARE(shownLabel, QStringLiteral("Stop"));
    QCOMPARE(shownColour, clRed);
    QCOMPARE(button->Hint, QStringLiteral("H"));
    QCOMPARE(button->Caption(), QStringLiteral("Stop"));
    QCOMPARE(button->Color(), clRed);
    // Neither way changes the button's packet, caption or colour, or marks the layout modified.
    QVERIFY(!TrackForm->LayoutModified);
    // The editor keeps what was typed for its next opening.
    QCOMPARE(DCCControlPacketForm->edLabel->text(), QStringLiteral("Changed"));
}

void TestTrackPackets::editTakesNewPacket() {
    TPacketButton* button = addButton(QStringLiteral("H"), QStringLiteral("Stop"), clRed, {5, 5});
    TrackForm->pumuPktButtonPopupComponent = button;
    WhenEditorOpens([](TDCCControlPacketForm* form) {
        ComposeFunctionPacket(form);
        form->edLabel->setText(QStringLiteral("Lights and bell"));
        form->edColor->setSelected(clYellow);
        form->bbOK->click();
    });
    // The edit takes the new packet, label and colour and resizes to the new caption's size hint.
    // The button keeps its position.
    TrackForm->MenuItem7Click();
    QCOMPARE(button->Hint, QStringLiteral("0A919B*3"));
    QCOMPARE(button->Caption(), QStringLiteral("Lights and bell"));
    QCOMPARE(button->Color(), clYellow);
    QCOMPARE(button->size(), button->sizeHint());
    QCOMPARE(button->pos(), QPoint(5, 5));
    QVERIFY(TrackForm->LayoutModified);
}

void TestTrackPackets::editKeepsAColourNotInTheBox() {
    // 0x123456 is meant to be a colour the editor's colour box does not offer. OK must keep it on
    // the button.
    TPacketButton* button = addButton(QStringLiteral("H"), QStringLiteral("Odd"), 0x123456, {5, 5});
    TrackForm->pumuPktButtonPopupComponent = button;
    WhenEditorOpens([](TDCCControlPacketForm* form) {
        form->PageControl1->setCurrentWidget(form->tbBasic);
        form->bbOK->click();
    });
    TrackForm->MenuItem7Click();
    // Only the start of the packet that the basic page produced is checked.
    QCOMPARE(button->Hint.left(6), QStringLiteral("80F878"));
    QCOMPARE(button->Color(), 0x123456u);
}

void TestTrackPackets::deleteHides() {
    TPacketButton* kept = addButton(QStringLiteral("H"), QStringLiteral("Stop"), clRed, {5, 5});
    const QPointer<TPacketButton> button =
        addButton(QStringLiteral("0A808A"), QStringLiteral("Off"), clSilver, {60, 60});
    // Reopened: the layout counts as saved.
    TrackForm->reject();
    f->open();
    QVERIFY(!TrackForm->LayoutModified);
    TrackForm->pumuPktButtonPopupComponent = button;
    // Delete Button hides the object without destroying it and takes it out of PacketButtons. It
    // does not mark the layout modified.
    TrackForm->MenuItem8->trigger();
    QVERIFY(button);
    QVERIFY(button->isHidden());
    QCOMPARE(TrackForm->PacketButtons, QList<QWidget*>{kept});
    QVERIFY(!TrackForm->LayoutModified);
    // Zooming and saving see only the listed button; closing asks nothing.
    IniFile ini;
    // WriteLayout writes one Packet section per listed button, numbered from 1, plus the Count in
    // Packet_Control.
    TrackForm->WriteLayout(ini);
    QCOMPARE(ini.ReadInteger("Packet_Control", "Count", -1), 1);
    QCOMPARE(ini.ReadString("Packet_1", "Label", ""), QStringLiteral("Stop"));
    QCOMPARE(ini.ReadString("Packet_2", "Label", "none"), QStringLiteral("none"));
    // Zooming in moves only listed buttons: the kept one goes from 5 to 6, while the deleted one
    // stays at 60.
    TrackForm->btnZoomIn->click();
    QCOMPARE(button->pos(), QPoint(60, 60));
    QCOMPARE(kept->pos(), QPoint(6, 6));
    // Because deleting did not mark the layout, closing asks no save question.
    TrackForm->reject();
    QCOMPARE(f->script.messages(), QStringList{});
}

void TestTrackPackets::deletingTheMovingButtonEndsTheMove() {
    TPacketButton* button = addButton(QStringLiteral("H"), QStringLiteral("Stop"), clRed, {5, 5});
    TPacketButton* other =
        addButton(QStringLiteral("0A808A"), QStringLiteral("Off"), clSilver, {60, 60});
    TrackForm->pumuPktButtonPopupComponent = button;
    // Move and then delete the same button. Deleting must clear MovingControl, or the click on the
    // other button would only end the move and send nothing.
    TrackForm->MenuItem6Click();
    TrackForm->MenuItem8Click();
    QVERIFY(!TrackForm->MovingControl);
    TrackForm->Timer->stop();
    f->writes();
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(WithoutPoll(f->tick()), Writes{"PQ0A808A\n"});
}

void TestTrackPackets::savedExactly() {
    addButton(QStringLiteral("0A919B*3"), QStringLiteral("Horn"), clLime, {120, 64});
    addButton(QStringLiteral("H"), QStringLiteral("Stop all"), clSilver, {7, 300});
    const QString name = dir->filePath("packets.dsf");
    // The save dialog is answered with a file in the temporary directory.
    f->script.answerFile(name);
    TrackForm->btnSaveSettingsClick();

    // FL and F1 to F28 are each saved as 65280, the same value that lime takes in Packet_1.
    QByteArray colours = "FL_Colour=65280\r\n";
    for (int n = 1; n <= 28; ++n)
        colours += "F" + Num(n) + "_Colour=65280\r\n";
    // The file is compared byte for byte: CRLF line endings, a blank line between sections, and
    // sections in a fixed order. Silver is saved as 12632256.
    const QByteArray expected =
        "[Window]\r\nWidth=" + Num(TrackForm->width()) + "\r\nHeight=" + Num(TrackForm->height()) +
        "\r\nTop=" + Num(TrackForm->y()) + "\r\nLeft=" + Num(TrackForm->x()) +
        "\r\n\r\n[Track]\r\nImage=\r\nImage_Width=" + Num(TrackForm->imTrack->width()) +
        "\r\nImage_Height=" + Num(TrackForm->imTrack->height()) +
        "\r\n\r\n[Engine]\r\nCount=0\r\n\r\n[Point_Control]\r\nCount=0\r\n"
        "\r\n[Packet_Control]\r\nCount=2\r\n"
        "\r\n[Packet_1]\r\nLabel=Horn\r\nPQ=0A919B*3\r\nX=120\r\nY=64\r\nColour=65280\r\n"
        "\r\n[Packet_2]\r\nLabel=Stop all\r\nPQ=H\r\nX=7\r\nY=300\r\nColour=12632256\r\n"
        "\r\n[Functions]\r\nPanelSize=" +
        Num(TrackForm->FunctionPanels[1]->width()) + "\r\n" + colours +
        "\r\n[Engine_Forms]\r\nCount=0\r\n";
    QCOMPARE(ReadAll(name), expected);
    // A successful save clears LayoutModified.
    QVERIFY(!TrackForm->LayoutModified);
}

void TestTrackPackets::savedPositionsIgnoreScrolling() {
    // The window is smaller than the 2400 by 1800 content, so the scroll bars have range. The
    // check that the horizontal value is above zero confirms that scrolling took place.
    TrackForm->resize(640, 480);
    TrackForm->imTrack->resize(2400, 1800);
    TrackForm->ScrollBox1->widget()->resize(2400, 1800);
    addButton(QStringLiteral("H"), QStringLiteral("Far"), clSilver, {2000, 1500});
    TrackForm->ScrollBox1->horizontalScrollBar()->setValue(1700);
    TrackForm->ScrollBox1->verticalScrollBar()->setValue(1400);
    QVERIFY(TrackForm->ScrollBox1->horizontalScrollBar()->value() > 0);
    IniFile ini;
    TrackForm->WriteLayout(ini);
    // The saved X and Y are content coordinates, unchanged by the scroll offsets.
    QCOMPARE(ini.ReadInteger("Packet_1", "X", -1), 2000);
    QCOMPARE(ini.ReadInteger("Packet_1", "Y", -1), 1500);
}

void TestTrackPackets::pictures() {
    // The test runs only when the variable names an output directory, and is skipped otherwise.
    const QString shots = qEnvironmentVariable("VANTREL_SHOTS_DIR");
    if (shots.isEmpty())
        QSKIP("VANTREL_SHOTS_DIR not set");
    QImage picture(544, 504, QImage::Format_RGB32);
    picture.fill(QColor(230, 240, 220));
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::darkGray, 6));
    painter.drawLine(20, 250, 520, 250);
    painter.drawLine(150, 250, 350, 120);
    painter.end();
    // A drawn track picture gives the buttons a background.
    TrackForm->imTrack->setPicture(QPixmap::fromImage(picture));
    addButton(QStringLiteral("0A919B*3"), QStringLiteral("Lights"), clLime, {60, 200});
    addButton(QStringLiteral("H"), QStringLiteral("Stop all"), clRed, {200, 300});
    addButton(QStringLiteral("X"), QStringLiteral("Reset"), clYellow, {360, 90});
    addButton(QStringLiteral("0ADE01D5"), QStringLiteral("F13"), 0x123456, {420, 300});
    TrackForm->resize(800, 600);
    // grab renders the window into a pixmap, and save returns false if the file cannot be written.
    QVERIFY(TrackForm->grab().save(QDir(shots).filePath("track_packet_buttons.png")));
}

QTEST_MAIN(TestTrackPackets)
#include "tst_track_packets.moc"
