// The track window, its engine windows and its tool windows on a serial port
// (a pseudo-terminal) that has gone: after the link's one warning, every
// action of the user that needs the controller says so, naming the port, and
// does nothing else; the ticks go on sending into the lost link without a word.
#include "app/windows.h"
#include "common/controls.h"
#include "common/picture_box.h"
#include "link/commands.h"
#include "link/commport.h"
#include "support/dialog_script.h"
#include "support/fd_pair.h"
#include "support/test_helpers.h"
#include "support/window_link_fixture.h"
#include "track/acc_test.h"
#include "track/eng_form.h"
#include "track/packet_button.h"
#include "track/point_control.h"
#include "track/track_form.h"
#include "track/vol_unit.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <termios.h>
#include <unistd.h>

using Action = std::function<void()>;
using Check = std::function<bool()>;
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Check)

namespace {

constexpr int kShown = 3;
constexpr int kCabAddress = 7;
constexpr int kButtonAddress = 9;
const QByteArray kPoll = "?TS\n";

TEngineForm* Cab() {
    return TrackForm->EngineWindows.constFirst();
}

QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// What the windows show and what the track window holds for its next tick.
QStringList Snapshot() {
    TTrackForm* t = TrackForm;
    QStringList s;
    s << "speed " + QString::number(t->tbarSpeed->value()) + " sent " +
             QString::number(t->Timer->Tag);
    s << "direction panels " + QString::number(t->pnEngReverse->Color()) + " " +
             QString::number(t->pnEngStop->Color()) + " " +
             QString::number(t->pnEngForward->Color());
    s << "shown " + QString::number(t->ShownAddress()) + " up-down " +
             QString::number(t->udEngAddress->position()) + " selected " +
             QString::number(t->SelectedEngine) + " panel enabled " +
             Flag(t->pnEngControl->isEnabled());
    s << "slots " + Flag(t->CommandSlotFull[0]) + Flag(t->CommandSlotFull[1]);
    for (const TPanel* panel : t->FunctionPanels)
        s << panel->objectName() + " " + QString::number(panel->Color()) + " tag " +
                 QString::number(panel->Tag) + " enabled " + Flag(panel->isEnabled());
    s << "power " + QString::number(t->pnPowerA->Color()) + " " +
             QString::number(t->pnPowerB->Color()) + " overload reset item " +
             Flag(t->pumoOverloadReset->isEnabled());
    for (const TPointControl* point : t->PointControls)
        s << "point " + QString::number(point->Color());
    for (const TTagButton* button : t->EngineButtons)
        s << "engine button bold " + Flag(button->font().bold());
    s << "step marks " + Flag(t->pumoSpeedSteps28->isChecked()) +
             Flag(t->pumoSpeedSteps128->isChecked()) + " mode " +
             QChar::fromLatin1(t->StepModes[kButtonAddress]);
    QString pots;
    for (const TMenuItem* item : t->pumoPOT)
        pots += Flag(item->isChecked());
    s << "pot marks " + pots + " pot " + QString::number(t->AnalogPots[kButtonAddress]);
    TEngineForm* cab = Cab();
    s << "cab speed " + QString::number(cab->tbSpeed->value()) + " sent " +
             QString::number(cab->Timer1->Tag) + " stop " + Flag(cab->sbStop->isEnabled());
    for (const auto& info : cab->FuncBtnInfos)
        s << "cab button " + QString::number(info->Button->Color());
    s << "volume " + QString::number(VolumeForm->tbVolume->value());
    s << "accessory test " + Flag(AccessoryTestForm->bbStart->isEnabled()) +
             Flag(AccessoryTestForm->bbCancel->isEnabled()) +
             Flag(AccessoryTestForm->bbClose->isEnabled());
    return s;
}

// One notch of the wheel over the slider, towards its maximum.
void TurnWheel(QSlider* slider) {
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(slider, &wheel);
}

// A drag the user began before the port went: the handle is held and the
// mouse moves on, one way and then the other.
void DragOn(QSlider* slider) {
    slider->setSliderDown(true);
    for (const double share : {0.1, 0.9}) {
        const QPointF at(slider->width() * share, slider->height() * share);
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
    }
    QVERIFY(!slider->isSliderDown());
}

} // namespace

class TestTrackLostPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void actionRefused_data();
    void actionRefused();
    void actionWithoutController_data();
    void actionWithoutController();
    void ticksStaySilent();
    void settingsSaved_data();
    void settingsSaved();
    void uncheckedControlIsTold_data();
    void uncheckedControlIsTold();
    void emergencyStopKeptThroughHold();

private:
    // Pulls the adapter: the next tick finds the port gone and warns once.
    void losePort();
    // Stops the port's output, as a controller or a Bluetooth link that stops
    // reading does; the first send then times out and warns.
    void holdOutput();
    // A Connect on a port that will not open, as after a loss: no link is left.
    void leaveUnconnected();
    std::unique_ptr<HeldOutput> output;
    // Waits until the track window has polled the status `more` more times,
    // which takes ten of its ticks each.
    void waitForPolls(int more);
    QString path;
    // The text the link hands to the log: every Send, whether written or not.
    QList<QByteArray> logged;
    // Of those, the ones written to the port.
    QList<QByteArray> written;
    DialogScript* script = nullptr;
    Pty* pty = nullptr;
};

void TestTrackLostPort::init() {
    script = new DialogScript;
    CreateAllWindows();
    pty = new Pty;
    QVERIFY(MakePty(*pty));
    path = QString::fromLocal8Bit(pty->slavePath);
    QVERIFY(UseSerialPort(*ComPortForm, path));
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-ADC3";
    ComPortForm->HasADC = true;
    ComPortForm->ADCSet = '3';
    ComPortForm->MaxEngineAddress = 10239;
    ComPortForm->MaxSpeedStep = 28;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    ComPortForm->RxOnlyHook = nullptr;
    ComPortForm->LogHook = [this](const QByteArray& text, bool) {
        logged << text;
        if (!ComPortForm->LastSendFailed)
            written << text;
    };

    // A layout in use: an engine shown at speed 5, an engine window, an
    // engine button, a point control and two packet buttons.
    TrackForm->show();
    TrackForm->CreateEngineWindow(kCabAddress, QStringLiteral("Cab"));
    TrackForm->EngineButtons.append(
        TrackForm->CreateEngineButton(QStringLiteral("Loco"), kButtonAddress));
    TrackForm->pumuEnginePopupComponent = TrackForm->EngineButtons.constFirst();
    TPointControl* point = TrackForm->CreatePointControl();
    point->Tag = 5;
    point->setCaption(QStringLiteral("1"));
    TrackForm->PointControls.append(point);
    for (const char* packet : {"03 3F 12", "!"}) {
        TPacketButton* button = TrackForm->CreatePacketButton();
        button->Hint = QLatin1String(packet);
        TrackForm->PacketButtons.append(button);
    }
    QVERIFY(WriteAll(pty->master, "ES:3:5:0:0:0:0:0:Y:0\nES:7:4:0:0:0:0:0:Y:0\nTS:AB:0150\n"));
    TEngineForm* cab = Cab();
    QTRY_VERIFY_WITH_TIMEOUT(TrackForm->FunctionPanels[5]->isEnabled() &&
                                 TrackForm->pnPowerA->Color() == clLime && cab->sbStop->isEnabled(),
                             10000);
    // Settled: the engine window's speed has gone out and nothing waits.
    QTRY_VERIFY_WITH_TIMEOUT(cab->Timer1->Tag == cab->tbSpeed->value() &&
                                 !TrackForm->CommandSlotFull[0] && !TrackForm->CommandSlotFull[1] &&
                                 TrackForm->Timer->Tag == TrackForm->tbarSpeed->value(),
                             10000);
    QCOMPARE(TrackForm->tbarSpeed->value(), 5);
    QVERIFY(TrackForm->pumoSpeedSteps28->isChecked());
    // The engine button's engine runs on POT-2, as its menu shows.
    TrackForm->AnalogPots[kButtonAddress] = 2;
    TrackForm->pumoPOT[1]->setChecked(true);
    TrackForm->pumoDeactivateAnalogueControl->setEnabled(true);

    script->clear();
    logged.clear();
    written.clear();
}

void TestTrackLostPort::losePort() {
    // The adapter is pulled: the next tick finds the port gone and warns once.
    QCOMPARE(::close(pty->master), 0);
    pty->master = -1;
    script->answerMessage(mbOK);
    QTRY_VERIFY_WITH_TIMEOUT(ComPortForm->PortLost(), 10000);
    QCOMPARE(script->messages().size(), 1);
    QVERIFY2(script->messages().constFirst().startsWith(
                 QStringLiteral("Zorvel serial connection error on ") + path + u':'),
             qPrintable(script->messages().constFirst()));
    script->clear();
    logged.clear();
    written.clear();
}

void TestTrackLostPort::holdOutput() {
    output = std::make_unique<HeldOutput>(pty->slavePath);
    ReadAvailable(pty->master, 200, 50); // what went before the hold
    StallSerialPort(*output, *script, path);
    script->clear();
    logged.clear();
    written.clear();
}

void TestTrackLostPort::leaveUnconnected() {
    ConnectToMissingPort(*script);
    QVERIFY(ComPortForm->ControllerReady);
    script->clear();
    logged.clear();
    written.clear();
}

void TestTrackLostPort::cleanup() {
    output.reset();
    DestroyAllWindows();
    delete pty;
    pty = nullptr;
    const QStringList unexpected = script->unexpected();
    delete script;
    script = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTrackLostPort::waitForPolls(int more) {
    const qsizetype target = logged.count(kPoll) + more;
    QTRY_VERIFY_WITH_TIMEOUT(logged.count(kPoll) >= target, 20000);
}

void TestTrackLostPort::actionRefused_data() {
    QTest::addColumn<Action>("action");
    const auto trigger = [](TMenuItem* TTrackForm::*item) {
        return Action([item] { (TrackForm->*item)->trigger(); });
    };
    const auto click = [](QWidget* (*widget)()) {
        return Action([widget] { QTest::mouseClick(widget(), Qt::LeftButton); });
    };
    // Controls that act on the press, before the release.
    const auto press = [](QWidget* (*widget)()) {
        return Action([widget] {
            QTest::mousePress(widget(), Qt::LeftButton);
            QTest::mouseRelease(widget(), Qt::LeftButton);
        });
    };
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Action([code, modifiers] { QTest::keyClick(TrackForm, Qt::Key(code), modifiers); });
    };

    QTest::newRow("Emergency Stop button")
        << press([]() -> QWidget* { return TrackForm->btnEmergencyStop; });
    QTest::newRow("DCC E-Stop item") << trigger(&TTrackForm::pumoEStop);
    QTest::newRow("DCC Stop All item") << trigger(&TTrackForm::pumoStopAll);
    QTest::newRow("DCC Reset item") << trigger(&TTrackForm::pumoDCCReset);
    QTest::newRow("Alt+R key") << key(Qt::Key_R, Qt::AltModifier);
    QTest::newRow("F3 key") << key(Qt::Key_F3);
    QTest::newRow("function panel")
        << click([]() -> QWidget* { return TrackForm->FunctionPanels[5]; });
    QTest::newRow("space bar, E-Stop All Engines") << Action([] {
        TrackForm->pumoSpaceBarEStopAll->setChecked(true);
        QTest::keyClick(TrackForm, Qt::Key_Space);
    });
    QTest::newRow("space bar, Power Tracks Off") << Action([] {
        TrackForm->pumoSpaceBarPowerOff->setChecked(true);
        QTest::keyClick(TrackForm, Qt::Key_Space);
    });
    QTest::newRow("point control")
        << click([]() -> QWidget* { return TrackForm->PointControls.constFirst(); });
    QTest::newRow("packet button")
        << click([]() -> QWidget* { return TrackForm->PacketButtons[0]; });
    QTest::newRow("packet button of an E-Stop")
        << click([]() -> QWidget* { return TrackForm->PacketButtons[1]; });
    QTest::newRow("power panel A") << click([]() -> QWidget* { return TrackForm->pnPowerA; });
    QTest::newRow("current panel after an overload") << Action([] {
        TrackForm->Overloaded = true;
        QTest::mouseClick(TrackForm->pnCurrent, Qt::LeftButton);
    });
    QTest::newRow("Overload Reset item") << trigger(&TTrackForm::pumoOverloadReset);
    QTest::newRow("speed slider, key")
        << Action([] { QTest::keyClick(TrackForm->tbarSpeed, Qt::Key_Right); });
    QTest::newRow("speed slider, Up key")
        << Action([] { QTest::keyClick(TrackForm->tbarSpeed, Qt::Key_Up); });
    QTest::newRow("speed slider, wheel") << Action([] { TurnWheel(TrackForm->tbarSpeed); });
    QTest::newRow("speed slider, drag under way") << Action([] { DragOn(TrackForm->tbarSpeed); });
    QTest::newRow("faster panel") << click([]() -> QWidget* { return TrackForm->pnEngFaster; });
    QTest::newRow("STOP panel") << press([]() -> QWidget* { return TrackForm->pnEngStop; });
    QTest::newRow("Stop Engine item") << trigger(&TTrackForm::pumoStopEngine);
    QTest::newRow("engine button")
        << click([]() -> QWidget* { return TrackForm->EngineButtons.constFirst(); });
    QTest::newRow("engine button, right click") << Action([] {
        QWidget* button = TrackForm->EngineButtons.constFirst();
        QTest::mousePress(button, Qt::RightButton);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               button->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(button, &menu);
        QTest::mouseRelease(button, Qt::RightButton);
        TrackForm->pumuEngine->hide();
    });
    QTest::newRow("address up-down")
        << click([]() -> QWidget* { return TrackForm->udEngAddress->upButton(); });
    QTest::newRow("128 Steps item") << trigger(&TTrackForm::pumoSpeedSteps128);
    QTest::newRow("POT item") << Action([] { TrackForm->pumoPOT[0]->trigger(); });
    QTest::newRow("Deactivate Analogue Control item")
        << trigger(&TTrackForm::pumoDeactivateAnalogueControl);
    QTest::newRow("DCC Concepts Setup item") << Action([] {
        TrackForm->pumoDCCConceptsSetup->setEnabled(true);
        TrackForm->pumoDCCConceptsSetup->trigger();
    });
    QTest::newRow("Set Volume item") << Action([] {
        // Were the window shown, its modal loop would take this and end.
        QTimer::singleShot(0, VolumeForm, [] {
            if (VolumeForm->isVisible())
                VolumeForm->reject();
        });
        TrackForm->pumoSetVolume->trigger();
    });
    QTest::newRow("volume slider") << Action([this] {
        // Open when the port went: its first tick has sent the volume.
        VolumeForm->show();
        QTRY_VERIFY_WITH_TIMEOUT(VolumeForm->Timer->Tag == VolumeForm->tbVolume->value(), 10000);
        logged.clear();
        written.clear();
        QTest::keyClick(VolumeForm->tbVolume, Qt::Key_Right);
    });
    const auto onVolume = [this](std::function<void(QSlider*)> input) {
        return Action([this, input] {
            VolumeForm->show();
            QTRY_VERIFY_WITH_TIMEOUT(VolumeForm->Timer->Tag == VolumeForm->tbVolume->value(),
                                     10000);
            logged.clear();
            written.clear();
            input(VolumeForm->tbVolume);
        });
    };
    QTest::newRow("volume slider, Up key")
        << onVolume([](QSlider* slider) { QTest::keyClick(slider, Qt::Key_Up); });
    QTest::newRow("volume slider, wheel") << onVolume(TurnWheel);
    QTest::newRow("accessory test Start") << Action([] { AccessoryTestForm->bbStart->click(); });
    QTest::newRow("engine window function button")
        << click([]() -> QWidget* { return Cab()->FuncBtnInfos.front()->Button; });
    QTest::newRow("engine window speed up") << click([]() -> QWidget* { return Cab()->sbSpeedUp; });
    QTest::newRow("engine window stop") << press([]() -> QWidget* { return Cab()->sbStop; });
    QTest::newRow("engine window slider, mouse") << Action([] {
        QSlider* slider = Cab()->tbSpeed;
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 3));
    });
    QTest::newRow("engine window slider, wheel") << Action([] { TurnWheel(Cab()->tbSpeed); });
    QTest::newRow("engine window slider, drag under way") << Action([] { DragOn(Cab()->tbSpeed); });
    QTest::newRow("engine window space bar") << Action([] {
        TrackForm->pumoSpaceBarStopAll->setChecked(true);
        QTest::keyClick(Cab(), Qt::Key_Space);
    });
}

void TestTrackLostPort::actionRefused() {
    QFETCH(Action, action);
    losePort();
    const QStringList before = Snapshot();
    script->answerMessage(mbOK);
    action();
    // Ten ticks and more of the track window, five of the engine window's.
    waitForPolls(2);
    QCOMPARE(script->messages(),
             QStringList{QStringLiteral("The Zorvel serial port ") + path +
                         QStringLiteral(" has been lost. Connect again in Configuration.")});
    QCOMPARE(WithoutPoll(written), QList<QByteArray>{});
    QCOMPARE(Snapshot(), before);
}

void TestTrackLostPort::actionWithoutController_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<Check>("done");
    QTest::newRow("Add Engine Button") << Action([this] {
        script->answerInput(true, QStringLiteral("Shunter"));
        QTest::mouseClick(TrackForm->btnAddEngine, Qt::LeftButton);
    }) << Check([] { return TrackForm->EngineButtons.size() == 2; });
    QTest::newRow("New Engine Window item")
        << Action([] { TrackForm->pumoNewEngForm->trigger(); })
        << Check([] { return TrackForm->EngineWindows.size() == 2; });
    QTest::newRow("Zoom In button")
        << Action([] { QTest::mouseClick(TrackForm->btnZoomIn, Qt::LeftButton); })
        << Check([] { return TrackForm->imTrack->width() > 544; });
    QTest::newRow("Hide Engine Panel item")
        << Action([] { TrackForm->pumoHideEnginePanel->trigger(); })
        << Check([] { return TrackForm->pnButtons->isHidden(); });
    QTest::newRow("space bar, Do Nothing")
        << Action([] { QTest::keyClick(TrackForm, Qt::Key_Space); })
        << Check([] { return TrackForm->pumoSpaceBarNothing->isChecked(); });
}

// What needs no controller goes on as before, without a word about the port.
void TestTrackLostPort::actionWithoutController() {
    QFETCH(Action, action);
    QFETCH(Check, done);
    losePort();
    action();
    waitForPolls(1);
    QCOMPARE(script->messages(), QStringList{});
    QVERIFY(done());
}

// What the ticks send on their own goes into the lost link without a box:
// the track window's speed after a status reply moved its slider, the engine
// window's after one moved its own, and the volume window's first volume.
void TestTrackLostPort::ticksStaySilent() {
    losePort();
    TrackForm->tbarSpeed->setValue(8);
    TEngineForm* cab = Cab();
    const int cabPosition = cab->tbSpeed->value() - 2;
    cab->tbSpeed->setValue(cabPosition);
    VolumeForm->show();
    waitForPolls(3);
    QCOMPARE(script->messages(), QStringList{});
    QVERIFY(TrackForm->Timer->isActive());
    QVERIFY(cab->Timer1->isActive());
    const QList<QByteArray> sent = WithoutPoll(logged);
    QVERIFY2(sent.contains("S8\n") && sent.contains("FV=0\n"), sent.join('|').constData());
    // The track window took the engine window's speed for its slots.
    QCOMPARE(cab->Timer1->Tag, cabPosition);
}

void TestTrackLostPort::uncheckedControlIsTold_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("told");
    QTest::newRow("lost") << "lost"
                          << "The Zorvel serial port %1 has been lost. Connect again in "
                             "Configuration.";
    QTest::newRow("stalled") << "stalled"
                             << "The Zorvel serial port %1 is not taking data. The command "
                                "was not sent.";
    QTest::newRow("not connected")
        << "not connected"
        << "There is no connection to the Zorvel controller. Connect in Configuration.";
}

// A control whose handler sends with no check of its own, as one written
// later might: each click that cannot go out is told once, whatever the
// reason, while the windows' own ticks and polls stay silent.
void TestTrackLostPort::uncheckedControlIsTold() {
    QFETCH(QString, state);
    QFETCH(QString, told);
    if (state == QLatin1String("lost"))
        losePort();
    else if (state == QLatin1String("stalled"))
        holdOutput();
    else
        leaveUnconnected();
    if (QTest::currentTestFailed())
        return;

    QPushButton control(QStringLiteral("Send PA1"));
    control.setObjectName(QStringLiteral("testControl"));
    QObject::connect(&control, &QPushButton::clicked,
                     [] { ComPortForm->Send(Cmd::TrackPower('A', true)); });
    control.show();
    const QString expected = told.contains(u'%') ? told.arg(path) : told;
    for (int click = 1; click <= 2; ++click) {
        script->answerMessage(mbOK);
        QTest::mouseClick(&control, Qt::LeftButton);
        QVERIFY(ComPortForm->LastSendFailed);
        QCOMPARE(script->messages(), QStringList(click, expected));
    }
    QCOMPARE(logged.count("PA1\n"), 2);
    QCOMPARE(written, QList<QByteArray>{});
    // The track window's own power panel, as after a Connect that failed.
    script->answerMessage(mbOK);
    QTest::mouseClick(TrackForm->pnPowerA, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(script->messages(), QStringList(3, expected), 5000);

    // Three seconds of the windows' own ticks and polls: not a word, also
    // after an action of the user's that needed no controller.
    VolumeForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(VolumeForm->Timer->Tag == VolumeForm->tbVolume->value(), 10000);
    QTest::mouseClick(TrackForm->btnZoomIn, Qt::LeftButton);
    QTest::qWait(3000);
    QVERIFY(logged.count(kPoll) >= 3);
    QCOMPARE(script->messages().size(), 3);
    QCOMPARE(WithoutPoll(written), QList<QByteArray>{});
}

// Emergency Stop pressed while the port has taken nothing for 4 s: that press
// is told, once, that the stop will follow; once the port takes data again
// the stop arrives before any later command.
void TestTrackLostPort::emergencyStopKeptThroughHold() {
    QElapsedTimer hold;
    hold.start();
    holdOutput();
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(int(qMax<qint64>(0, 4000 - hold.elapsed())));
    script->answerMessage(mbOK);
    QTest::mousePress(TrackForm->btnEmergencyStop, Qt::LeftButton);
    QTest::mouseRelease(TrackForm->btnEmergencyStop, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(script->messages().size(), 1, 5000);
    QCOMPARE(script->messages().constFirst(),
             QStringLiteral("The Zorvel serial port ") + path +
                 QStringLiteral(" is not taking data. The stop will be sent as soon as the port "
                                "takes data again."));
    QTest::qWait(int(qMax<qint64>(0, 6000 - hold.elapsed())));
    QVERIFY(logged.contains("!"));
    QVERIFY(output->release());

    // A later command of the user's goes out behind the stops.
    QByteArray arrived = ReadAvailable(pty->master, 1000, 200);
    QTest::mouseClick(TrackForm->pnPowerA, Qt::LeftButton);
    QElapsedTimer clock;
    clock.start();
    while (!arrived.contains("PA0\n") && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        arrived += ReadAvailable(pty->master, 50, 10);
    }
    QVERIFY2(arrived.startsWith("!!"), arrived.left(40).constData());
    QVERIFY2(arrived.contains("PA0\n"), arrived.constData());
    QCOMPARE(script->messages().size(), 1);
}

void TestTrackLostPort::settingsSaved_data() {
    QTest::addColumn<bool>("closing");
    QTest::newRow("Save Settings button") << false;
    QTest::newRow("save on closing") << true;
}

// Saving the layout needs no controller: with the port lost, the file is
// written, and nothing is said about the port.
void TestTrackLostPort::settingsSaved() {
    QFETCH(bool, closing);
    losePort();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("layout.dsf"));
    TrackForm->LayoutModified = true;
    QStringList asked;
    if (closing) {
        script->answerMessage(mbYes);
        asked << QStringLiteral("Save settings before closing ?");
    }
    script->answerFile(file);
    if (closing)
        TrackForm->close();
    else
        QTest::mouseClick(TrackForm->btnSaveSettings, Qt::LeftButton);
    QCOMPARE(script->messages(), asked);
    QCOMPARE(script->pendingAnswers(), 0);
    const QByteArray saved = ReadAll(file);
    QVERIFY2(saved.contains("Label=Loco\r\nAddress=9\r\n"), saved.constData());
    QVERIFY(!TrackForm->LayoutModified);
}

QTEST_MAIN(TestTrackLostPort)
#include "tst_track_lost_port.moc"
