// The track diagram in the track window: the picture and its dialog, zoom,
// point controls with their queries, clicks and move mode, the setup check,
// accessory address learning, the diagram in the layout file and a look at the
// whole diagram.
#include "common/color_box.h"
#include "common/controls.h"
#include "common/option_groups.h"
#include "common/picture_box.h"
#include "common/sounds.h"
#include "track/eng_form.h"
#include "track/packet_button.h"
#include "track/point_control.h"
#include "track/track_fixture.h"
#include "track/track_form.h"
#include "track/track_picture.h"
#include "track/vantrel_pkt.h"

#include "support/hostile_files.h"
#include "support/test_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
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

// This is the colour the setup check gives some conflicting controls, as setupCheckConflicts
// expects. A packet button given this colour shows as pure yellow in the zoomed screenshot.
constexpr quint32 clYellow = 0x00FFFF;

// A short write counts as a failure, as does a file that cannot be opened.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The move is sent straight to the widget with no button held, so its mouse-move handler runs
// without a real cursor. The global position is derived from the same local point.
void MoveMouse(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// What the track window looked like while its open dialog was shown.
class OpenDialogWatch {
public:
    // The callback runs while the scripted open dialog is up and records what the window looked
    // like then. It captures this, so the watch must outlive the dialog.
    explicit OpenDialogWatch(DialogScript& script) : script_(script) {
        script_.whileOpenDialog = [this](const FileDialogOptions& options) {
            opened = true;
            caption = options.caption;
            filters = options.nameFilters;
            // This is false if the track window stopped its timer before showing the dialog.
            timerRan = TrackForm->Timer->isActive();
            for (const QPointer<TEngineForm>& window : TrackForm->EngineWindows)
                anyWindowShown = anyWindowShown || (window && window->isVisible());
        };
    }
    // The callback is removed so that a later dialog in the same test does not call into a watch
    // that no longer exists.
    ~OpenDialogWatch() { script_.whileOpenDialog = nullptr; }
    // Copying is refused because the installed callback points at this object.
    OpenDialogWatch(const OpenDialogWatch&) = delete;
    OpenDialogWatch& operator=(const OpenDialogWatch&) = delete;

    bool opened = false;
    // It starts true, so a check on !timerRan passes only when the callback ran and saw the timer
    // stopped.
    bool timerRan = true;
    bool anyWindowShown = false;
    QString caption;
    QStringList filters;

private:
    DialogScript& script_;
};

} // namespace

// These are widget tests of the track window's diagram, driven through its menu actions, buttons
// and mouse events. A scripted fixture answers every input, message and file dialog. QTEST_MAIN
// provides the QApplication the widgets need.
class TestTrackDiagram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void menus();
    void addingEightPoints();
    void addingCancelledOrChanged();
    void addressQuery_data();
    void addressQuery();
    void valueQuery_data();
    void valueQuery();
    void hintQuery();
    void clickSendsValueAndColours();
    void clickSendsValueAsTyped();
    void moveMode();
    void deletingEndsMove();
    void setupCheckTooFew();
    void setupCheckCancelled();
    void setupCheckConflicts();
    void setupCheckClean();
    void learningRefused_data();
    void learningRefused();
    void learningSendsWhileInformationOpen();
    void learningItemEnabledUntilOtherCommand();
    void zoom_data();
    void zoom();
    void zoomOutThenIn();
    void zoomRefusedPastLargestWidget();
    void pictureFormats_data();
    void pictureFormats();
    void pictureLimits_data();
    void pictureLimits();
    void pictureContentDecides();
    void pictureDialogCancelled();
    void pictureThatFailsChangesNothing();
    void savedPointSections();
    void savedDiagramMatchesGoldenFile();
    void zoomedDiagramShowsItsColours();

private:
    TPointControl* addPoint(const QString& label, int address, const QString& value);
    // What reached the controller since the last call, polls left out, after
    // one more tick has sent what is queued.
    Writes wire();
    QString writeImage(const char* name, const char* format, QSize size);
    // Adds a packet button through the packet editor.
    TPacketButton* addPacketButton(std::function<void(TDCCControlPacketForm*)> compose,
                                   const QString& label, quint32 colour);

    // A fresh fixture is built in init and deleted in cleanup, so no state passes from one test to
    // the next.
    TrackFixture* f = nullptr;
    QTemporaryDir* dir = nullptr;
    // These are the sound kinds played since init, in order, collected through the installed sound
    // sink.
    QList<quint8> sounds;
};

// The fixture comes first, then a temporary directory, then the sound sink, so that sounds made
// while opening are caught. After the window opens, one tick runs and LayoutModified is cleared,
// so each test starts from an unmodified layout.
void TestTrackDiagram::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    sounds.clear();
    InstallSoundSink([this](quint8 kind) { sounds << kind; });
    f->open();
    f->tick();
    TrackForm->LayoutModified = false;
}

// The script's unexpected calls are read before the fixture that owns the script is deleted. The
// check comes last, so a failing check still frees everything.
void TestTrackDiagram::cleanup() {
    InstallSoundSink({});
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    delete dir;
    dir = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

// Only the exact poll "?TS\n" is dropped. Every other write from the tick is kept in order.
Writes TestTrackDiagram::wire() {
    Writes out;
    for (const QByteArray& w : f->tick())
        if (w != "?TS\n")
            out << w;
    return out;
}

// The answers for the label query and then the address query are queued before Add Point Control
// is triggered. The new control is the last in PointControls. Its value is then set directly as
// the caption, without the value query.
TPointControl* TestTrackDiagram::addPoint(const QString& label, int address, const QString& value) {
    f->script.answerInput(true, label);
    f->script.answerInput(true, QString::number(address));
    TrackForm->MenuItem1->trigger();
    TPointControl* control = TrackForm->PointControls.constLast();
    control->setCaption(value);
    return control;
}

// The packet editor is opened by the menu action and waits for an answer. The zero-delay timer,
// with the editor as its context, therefore fills it in and clicks OK once the editor's event loop
// runs. The function returns nullptr unless exactly one packet button was added.
TPacketButton*
TestTrackDiagram::addPacketButton(std::function<void(TDCCControlPacketForm*)> compose,
                                  const QString& label, quint32 colour) {
    QTimer::singleShot(0, DCCControlPacketForm, [compose, label, colour] {
        compose(DCCControlPacketForm);
        DCCControlPacketForm->edLabel->setText(label);
        DCCControlPacketForm->edColor->setSelected(colour);
        DCCControlPacketForm->bbOK->click();
    });
    const qsizetype before = TrackForm->PacketButtons.size();
    TrackForm->pumoAddDCCPacketControl->trigger();
    if (TrackForm->PacketButtons.size() != before + 1)
        return nullptr;
    return qobject_cast<TPacketButton*>(TrackForm->PacketButtons.constLast());
}

// An empty path means the image could not be saved, for example because no writer exists for that
// format. The fill colour is checked again in pictureFormats and pictureContentDecides.
QString TestTrackDiagram::writeImage(const char* name, const char* format, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir->filePath(QLatin1String(name));
    return image.save(path, format) ? path : QString();
}

// This pins the order, object names, captions and tooltips of the main and point popup menus and
// of the picture buttons.
void TestTrackDiagram::menus() {
    const QList<QAction*> main = TrackForm->pumuMainOptions->actions();
    QVERIFY(main.size() > 2);
    QCOMPARE(main[0], TrackForm->MenuItem1);
    QCOMPARE(main[0]->text(), QStringLiteral("Add Point Control"));
    QCOMPARE(main[1], TrackForm->pumoCheckSetup);
    QCOMPARE(main[1]->text(), QStringLiteral("Check Point Control Setup"));
    QStringList picture;
    for (QAction* a : main)
        picture << a->objectName() + u'=' + a->text();
    QCOMPARE(picture,
             (QStringList{
                 "MenuItem1=Add Point Control", "pumoCheckSetup=Check Point Control Setup",
                 "pumoAddDCCPacketControl=Add DCC Packet Control",
                 "pumoHideEnginePanel=Hide Engine Panel", "pumoNewEngineWindow=New Engine Window",
                 "pumoDCCConceptsSetup=DCC Concepts Setup",
                 "pumoShowCommsDiag=Show Controller Communications", "pumoEStop=DCC E-Stop",
                 "pumoDCCReset=DCC Reset", "pumoStopAll=DCC Stop All",
                 "pumoOverloadReset=Overload Reset", "pumoSpaceBarOption=Space Bar Option",
                 "pumuAccessoryTests=Accessory Tests"}));
    QStringList point;
    for (QAction* a : TrackForm->pumuPointOptions->actions())
        point << a->objectName() + u'=' + a->text();
    QCOMPARE(point, (QStringList{"pumoChangePointDirection=Change Value (Direction)",
                                 "pumoChangePointAddress=Change Address", "MenuItem5=Change Hint",
                                 "pumoMovePoint=Move", "pumoDeletePoint=Delete"}));
    const struct {
        const char* name;
        QPushButton* button;
        const char* caption;
    } buttons[] = {{"btnLoadTrackImage", TrackForm->btnLoadTrackImage, "Load Track Image"},
                   {"btnZoomIn", TrackForm->btnZoomIn, "Zoom In"},
                   {"btnZoomOut", TrackForm->btnZoomOut, "Zoom Out"}};
    for (const auto& b : buttons) {
        QCOMPARE(TrackForm->findChild<QPushButton*>(QLatin1String(b.name)), b.button);
        QCOMPARE(b.button->text(), QLatin1String(b.caption));
    }
    QCOMPARE(TrackForm->findChild<QWidget*>(QStringLiteral("imTrack")), TrackForm->imTrack);
    QCOMPARE(TrackForm->findChild<QScrollArea*>(QStringLiteral("ScrollBox1")),
             TrackForm->ScrollBox1);
    QCOMPARE(TrackForm->btnZoomIn->toolTip(), QStringLiteral("Zoom In Track Image"));
    QCOMPARE(TrackForm->btnZoomOut->toolTip(), QStringLiteral("Zoom Out Track Image"));
    QCOMPARE(TrackForm->btnLoadTrackImage->toolTip(), QStringLiteral("Load Track Image File"));
}

// Defaults from an empty diagram, each centred on the last mouse position over
// the picture, the address query offered with the default and the caption
// "Address" (the label is set after it).
void TestTrackDiagram::addingEightPoints() {
    MoveMouse(TrackForm->imTrack, QPoint(100, 80));
    QCOMPARE(TrackForm->LastMouseX, 100);
    QCOMPARE(TrackForm->LastMouseY, 80);
    for (int i = 0; i < 8; ++i) {
        f->script.answerInput(true, QStringLiteral("PNT-CTRL #") + QString::number(i + 1));
        // Cancelling the address query keeps the offered default address.
        f->script.answerInput(false, QString());
        TrackForm->MenuItem1->trigger();
    }
    QCOMPARE(TrackForm->PointControls.size(), 8);
    // From an empty diagram, each address serves two controls with values 0 and 1 in turn,
    // starting at 17: eight controls cover 17 to 20.
    const QList<QPair<int, QString>> expected = {{17, "0"}, {17, "1"}, {18, "0"}, {18, "1"},
                                                 {19, "0"}, {19, "1"}, {20, "0"}, {20, "1"}};
    QStringList offered;
    for (int i = 0; i < 8; ++i) {
        const TPointControl* c = TrackForm->PointControls[i];
        QCOMPARE(c->Tag, expected[i].first);
        QCOMPARE(c->Caption(), expected[i].second);
        QCOMPARE(c->Hint(), QStringLiteral("PNT-CTRL #") + QString::number(i + 1));
        QCOMPARE(c->Color(), clSilver);
        QCOMPARE(c->parentWidget(), TrackForm->ScrollBox1->widget());
        QVERIFY(c->isVisible());
        // The control is centred on the last mouse position, so its left edge is 100 less half its
        // width.
        QCOMPARE(c->x(), 100 - c->width() / 2);
        QCOMPARE(c->y(), 80 - c->height() / 2);
        offered << QStringLiteral("PNT-CTRL #") + QString::number(i + 1)
                << QString::number(expected[i].first);
    }
    // The label query offers "PNT-CTRL #" with the count of the control being added, and the
    // address query offers that control's default address.
    QCOMPARE(f->script.inputDefaults(), offered);
    QCOMPARE(f->script.calls()[0].text, QStringLiteral("Point Label|Enter Label (optional) :"));
    QCOMPARE(f->script.calls()[1].text, QStringLiteral("Address|Enter Address :"));
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(f->script.messages().isEmpty());
}

void TestTrackDiagram::addingCancelledOrChanged() {
    // Cancelling the label query adds no control and leaves the layout unmodified.
    f->script.answerInput(false, QString());
    TrackForm->MenuItem1->trigger();
    QVERIFY(TrackForm->PointControls.isEmpty());
    QVERIFY(!TrackForm->LayoutModified);
    QVERIFY(TrackForm->ScrollBox1->widget()->findChildren<TPointControl*>().isEmpty());

    // An address refused while adding keeps the default and still adds.
    f->script.answerInput(true, QString());
    // 600 is out of range. The warning is answered and the default 17 is kept, and the empty label
    // leaves an empty hint.
    f->script.answerInput(true, QStringLiteral("600"));
    f->script.answerMessage(mbOK);
    TrackForm->MenuItem1->trigger();
    QCOMPARE(TrackForm->PointControls.size(), 1);
    QCOMPARE(TrackForm->PointControls[0]->Tag, 17);
    QCOMPARE(TrackForm->PointControls[0]->Hint(), QString());
    QVERIFY(TrackForm->LayoutModified);

    f->script.answerInput(true, QStringLiteral("Yard"));
    f->script.answerInput(true, QStringLiteral("30"));
    TrackForm->MenuItem1->trigger();
    // With one control already present, the value default is 1, whatever address is typed.
    QCOMPARE(TrackForm->PointControls[1]->Tag, 30);
    QCOMPARE(TrackForm->PointControls[1]->Caption(), QStringLiteral("1"));
    // The third follows the address of the last one, with an even count.
    f->script.answerInput(true, QStringLiteral("Yard 2"));
    f->script.answerInput(false, QString());
    TrackForm->MenuItem1->trigger();
    QCOMPARE(TrackForm->PointControls[2]->Tag, 31);
    QCOMPARE(TrackForm->PointControls[2]->Caption(), QStringLiteral("0"));
}

// Addresses 1..512 are accepted. 0 and 600 parse but are out of range and draw a warning. -1,
// 70000 and "x" draw an error naming the text. In every refused or cancelled case the control
// keeps 40.
void TestTrackDiagram::addressQuery_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("type");
    const int warning = int(MsgType::Warning);
    const int error = int(MsgType::Error);
    const QString range = QStringLiteral("Point address out of range, only 1..512 valid.");
    QTest::newRow("12") << true << "12" << 12 << QString() << 0;
    QTest::newRow("512") << true << "512" << 512 << QString() << 0;
    QTest::newRow("600") << true << "600" << 40 << range << warning;
    QTest::newRow("0") << true << "0" << 40 << range << warning;
    QTest::newRow("-1") << true << "-1" << 40 << "Invalid point address: -1" << error;
    QTest::newRow("70000") << true << "70000" << 40 << "Invalid point address: 70000" << error;
    QTest::newRow("x") << true << "x" << 40 << "Invalid point address: x" << error;
    QTest::newRow("cancel") << false << "12" << 40 << QString() << 0;
}

// "Change Address" marks the layout modified even when the query changes nothing.
void TestTrackDiagram::addressQuery() {
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(int, tag);
    QFETCH(QString, message);
    QFETCH(int, type);
    TPointControl* c = addPoint(QStringLiteral("Siding"), 40, QStringLiteral("0"));
    f->script.clear();
    TrackForm->LayoutModified = false;
    // This stands in for the popup menu having opened over c.
    TrackForm->pumuPointOptionsPopupComponent = c;
    f->script.answerInput(ok, text);
    if (!message.isEmpty())
        f->script.answerMessage(mbOK);
    TrackForm->pumoChangePointAddress->trigger();
    QCOMPARE(f->script.calls()[0].text, QStringLiteral("Siding|Enter Address :"));
    QCOMPARE(f->script.inputDefaults(), QStringList{"40"});
    QCOMPARE(c->Tag, tag);
    QCOMPARE(f->script.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    // The type column holds the enum as an int, so the call's type is converted before comparing.
    if (!message.isEmpty())
        QCOMPARE(int(f->script.calls()[1].type), type);
    QVERIFY(TrackForm->LayoutModified);
}

// Values 0..7 are accepted and kept as typed, so "07" stays "07". 8 and "x" draw a warning, and so
// does a cancel; in each of these cases the caption stays "1".
void TestTrackDiagram::valueQuery_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::newRow("3") << true << "3"
                       << "3" << QString();
    QTest::newRow("07") << true << "07"
                        << "07" << QString();
    QTest::newRow("8") << true << "8"
                       << "1"
                       << "Invalid accessory value, range is 0 to 7 only.";
    QTest::newRow("x") << true << "x"
                       << "1"
                       << "Invalid accessory value.";
    QTest::newRow("cancel") << false << "5"
                            << "1" << QString();
}

void TestTrackDiagram::valueQuery() {
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    TPointControl* c = addPoint(QStringLiteral("Siding"), 40, QStringLiteral("1"));
    // The control is coloured lime first to show that changing the value leaves its colour alone.
    c->setColor(clLime);
    f->script.clear();
    TrackForm->LayoutModified = false;
    TrackForm->pumuPointOptionsPopupComponent = c;
    f->script.answerInput(ok, text);
    if (!message.isEmpty())
        f->script.answerMessage(mbOK);
    TrackForm->pumoChangePointDirection->trigger();
    QCOMPARE(f->script.calls()[0].text, QStringLiteral("Accessory Value|Enter Value (0..7) :"));
    QCOMPARE(f->script.inputDefaults(), QStringList{"1"});
    QCOMPARE(c->Caption(), caption);
    QCOMPARE(c->Color(), clLime);
    QCOMPARE(f->script.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(f->script.calls()[1].type, MsgType::Warning);
    // Only an accepted value marks the layout modified.
    QCOMPARE(TrackForm->LayoutModified, ok && message.isEmpty());
}

void TestTrackDiagram::hintQuery() {
    TPointControl* c = addPoint(QStringLiteral("Siding"), 40, QStringLiteral("1"));
    f->script.clear();
    TrackForm->LayoutModified = false;
    TrackForm->pumuPointOptionsPopupComponent = c;
    // The hint query is cancelled: the hint and the layout stay as they were.
    f->script.answerInput(false, QStringLiteral("Goods"));
    TrackForm->MenuItem5->trigger();
    QCOMPARE(c->Hint(), QStringLiteral("Siding"));
    QVERIFY(!TrackForm->LayoutModified);
    f->script.answerInput(true, QStringLiteral("Goods yard"));
    TrackForm->MenuItem5->trigger();
    QCOMPARE(f->script.calls()[0].text, QStringLiteral("Point Hint|Enter new hint :"));
    // Both queries offer the current hint as their default.
    QCOMPARE(f->script.inputDefaults(), (QStringList{"Siding", "Siding"}));
    QCOMPARE(c->Hint(), QStringLiteral("Goods yard"));
    QCOMPARE(c->toolTip(), QStringLiteral("Goods yard"));
    QVERIFY(TrackForm->LayoutModified);
}

// A click queues "AC<address>=<value>\n" for the next tick and plays sound kind 3. The clicked
// control turns lime. A control at the same address holding the partner value turns silver; here 0
// and 1 are partners. Controls holding the same value, another value such as 2, or another address
// keep their colour. None of this marks the layout modified.
void TestTrackDiagram::clickSendsValueAndColours() {
    TPointControl* off = addPoint(QString(), 12, QStringLiteral("0"));
    TPointControl* on = addPoint(QString(), 12, QStringLiteral("1"));
    TPointControl* other = addPoint(QString(), 12, QStringLiteral("2"));
    TPointControl* elsewhere = addPoint(QString(), 13, QStringLiteral("0"));
    TPointControl* same = addPoint(QString(), 12, QStringLiteral("1"));
    for (TPointControl* c : {off, other, elsewhere, same})
        c->setColor(clLime);
    // This flushes whatever adding queued, so the next call sees only the click.
    wire();
    TrackForm->LayoutModified = false;

    QTest::mouseClick(on, Qt::LeftButton);
    QCOMPARE(wire(), Writes{"AC12=1\n"});
    QCOMPARE(sounds, QList<quint8>{3});
    QCOMPARE(on->Color(), clLime);
    QCOMPARE(off->Color(), clSilver);
    QCOMPARE(other->Color(), clLime);
    QCOMPARE(elsewhere->Color(), clLime);
    QCOMPARE(same->Color(), clLime);
    QVERIFY(!TrackForm->LayoutModified);

    QTest::mouseClick(off, Qt::LeftButton);
    QCOMPARE(wire(), Writes{"AC12=0\n"});
    QCOMPARE(off->Color(), clLime);
    QCOMPARE(on->Color(), clSilver);
    QCOMPARE(same->Color(), clSilver);
}

// The value set through the query goes out exactly as typed. A control with value 6 at the same
// address keeps its lime colour.
void TestTrackDiagram::clickSendsValueAsTyped() {
    TPointControl* seven = addPoint(QString(), 12, QStringLiteral("6"));
    seven->setColor(clLime);
    TPointControl* c = addPoint(QString(), 12, QStringLiteral("1"));
    TrackForm->pumuPointOptionsPopupComponent = c;
    f->script.answerInput(true, QStringLiteral("07"));
    TrackForm->pumoChangePointDirection->trigger();
    wire();
    QTest::mouseClick(c, Qt::LeftButton);
    QCOMPARE(wire(), Writes{"AC12=07\n"});
    // "07" is no "7": it has no partner.
    QCOMPARE(seven->Color(), clLime);
    QCOMPARE(c->Color(), clLime);
}

// The moving control follows the mouse centred, over the picture and over
// itself; a click on the bare picture keeps it moving; the next click on a
// placed control only ends the move.
void TestTrackDiagram::moveMode() {
    TPointControl* c = addPoint(QString(), 12, QStringLiteral("0"));
    TPointControl* other = addPoint(QString(), 14, QStringLiteral("0"));
    other->move(300, 300);
    wire();
    TrackForm->LayoutModified = false;
    TrackForm->pumuPointOptionsPopupComponent = c;
    // Entering move mode counts as a layout change at once, before anything has moved.
    TrackForm->pumoMovePoint->trigger();
    QCOMPARE(TrackForm->MovingControl, c);
    QVERIFY(TrackForm->LayoutModified);

    MoveMouse(TrackForm->imTrack, QPoint(200, 150));
    QCOMPARE(c->pos(), QPoint(200 - c->width() / 2, 150 - c->height() / 2));
    QCOMPARE(TrackForm->LastMouseX, 200);
    const QPoint before = c->pos();
    // The position is in the control's own coordinates, so being 7 right of and 4 above its centre
    // moves it by (7, -4).
    MoveMouse(c, QPoint(c->width() / 2 + 7, c->height() / 2 - 4));
    QCOMPARE(c->pos(), before + QPoint(7, -4));
    QCOMPARE(TrackForm->LastMouseX, 200); // moves over a control leave it alone
    MoveMouse(TrackForm->imTrack, QPoint(5, 3));
    QCOMPARE(c->pos(), QPoint(5 - c->width() / 2, 3 - c->height() / 2));

    // A click on the bare picture does not end the move.
    QTest::mouseClick(TrackForm->imTrack, Qt::LeftButton, {}, QPoint(400, 400));
    QCOMPARE(TrackForm->MovingControl, c);
    // This click only places c: nothing is sent, no sound plays, and the other control is not
    // coloured.
    QTest::mouseClick(other, Qt::LeftButton);
    QVERIFY(!TrackForm->MovingControl);
    QCOMPARE(wire(), Writes{});
    QVERIFY(sounds.isEmpty());
    QCOMPARE(other->Color(), clSilver);
    const QPoint placed = c->pos();
    // Once placed, the control stops following the mouse.
    MoveMouse(TrackForm->imTrack, QPoint(250, 250));
    QCOMPARE(c->pos(), placed);
    // The next click on the other control works as usual and sends its value.
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(wire(), Writes{"AC14=0\n"});
}

void TestTrackDiagram::deletingEndsMove() {
    TPointControl* keep = addPoint(QString(), 12, QStringLiteral("0"));
    // The guard tells whether the deleted control has been destroyed.
    QPointer<TPointControl> c = addPoint(QString(), 13, QStringLiteral("0"));
    TrackForm->pumuPointOptionsPopupComponent = c;
    TrackForm->pumoMovePoint->trigger();
    TrackForm->LayoutModified = false;
    TrackForm->pumoDeletePoint->trigger();
    // Deleting the moving control also ends move mode, so later mouse moves drag nothing.
    QVERIFY(!TrackForm->MovingControl);
    QCOMPARE(TrackForm->PointControls, QList<TPointControl*>{keep});
    QVERIFY(TrackForm->LayoutModified);
    QVERIFY(!c || !c->isVisible());
    // The control may still exist, hidden, until events are processed. QTRY_VERIFY waits for it to
    // be gone.
    QTRY_VERIFY(!c);
    MoveMouse(TrackForm->imTrack, QPoint(50, 50));
    // keep was placed with no mouse move since init, centred on (0, 0), and the move after the
    // delete leaves it there.
    QCOMPARE(keep->pos(), QPoint(0 - keep->width() / 2, 0 - keep->height() / 2));
    // Deleting with no control left under the menu still counts as a change.
    TrackForm->LayoutModified = false;
    TrackForm->pumoDeletePoint->trigger();
    QVERIFY(TrackForm->LayoutModified);
    QCOMPARE(TrackForm->PointControls.size(), 1);
}

void TestTrackDiagram::setupCheckTooFew() {
    addPoint(QString(), 12, QStringLiteral("0"));
    // With only one control, the check shows an information message instead of running.
    f->script.answerMessage(mbOK);
    TrackForm->pumoCheckSetup->trigger();
    QCOMPARE(f->script.messages(),
             QStringList{"You do not have enough point controls that checking is required."});
    QCOMPARE(f->script.calls().last().type, MsgType::Information);
}

// a and b share both address and value. Cancelling the confirmation still ends with "All settings
// appear ok.", and neither colour changes.
void TestTrackDiagram::setupCheckCancelled() {
    TPointControl* a = addPoint(QString(), 12, QStringLiteral("0"));
    TPointControl* b = addPoint(QString(), 12, QStringLiteral("0"));
    a->setColor(clLime);
    f->script.clear();
    f->script.answerMessage(mbCancel);
    f->script.answerMessage(mbOK);
    TrackForm->pumoCheckSetup->trigger();
    QCOMPARE(f->script.messages(), (QStringList{"Your point control setup will now be checked for:"
                                                "\r\nUnique address and direction settings",
                                                "All settings appear ok."}));
    QCOMPARE(f->script.calls()[0].type, MsgType::Confirmation);
    QCOMPARE(f->script.calls()[0].buttons, MsgButtons(mbOK | mbCancel));
    QCOMPARE(f->script.calls()[1].type, MsgType::Information);
    QCOMPARE(a->Color(), clLime);
    QCOMPARE(b->Color(), clSilver);
}

void TestTrackDiagram::setupCheckConflicts() {
    TPointControl* a = addPoint(QString(), 12, QStringLiteral("0"));
    TPointControl* lone = addPoint(QString(), 5, QStringLiteral("0"));
    TPointControl* b = addPoint(QString(), 12, QStringLiteral("0"));
    TPointControl* partner = addPoint(QString(), 12, QStringLiteral("1"));
    TPointControl* c = addPoint(QString(), 12, QStringLiteral("0"));
    TPointControl* typed = addPoint(QString(), 5, QStringLiteral("00"));
    partner->setColor(clLime);
    f->script.clear();
    QList<quint32> whileOpen;
    f->script.answerMessage(mbOK);
    // This second answer's callback runs while the final error message is open, recording the
    // colours shown then.
    f->script.answerMessage(mbOK, [&] {
        for (TPointControl* p : {a, lone, b, partner, c, typed})
            whileOpen << p->Color();
    });
    TrackForm->pumoCheckSetup->trigger();
    // The three controls at 12 with value "0" show yellow, yellow and red. The partner keeps lime.
    // The control at 5 with "00" is not matched with the one holding "0", so both stay silver.
    QCOMPARE(whileOpen, (QList<quint32>{clYellow, clSilver, clYellow, clLime, clRed, clSilver}));
    QCOMPARE(f->script.messages().last(),
             QStringLiteral("There are conflicting address/direction settings highlighted "
                            "red/yellow."));
    QCOMPARE(f->script.calls().last().type, MsgType::Error);
    // Once the error message is closed, every control is silver, including the partner that was
    // lime.
    for (TPointControl* p : TrackForm->PointControls)
        QCOMPARE(p->Color(), clSilver);
}

// Values are compared as text, so "0" and "00" at address 13 do not conflict, and 0 and 1 at
// address 12 are partners.
void TestTrackDiagram::setupCheckClean() {
    addPoint(QString(), 12, QStringLiteral("0"));
    addPoint(QString(), 12, QStringLiteral("1"));
    addPoint(QString(), 13, QStringLiteral("0"));
    addPoint(QString(), 13, QStringLiteral("00"));
    f->script.clear();
    f->script.answerMessage(mbOK);
    f->script.answerMessage(mbOK);
    TrackForm->pumoCheckSetup->trigger();
    QCOMPARE(f->script.messages().last(), QStringLiteral("All settings appear ok."));
}

// Learning accepts 1..512. 0 and 513 draw the range error. "x", -1 and 70000 draw "Invalid
// address" with the text. A cancel shows nothing.
void TestTrackDiagram::learningRefused_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString range = QStringLiteral("Address must be between 1 and 512 only.");
    QTest::newRow("0") << true << "0" << range;
    QTest::newRow("513") << true << "513" << range;
    QTest::newRow("x") << true << "x"
                       << "Invalid address: x";
    QTest::newRow("-1") << true << "-1"
                        << "Invalid address: -1";
    QTest::newRow("70000") << true << "70000"
                           << "Invalid address: 70000";
    QTest::newRow("cancel") << false << "5" << QString();
}

void TestTrackDiagram::learningRefused() {
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(QString, message);
    f->script.answerInput(ok, text);
    if (!message.isEmpty())
        f->script.answerMessage(mbOK);
    TrackForm->pumoDCCConceptsSetup->trigger();
    QCOMPARE(f->script.calls()[0].text,
             QStringLiteral("DCC Concepts Accessory Address|Ensure accessory is set to learn, "
                            "enter address:"));
    // The learning query offers 99 as its default.
    QCOMPARE(f->script.inputDefaults(), QStringList{"99"});
    QCOMPARE(f->script.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(f->script.calls()[1].type, MsgType::Error);
    // A refused or cancelled address sends nothing.
    QCOMPARE(wire(), Writes{});
}

void TestTrackDiagram::learningSendsWhileInformationOpen() {
    Writes sentWhileOpen;
    f->script.answerInput(true, QStringLiteral("5"));
    // The callback runs while the information message is open. The two accessory commands, joined
    // into one write, have already reached the wire by then.
    f->script.answerMessage(mbOK, [&] { sentWhileOpen = wire(); });
    TrackForm->pumoDCCConceptsSetup->trigger();
    QCOMPARE(sentWhileOpen, Writes{"AC5=1\nAC5=0\n"});
    QCOMPARE(f->script.messages(), QStringList{"New address sent, switch accessory to run."});
    QCOMPARE(f->script.calls().last().type, MsgType::Information);
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
}

// A point click leaves the learning item enabled. Queuing another command, here "OLRST\n",
// disables it. Reopening the window enables it again.
void TestTrackDiagram::learningItemEnabledUntilOtherCommand() {
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
    TPointControl* c = addPoint(QString(), 12, QStringLiteral("0"));
    QTest::mouseClick(c, Qt::LeftButton);
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
    wire();
    TrackForm->QueueCommand("OLRST\n");
    QVERIFY(!TrackForm->pumoDCCConceptsSetup->isEnabled());
    wire();
    QTest::mouseClick(c, Qt::LeftButton);
    QVERIFY(!TrackForm->pumoDCCConceptsSetup->isEnabled());
    f->script.clear();
    f->script.answerMessage(mbNo); // a point control was added: the save question
    TrackForm->close();
    QCOMPARE(f->script.messages(), QStringList{"Save settings before closing ?"});
    f->open();
    QVERIFY(TrackForm->pumoDCCConceptsSetup->isEnabled());
}

// Zoom in multiplies by 1.25 and zoom out divides by it, rounding halves to even. For example, (6,
// 10) gives (7.5, 12.5), which rounds to (8, 12). (-6, 3) gives (-7.5, 3.75), which rounds to (-8,
// 4). (3, 10) zoomed out gives (2.4, 8), which rounds to (2, 8).
void TestTrackDiagram::zoom_data() {
    QTest::addColumn<bool>("in");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("in 1,2") << true << QPoint(1, 2) << QPoint(1, 2);
    QTest::newRow("in 6,10") << true << QPoint(6, 10) << QPoint(8, 12);
    QTest::newRow("in -6,3") << true << QPoint(-6, 3) << QPoint(-8, 4);
    QTest::newRow("out 3,10") << false << QPoint(3, 10) << QPoint(2, 8);
    QTest::newRow("out 6,1") << false << QPoint(6, 1) << QPoint(5, 1);
}

// The picture, then the point controls, then the packet buttons (plain widgets
// here); the controls keep their size, the layout stays unmodified, and the
// scroll box's content follows.
void TestTrackDiagram::zoom() {
    QFETCH(bool, in);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    TPointControl* point = addPoint(QString(), 12, QStringLiteral("0"));
    point->move(from);
    // A plain widget stands in for a packet button, 4 pixels right of the point control, so both
    // lists are shown to be rescaled.
    auto* packet = new QWidget(TrackForm->ScrollBox1->widget());
    packet->setGeometry(QRect(from + QPoint(4, 0), QSize(40, 20)));
    TrackForm->PacketButtons.append(packet);
    const QSize size = point->size();
    TrackForm->LayoutModified = false;

    (in ? TrackForm->btnZoomIn : TrackForm->btnZoomOut)->click();
    // The default 544 x 504 picture becomes 680 x 630 when zoomed in. Zoomed out it becomes 435.2
    // x 403.2, rounded to 435 x 403.
    QCOMPARE(TrackForm->imTrack->size(), in ? QSize(680, 630) : QSize(435, 403));
    QCOMPARE(TrackForm->imTrack->pos(), QPoint(0, 0));
    QCOMPARE(point->pos(), to);
    // std::nearbyint under the default rounding mode rounds halves to even, which matches the
    // rounding expected of the point control.
    const QPoint packetTo(in ? int(std::nearbyint(float(from.x() + 4) * 1.25f))
                             : int(std::nearbyint(float(from.x() + 4) / 1.25f)),
                          to.y());
    QCOMPARE(packet->pos(), packetTo);
    QCOMPARE(point->size(), size);
    QCOMPARE(packet->size(), QSize(40, 20));
    QVERIFY(!TrackForm->LayoutModified);
    QCOMPARE(TrackForm->ScrollBox1->widget()->size(), TrackForm->imTrack->size());
    QVERIFY(sounds.isEmpty());
}

void TestTrackDiagram::zoomOutThenIn() {
    TPointControl* point = addPoint(QString(), 12, QStringLiteral("0"));
    point->move(3, 3);
    TrackForm->btnZoomOut->click();
    // 3 / 1.25 = 2.4, which rounds to 2. Zooming back in gives 2.5, which rounds to the even 2, so
    // the position does not return to 3.
    QCOMPARE(point->pos(), QPoint(2, 2));
    TrackForm->btnZoomIn->click();
    QCOMPARE(point->pos(), QPoint(2, 2));
    // 435 x 403 times 1.25 is 543.75 x 503.75, which rounds back to the default size.
    QCOMPARE(TrackForm->imTrack->size(), QSize(544, 504));
    // A control placed beyond the picture widens the scrolled content.
    point->move(900, 20);
    TrackForm->btnZoomIn->click();
    // 900 times 1.25 is 1125. The content reaches the control's right edge, while its height stays
    // the picture's.
    QCOMPARE(TrackForm->ScrollBox1->widget()->size(),
             QSize(1125 + point->width(), TrackForm->imTrack->height()));
}

// Past the largest widget size the picture could not follow and the
// coordinates would soon overflow: such a zoom in changes nothing.
void TestTrackDiagram::zoomRefusedPastLargestWidget() {
    TPointControl* point = addPoint(QString(), 12, QStringLiteral("0"));
    point->move(10, 10);
    // Twelve zoom-ins are still far from the limit, so no refusal sound plays.
    for (int i = 0; i < 12; ++i)
        TrackForm->btnZoomIn->click();
    QVERIFY(sounds.isEmpty());
    // One more zoom of this width would pass QWIDGETSIZE_MAX, so the zoom is refused with sound
    // kind 1.
    const QSize picture(QWIDGETSIZE_MAX / 5 * 4 + 1, 100);
    TrackForm->imTrack->resize(picture);
    QCOMPARE(TrackForm->imTrack->size(), picture);
    const QPoint at = point->pos();
    TrackForm->btnZoomIn->click();
    QCOMPARE(TrackForm->imTrack->size(), picture);
    QCOMPARE(point->pos(), at);
    QCOMPARE(sounds, QList<quint8>{1});

    TrackForm->imTrack->resize(544, 504);
    // A control past the limit refuses the zoom in just as the picture does, while zooming out
    // still works.
    point->move(QWIDGETSIZE_MAX / 5 * 4 + 1, 5);
    TrackForm->btnZoomIn->click();
    QCOMPARE(TrackForm->imTrack->size(), QSize(544, 504));
    QCOMPARE(point->pos(), QPoint(QWIDGETSIZE_MAX / 5 * 4 + 1, 5));
    TrackForm->btnZoomOut->click();
    QCOMPARE(TrackForm->imTrack->size(), QSize(435, 403));
    // Repeated zooming stops at the limit instead of overflowing the picture width or the
    // control's position.
    for (int i = 0; i < 200; ++i)
        TrackForm->btnZoomIn->click();
    QVERIFY(TrackForm->imTrack->width() <= QWIDGETSIZE_MAX);
    QVERIFY(point->x() > 0 && point->x() <= QWIDGETSIZE_MAX);
}

void TestTrackDiagram::pictureFormats_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("jpeg") << QByteArray("jpg");
    QTest::newRow("bmp") << QByteArray("bmp");
    QTest::newRow("tiff") << QByteArray("tiff");
}

// Natural size, then stretched by zoom; the timer stopped and the engine
// windows parked while the dialog is open, both back afterwards; the placed
// controls stay where they are.
void TestTrackDiagram::pictureFormats() {
    QFETCH(QByteArray, format);
    const QString path =
        writeImage(("layout." + format).constData(), format.constData(), QSize(300, 200));
    QVERIFY2(!path.isEmpty(), "the image writer for this format is missing");
    TPointControl* point = addPoint(QString(), 12, QStringLiteral("0"));
    point->move(40, 50);
    // An open engine window shows that the windows are hidden while the dialog is up and shown
    // again afterwards.
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    TrackForm->LayoutModified = false;
    OpenDialogWatch watch(f->script);
    // The scripted file dialog answers with the image written above.
    f->script.answerFile(path);
    TrackForm->btnLoadTrackImage->click();
    QVERIFY(watch.opened);
    QCOMPARE(watch.caption, QStringLiteral("Open Track Image File"));
    QVERIFY(watch.filters.first().contains(QStringLiteral("*.") + format));
    QVERIFY(!watch.timerRan);
    QVERIFY(!watch.anyWindowShown);
    QVERIFY(TrackForm->Timer->isActive());
    QVERIFY(window->isVisible());
    QVERIFY(window->Timer1->isActive());

    QCOMPARE(TrackForm->TrackImageFile, path);
    QCOMPARE(TrackForm->imTrack->size(), QSize(300, 200));
    QCOMPARE(TrackForm->imTrack->picture().size(), QSize(300, 200));
    QCOMPARE(TrackForm->ScrollBox1->widget()->size(), QSize(300, 200));
    QVERIFY(TrackForm->LayoutModified);
    QCOMPARE(point->pos(), QPoint(40, 50));
    QVERIFY(f->script.messages().isEmpty());

    TrackForm->btnZoomIn->click();
    QCOMPARE(TrackForm->imTrack->size(), QSize(375, 250));
    // The picture itself is never copied at the zoomed size.
    QCOMPARE(TrackForm->imTrack->picture().size(), QSize(300, 200));
    // The grabbed widget is drawn stretched. A pixel near its far corner still has the fill
    // colour's blue of 200, within 4.
    const QImage shown = TrackForm->imTrack->grab().toImage();
    QCOMPARE(shown.size(), QSize(375, 250));
    QVERIFY(qAbs(shown.pixelColor(370, 245).blue() - 200) <= 4);
}

// The file limit is 67108864 bytes and the picture limit 33554432 pixels, for example 8192 x 4096.
// Each "too large" row is one byte, column or row past a limit.
void TestTrackDiagram::pictureLimits_data() {
    QTest::addColumn<QByteArray>("content"); // "sparse:" and a size for a file of zeros
    QTest::addColumn<QString>("reason");     // empty when the picture loads
    QTest::newRow("largest file read") << QByteArray("sparse:67108864") << QString();
    QTest::newRow("one byte more")
        << QByteArray("sparse:67108865")
        << QStringLiteral("file too large (67108865 bytes, at most 67108864)");
    // Declared sizes only: a header and three bytes of pixels.
    QTest::newRow("most pixels") << QByteArray("P6\n8192 4096\n255\n\x01\x02\x03") << QString();
    QTest::newRow("one column more")
        << QByteArray("P6\n8193 4096\n255\n\x01\x02\x03")
        << QStringLiteral("picture too large (8193 x 4096 pixels, at most 33554432)");
    QTest::newRow("tall") << QByteArray("P6\n4096 8193\n255\n\x01\x02\x03")
                          << QStringLiteral(
                                 "picture too large (4096 x 8193 pixels, at most 33554432)");
    // More pixels than an int counts: a PNG whose header (IHDR, CRC valid)
    // declares 50000 x 50000, then a few bytes of pixels. PPM cannot say so
    // much: Qt reads at most 32767 a side.
    QTest::newRow("beyond int")
        << QByteArray::fromHex("89504e470d0a1a0a"
                               "0000000d494844520000c3500000c3500802000000c4cdaa9d"
                               "0000000c49444154789c63606060000000040001f6173855"
                               "0000000049454e44ae426082")
        << QStringLiteral("picture too large (50000 x 50000 pixels, at most 33554432)");
}

// What the file size and the declared size let through; a file at a limit is
// read and decoded, and only fails for what it holds.
void TestTrackDiagram::pictureLimits() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // The .ppm name is used for every row, the PNG one included, so only the content decides the
    // format.
    const QString path = dir->filePath(QStringLiteral("limit.ppm"));
    // The prefix is stripped, and the rest is the size of the zero-filled file to create.
    if (content.startsWith("sparse:"))
        QVERIFY(MakeSparseFile(path, content.mid(7).toLongLong()));
    else
        QVERIFY(WriteBytes(path, content));
    QString error;
    QImage image;
    const Cost cost = Measure([&] { image = ReadTrackPicture(path, &error); });
    // On CPU time, which a busy machine does not raise: the largest file takes
    // about 0.1 s of it, under the sanitizers too; read in small pieces, it
    // would take many seconds.
    QVERIFY2(cost.cpuMs >= 0 && cost.cpuMs < 2000, qPrintable(QString::number(cost.cpuMs)));
    // None of these rows decodes: the zero-filled files hold no picture, and the headers are
    // followed by only three pixel bytes. A row at a limit must fail for that content, not for its
    // size.
    QVERIFY(image.isNull());
    if (reason.isEmpty()) {
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QLatin1String("too large")), qPrintable(error));
    } else {
        QCOMPARE(error, reason);
    }
}

void TestTrackDiagram::pictureContentDecides() {
    // A PNG named as a JPEG file loads all the same, from the bytes read.
    const QString png = writeImage("shown.png", "png", QSize(30, 20));
    const QString misnamed = dir->filePath(QStringLiteral("shown.jpg"));
    QVERIFY(QFile::rename(png, misnamed));
    QString error;
    const QImage image = ReadTrackPicture(misnamed, &error);
    QCOMPARE(image.size(), QSize(30, 20));
    QCOMPARE(image.pixelColor(5, 5), QColor(40, 120, 200));
    QVERIFY(error.isEmpty());
}

void TestTrackDiagram::pictureDialogCancelled() {
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    TrackForm->LayoutModified = false;
    OpenDialogWatch watch(f->script);
    // An empty answer stands for a cancelled dialog. The timer and the windows come back, and the
    // picture, its file name and the layout state stay as they were.
    f->script.answerFile(QString());
    TrackForm->btnLoadTrackImage->click();
    QVERIFY(watch.opened);
    QVERIFY(!watch.timerRan);
    QVERIFY(!watch.anyWindowShown);
    QVERIFY(TrackForm->Timer->isActive());
    QVERIFY(window->isVisible());
    QVERIFY(TrackForm->TrackImageFile.isEmpty());
    QVERIFY(!TrackForm->LayoutModified);
    QCOMPARE(TrackForm->imTrack->size(), QSize(544, 504));
}

void TestTrackDiagram::pictureThatFailsChangesNothing() {
    // 120 x 90 zoomed in once gives 150 x 112.5, which rounds to the even 112, the size each
    // failure must keep.
    const QString good = writeImage("good.png", "png", QSize(120, 90));
    f->script.answerFile(good);
    TrackForm->btnLoadTrackImage->click();
    TrackForm->btnZoomIn->click();
    TrackForm->LayoutModified = false;
    // The cache key tells whether the shown picture was replaced.
    const qint64 key = TrackForm->imTrack->picture().cacheKey();

    const QString junk = dir->filePath("junk.png");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString pipe = dir->filePath("pipe.png");
    QVERIFY(MakeFifo(pipe));
    const QString huge = dir->filePath("huge.png");
    QVERIFY(MakeSparseFile(huge, 1024 * 1024 * 1024));
    TEngineForm* window = TrackForm->CreateEngineWindow(5, QStringLiteral("5"));
    // The bad files are one with junk content, one that does not exist, a named pipe and a 1 GiB
    // sparse file. Each must give a single two-line error and change nothing.
    for (const QString& bad : {junk, dir->filePath("missing.png"), pipe, huge}) {
        f->script.clear();
        f->script.answerFile(bad);
        f->script.answerMessage(mbOK);
        const FifoRelease release(bad, 3000);
        const Cost cost = Measure([] { TrackForm->btnLoadTrackImage->click(); });
        // The 2000 ms bound shows each failure, the pipe and the 1 GiB file included, is reported
        // without a long wait.
        QVERIFY2(cost.ms < 2000, qPrintable(QString::number(cost.ms)));
        QCOMPARE(f->script.messages().size(), 1);
        // The file, then why it could not be loaded.
        const QStringList lines = f->script.messages().first().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], "Cannot load track image file: " + bad);
        QVERIFY(!lines[1].isEmpty());
        QCOMPARE(f->script.calls().last().type, MsgType::Error);
        QCOMPARE(TrackForm->TrackImageFile, good);
        QCOMPARE(TrackForm->imTrack->picture().cacheKey(), key);
        QCOMPARE(TrackForm->imTrack->size(), QSize(150, 112));
        QVERIFY(!TrackForm->LayoutModified);
        QVERIFY(TrackForm->Timer->isActive());
        QVERIFY(window->isVisible());
    }
}

// X and Y are positions on the picture, whatever part of it is scrolled into
// view; values go out as typed and an empty hint as an empty label.
void TestTrackDiagram::savedPointSections() {
    // The picture is made larger than the view and scrolled, so positions on the picture differ
    // from positions on screen.
    TrackForm->imTrack->resize(3000, 2000);
    TrackForm->UpdateDiagramExtent();
    TrackForm->ScrollBox1->horizontalScrollBar()->setValue(700);
    TrackForm->ScrollBox1->verticalScrollBar()->setValue(400);
    QVERIFY(TrackForm->ScrollBox1->horizontalScrollBar()->value() > 0);

    MoveMouse(TrackForm->imTrack, QPoint(1000, 600));
    TPointControl* first = addPoint(QStringLiteral("North yard"), 12, QStringLiteral("0"));
    MoveMouse(TrackForm->imTrack, QPoint(1100, 640));
    TPointControl* second = addPoint(QString(), 12, QStringLiteral("1"));
    second->setHint(QString());
    MoveMouse(TrackForm->imTrack, QPoint(20, 30));
    TPointControl* third = addPoint(QStringLiteral("Loop"), 300, QStringLiteral("07"));
    const int w = first->width() / 2;
    const int h = first->height() / 2;
    // Half the control's height must stay under 30, so the expected Y has no minus sign.
    QVERIFY(third->y() >= 0);

    const QString name = dir->filePath("points.dsf");
    f->script.answerFile(name);
    TrackForm->btnSaveSettings->click();
    const QByteArray file = ReadAll(name);
    // Only the text from "[Point_Control]" up to "[Functions]" is compared, which ends with an
    // empty "[Packet_Control]" section.
    const qsizetype from = file.indexOf("[Point_Control]");
    const qsizetype to = file.indexOf("[Functions]");
    QVERIFY(from > 0 && to > from);
    // Lines end in CRLF and each section ends with a blank line. X and Y are the mouse positions
    // less half the control, and the label of the second control is empty.
    const QByteArray expected = "[Point_Control]\r\n"
                                "Count=3\r\n"
                                "\r\n"
                                "[Point_1]\r\n"
                                "Label=North yard\r\n"
                                "Address=12\r\n"
                                "Value=0\r\n"
                                "X=" +
                                QByteArray::number(1000 - w) +
                                "\r\n"
                                "Y=" +
                                QByteArray::number(600 - h) +
                                "\r\n"
                                "\r\n"
                                "[Point_2]\r\n"
                                "Label=\r\n"
                                "Address=12\r\n"
                                "Value=1\r\n"
                                "X=" +
                                QByteArray::number(1100 - w) +
                                "\r\n"
                                "Y=" +
                                QByteArray::number(640 - h) +
                                "\r\n"
                                "\r\n"
                                "[Point_3]\r\n"
                                "Label=Loop\r\n"
                                "Address=300\r\n"
                                "Value=07\r\n"
                                "X=" +
                                QByteArray::number(20 - w) +
                                "\r\n"
                                "Y=" +
                                QByteArray::number(30 - h) +
                                "\r\n"
                                "\r\n"
                                "[Packet_Control]\r\n"
                                "Count=0\r\n"
                                "\r\n";
    QCOMPARE(file.mid(from, to - from), expected);
    // Saving clears the modified flag.
    QVERIFY(!TrackForm->LayoutModified);
}

namespace {

// Short address 10, FL and F1 on, sent three times: "0A919B*3".
void ComposeLightsPacket(TDCCControlPacketForm* form) {
    form->PageControl1->setCurrentWidget(form->tbMultiFunction);
    form->se_MF_Address->setValue(10);
    form->cb_MF_Use_Broadcast->setChecked(false);
    form->cb_MF_Use_Long_Address->setChecked(false);
    form->rg_MF_Group->setItemIndex(0);
    for (int i = 0; i < form->cg_MF_Value->count(); ++i)
        form->cg_MF_Value->setChecked(i, i == 0 || i == 4);
    form->sePacketSendRepeats->setValue(3);
}

// This selects the first of the miscellaneous packets on the tab named tbMiscallaneous.
void ComposeStopAll(TDCCControlPacketForm* form) {
    form->PageControl1->setCurrentWidget(form->tbMiscallaneous);
    form->rgMiscPackets->setItemIndex(0);
}

} // namespace

// Builds the diagram of the golden file through the window's own handlers,
// with the picture zoomed twice and scrolled to its far corner while the point
// controls are placed and the file is saved.
void TestTrackDiagram::savedDiagramMatchesGoldenFile() {
    // The window's position and size are pinned and checked first, because the saved file is
    // compared with the golden one byte for byte.
    TrackForm->resize(1000, 700);
    TrackForm->move(60, 40);
    QCOMPARE(TrackForm->pos(), QPoint(60, 40));
    QCOMPARE(TrackForm->size(), QSize(1000, 700));
    QCOMPARE(TrackForm->imTrack->size(), QSize(544, 504));
    TrackForm->btnZoomIn->click();
    TrackForm->btnZoomIn->click();
    // 544 x 504 becomes 680 x 630, then 850 x 787.5, which rounds to 850 x 788.
    QCOMPARE(TrackForm->imTrack->size(), QSize(850, 788));
    QScrollBar* h = TrackForm->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = TrackForm->ScrollBox1->verticalScrollBar();
    // The view is scrolled to its far corner to show that the saved positions do not depend on
    // scrolling.
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    QVERIFY(v->value() > 0);

    MoveMouse(TrackForm->imTrack, QPoint(400, 300));
    f->script.answerInput(true, QStringLiteral("Main north"));
    f->script.answerInput(true, QStringLiteral("17"));
    TrackForm->MenuItem1->trigger();
    MoveMouse(TrackForm->imTrack, QPoint(700, 650));
    f->script.answerInput(true, QStringLiteral("PNT-CTRL #2"));
    f->script.answerInput(true, QStringLiteral("17"));
    TrackForm->MenuItem1->trigger();
    MoveMouse(TrackForm->imTrack, QPoint(820, 760));
    f->script.answerInput(true, QStringLiteral("Yard throat"));
    f->script.answerInput(true, QStringLiteral("300"));
    TrackForm->MenuItem1->trigger();
    QCOMPARE(TrackForm->PointControls.size(), 3);
    TrackForm->pumuPointOptionsPopupComponent = TrackForm->PointControls[1];
    // The second control's hint is cleared through the query, so it is saved with an empty label.
    f->script.answerInput(true, QString());
    TrackForm->MenuItem5->trigger();
    TrackForm->pumuPointOptionsPopupComponent = TrackForm->PointControls[2];
    f->script.answerInput(true, QStringLiteral("07"));
    TrackForm->pumoChangePointDirection->trigger();
    // The first control is clicked, so its state at save time is not the one it had when added.
    TrackForm->PointControls[0]->click();

    TPacketButton* lights = addPacketButton(ComposeLightsPacket, QStringLiteral("Lights"), clRed);
    TPacketButton* stop = addPacketButton(ComposeStopAll, QStringLiteral("Stop all"), clSilver);
    QVERIFY(lights && stop);
    // Where a drag in move mode would leave them: their width follows the font.
    lights->move(120, 700);
    stop->move(600, 40);
    // The view must still be scrolled when saving.
    QVERIFY(v->value() > 0);

    const QString name = dir->filePath("diagram.dsf");
    f->script.answerFile(name);
    TrackForm->btnSaveSettings->click();
    QFile golden(QStringLiteral(VANTREL_GOLDEN_DIR "/diagram_layout.dsf"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(ReadAll(name), golden.readAll());
    QVERIFY(!TrackForm->LayoutModified);
}

// A picture, lime and silver point controls and coloured packet buttons after
// two Zoom Ins, each shown in its own colour; VANTREL_SHOTS_DIR keeps a picture
// of the window.
void TestTrackDiagram::zoomedDiagramShowsItsColours() {
    // A track picture is drawn on the default picture size: a pale ground with four dark lines.
    QImage layout(544, 504, QImage::Format_RGB32);
    layout.fill(QColor(232, 240, 224));
    QPainter painter(&layout);
    painter.setPen(QPen(QColor(70, 70, 70), 6));
    painter.drawLine(20, 260, 524, 260);
    painter.drawLine(140, 260, 330, 130);
    painter.drawLine(330, 130, 524, 130);
    painter.drawLine(260, 260, 420, 380);
    painter.end();
    const QString path = dir->filePath(QStringLiteral("layout.png"));
    QVERIFY(layout.save(path));
    f->script.answerFile(path);
    TrackForm->btnLoadTrackImage->click();
    QCOMPARE(TrackForm->TrackImageFile, path);

    MoveMouse(TrackForm->imTrack, QPoint(140, 248));
    TPointControl* main = addPoint(QStringLiteral("Main"), 5, QStringLiteral("0"));
    MoveMouse(TrackForm->imTrack, QPoint(180, 212));
    TPointControl* branch = addPoint(QStringLiteral("Branch"), 5, QStringLiteral("1"));
    MoveMouse(TrackForm->imTrack, QPoint(280, 290));
    TPointControl* siding = addPoint(QStringLiteral("Siding"), 6, QStringLiteral("0"));
    // Clicking branch and then main leaves main lime and branch silver, since they share address 5
    // with values 0 and 1.
    branch->click();
    main->click();
    QCOMPARE(main->Color(), clLime);
    QCOMPARE(branch->Color(), clSilver);
    QCOMPARE(siding->Color(), clSilver);
    // The mouse position is set directly, so each packet button is placed around that point.
    TrackForm->LastMouseX = 90;
    TrackForm->LastMouseY = 330;
    TPacketButton* lights = addPacketButton(ComposeLightsPacket, QStringLiteral("Lights"), clRed);
    TrackForm->LastMouseX = 430;
    TrackForm->LastMouseY = 60;
    TPacketButton* stop = addPacketButton(ComposeStopAll, QStringLiteral("Stop all"), clYellow);
    QVERIFY(lights && stop);

    TrackForm->resize(1000, 700);
    // Each zoom rounds on its own. main goes from x 129 to 161 to 201, and from y 237 to 296 to
    // 370.
    TrackForm->btnZoomIn->click();
    TrackForm->btnZoomIn->click();
    QCOMPARE(TrackForm->imTrack->size(), QSize(850, 788));
    // 129 and 237, the mouse less half the control, zoomed twice.
    QCOMPARE(main->pos(), QPoint(201, 370));
    // Zooming leaves the view scrolled to its top left.
    QCOMPARE(TrackForm->ScrollBox1->horizontalScrollBar()->value(), 0);
    QCOMPARE(TrackForm->ScrollBox1->verticalScrollBar()->value(), 0);
    // The scroll box lays itself out again for the zoomed picture.
    QCoreApplication::sendPostedEvents();
    QVERIFY(TrackForm->ScrollBox1->verticalScrollBar()->isVisible());
    const QImage shot = TrackForm->grab().toImage();
    // Inside the border, away from the caption.
    const auto colourAt = [&shot](const QWidget* w) {
        return shot.pixelColor(w->mapTo(TrackForm, QPoint(3, 3)));
    };
    // These are lime, silver, red and yellow as shown on screen. The point (3, 3) inside each
    // widget avoids its caption.
    QCOMPARE(colourAt(main), QColor(0, 255, 0));
    QCOMPARE(colourAt(branch), QColor(192, 192, 192));
    QCOMPARE(colourAt(siding), QColor(192, 192, 192));
    QCOMPARE(colourAt(lights), QColor(255, 0, 0));
    QCOMPARE(colourAt(stop), QColor(255, 255, 0));
    // The straight track at y 260 of the picture, stretched to 406.
    QCOMPARE(shot.pixelColor(TrackForm->imTrack->mapTo(TrackForm, QPoint(94, 406))),
             QColor(70, 70, 70));

    // The screenshot is saved only when the variable names a directory.
    const QString shots = qEnvironmentVariable("VANTREL_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(shot.save(QDir(shots).filePath(QStringLiteral("track_diagram_zoomed.png"))));
}

// QTEST_MAIN creates the QApplication that the window, its dialogs and the grabs need.
QTEST_MAIN(TestTrackDiagram)
#include "tst_track_diagram.moc"
