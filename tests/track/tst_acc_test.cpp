// The accessory test: the commands of a run and their delays (on a fake
// clock), Cancel, the button states, the refused closing and its opening from
// the track window.
#include "common/controls.h"
#include "link/commport.h"
#include "support/fake_clock.h"
#include "track/acc_test.h"
#include "track/track_form.h"
#include "track_fixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <functional>

using Writes = QList<QByteArray>;

namespace {

Writes AccessoryCommands(int first, int last, int values) {
    Writes out{"!!!"};
    for (int a = first; a <= last; ++a)
        for (int v = 0; v < values; ++v)
            out << "AC" + QByteArray::number(a) + "=" + QByteArray::number(v) + "\n";
    return out;
}

struct Buttons {
    bool start, cancel, close;
    bool operator==(const Buttons&) const = default;
};

Buttons ButtonState() {
    return {AccessoryTestForm->bbStart->isEnabled(), AccessoryTestForm->bbCancel->isEnabled(),
            AccessoryTestForm->bbClose->isEnabled()};
}

constexpr Buttons kIdle{true, false, true};
constexpr Buttons kRunning{false, true, false};
constexpr Buttons kCancelPressed{false, false, false};

} // namespace

namespace QTest {
template <> char* toString(const Buttons& b) {
    return qstrdup(QByteArray("start ") + (b.start ? "on" : "off") + ", cancel " +
                   (b.cancel ? "on" : "off") + ", close " + (b.close ? "on" : "off"));
}
} // namespace QTest

class TestAccessoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void runSendsEachCommand_data();
    void runSendsEachCommand();
    void delayInWholeSteps_data();
    void delayInWholeSteps();
    void cancelStopsAtOnce_data();
    void cancelStopsAtOnce();
    void noTestTypeNoRun();
    void unreadableSettingIsSetupError();
    void droppedLinkEndsRun();
    void closingRefusedWhileRunning();
    void escapeWhenIdleDoesNothing();
    void openedFromTrackWindow();

private:
    void setup(int first, int last, int delay, int type);
    // Runs `during` at every event pass of the run's waits, with the writes so far.
    Writes runWith(const std::function<void(const Writes&)>& during);
    TrackFixture* f = nullptr;
    FakeClock* clock = nullptr;
};

void TestAccessoryTest::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    clock = new FakeClock;
    AccessoryTestForm->show();
    QCOMPARE(ButtonState(), kIdle);
}

void TestAccessoryTest::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete clock;
    clock = nullptr;
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestAccessoryTest::setup(int first, int last, int delay, int type) {
    AccessoryTestForm->seStartAddr->setValue(first);
    AccessoryTestForm->seEndAddr->setValue(last);
    AccessoryTestForm->seDelayTime->setValue(delay);
    AccessoryTestForm->SetTestTypeIndex(type);
}

Writes TestAccessoryTest::runWith(const std::function<void(const Writes&)>& during) {
    Writes sent;
    QTimer pass; // a zero timer fires on every event pass of the waits
    pass.setInterval(0);
    connect(&pass, &QTimer::timeout, [&] {
        sent << f->writes();
        during(sent);
    });
    pass.start();
    AccessoryTestForm->bbStart->click();
    pass.stop();
    sent << f->writes();
    return sent;
}

void TestAccessoryTest::runSendsEachCommand_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("type");
    QTest::addColumn<Writes>("expected");
    QTest::newRow("10..12 on/off") << 10 << 12 << 0 << AccessoryCommands(10, 12, 2);
    QTest::newRow("one address on/off") << 7 << 7 << 0 << AccessoryCommands(7, 7, 2);
    QTest::newRow("one address all values") << 7 << 7 << 1 << AccessoryCommands(7, 7, 8);
    QTest::newRow("two addresses all values") << 511 << 512 << 1 << AccessoryCommands(511, 512, 8);
    QTest::newRow("end below start") << 12 << 10 << 0 << Writes{"!!!"};
}

// Every command its own write, each followed by the delay of 100 ms: five steps.
void TestAccessoryTest::runSendsEachCommand() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, type);
    QFETCH(Writes, expected);
    setup(first, last, 100, type);
    QList<Buttons> seen;
    const Writes sent = runWith([&](const Writes&) { seen << ButtonState(); });
    QCOMPARE(sent, expected);
    QCOMPARE(clock->sleeps(), 5 * int(expected.size() - 1));
    QCOMPARE(clock->sleptMs(), 100 * qint64(expected.size() - 1));
    for (const Buttons& b : seen)
        QCOMPARE(b, kRunning);
    QCOMPARE(ButtonState(), kIdle);
    QVERIFY(f->script.messages().isEmpty());
}

void TestAccessoryTest::delayInWholeSteps_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("steps");
    QTest::newRow("100") << 100 << 5;
    QTest::newRow("101") << 101 << 6;
    QTest::newRow("119") << 119 << 6;
    QTest::newRow("120") << 120 << 6;
    QTest::newRow("5000") << 5000 << 250;
}

void TestAccessoryTest::delayInWholeSteps() {
    QFETCH(int, delay);
    QFETCH(int, steps);
    setup(3, 3, delay, 0);
    QCOMPARE(runWith([](const Writes&) {}).size(), 3);
    QCOMPARE(clock->sleeps(), 2 * steps);
    QCOMPARE(clock->sleptMs(), 2 * 20 * qint64(steps));
}

void TestAccessoryTest::cancelStopsAtOnce_data() {
    QTest::addColumn<QByteArray>("cancelAfter");
    QTest::addColumn<Writes>("expected");
    QTest::newRow("after the first value 0") << QByteArray("AC10=0\n") << Writes{"!!!", "AC10=0\n"};
    QTest::newRow("after value 0 of the next address")
        << QByteArray("AC11=0\n") << Writes{"!!!", "AC10=0\n", "AC10=1\n", "AC11=0\n"};
}

// Cancel in the wait after a command: nothing more goes out, the buttons go
// through "cancel pressed" back to idle.
void TestAccessoryTest::cancelStopsAtOnce() {
    QFETCH(QByteArray, cancelAfter);
    QFETCH(Writes, expected);
    setup(10, 12, 100, 0);
    Buttons afterCancel{};
    bool cancelled = false;
    const Writes sent = runWith([&](const Writes& so) {
        if (cancelled || so.isEmpty() || so.last() != cancelAfter)
            return;
        cancelled = true;
        AccessoryTestForm->bbCancel->click();
        afterCancel = ButtonState();
        QVERIFY(!AccessoryTestForm->FormCloseQuery());
    });
    QVERIFY(cancelled);
    QCOMPARE(afterCancel, kCancelPressed);
    QCOMPARE(sent, expected);
    QCOMPARE(ButtonState(), kIdle);
}

void TestAccessoryTest::noTestTypeNoRun() {
    setup(10, 12, 100, -1);
    QCOMPARE(AccessoryTestForm->TestTypeIndex(), -1);
    QCOMPARE(runWith([](const Writes&) {}), Writes{});
    QCOMPARE(ButtonState(), kIdle);
}

// A spin edit holding text it has not taken: the run ends before it sends.
void TestAccessoryTest::unreadableSettingIsSetupError() {
    setup(10, 12, 100, 0);
    auto* edit = AccessoryTestForm->seEndAddr->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(QString());
    f->script.answerMessage(mbOK);
    QCOMPARE(runWith([](const Writes&) {}), Writes{});
    QCOMPARE(f->script.messages(), QStringList{QStringLiteral("Setup error.")});
    QCOMPARE(f->script.calls().constFirst().type, MsgType::Error);
    QCOMPARE(ButtonState(), kIdle);
}

// The controller goes away during a long run: one warning from the link, the
// setup error, and the run ends instead of trying every address left.
void TestAccessoryTest::droppedLinkEndsRun() {
    setup(10, 512, 100, 1);
    f->script.answerMessage(mbOK);
    f->script.answerMessage(mbOK);
    bool dropped = false;
    const Writes sent = runWith([&](const Writes& so) {
        if (!dropped && !so.isEmpty() && so.last() == "AC10=1\n") {
            dropped = true;
            f->pair.closeB();
        }
    });
    QVERIFY(dropped);
    QCOMPARE(sent, (Writes{"!!!", "AC10=0\n", "AC10=1\n"}));
    const QStringList messages = f->script.messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Zorvel Wifi connection error: ")),
             qPrintable(messages[0]));
    QCOMPARE(messages[1], QStringLiteral("Setup error."));
    QCOMPARE(f->script.calls().constLast().type, MsgType::Error);
    // The wait after the first failed command is never begun.
    QCOMPARE(clock->sleeps(), 2 * 5);
    QCOMPARE(ButtonState(), kIdle);
}

// The close box, Alt+F4 and Close all ask the window first: refused while a
// run goes on or waits to notice its cancel. Escape cancels without closing.
void TestAccessoryTest::closingRefusedWhileRunning() {
    setup(1, 512, 100, 0);
    bool refused = false;
    bool escaped = false;
    const Writes sent = runWith([&](const Writes& so) {
        if (so.size() == 2 && !refused) {
            refused = true;
            QVERIFY(!AccessoryTestForm->close());
            AccessoryTestForm->reject();
            AccessoryTestForm->bbClose->click();
            QVERIFY(AccessoryTestForm->isVisible());
        } else if (so.size() == 3 && !escaped) {
            escaped = true;
            QTest::keyClick(AccessoryTestForm->seDelayTime, Qt::Key_Escape);
            QCOMPARE(ButtonState(), kCancelPressed);
            QVERIFY(!AccessoryTestForm->close());
            QVERIFY(AccessoryTestForm->isVisible());
        }
    });
    QVERIFY(refused && escaped);
    QCOMPARE(sent, (Writes{"!!!", "AC1=0\n", "AC1=1\n"}));
    QVERIFY(AccessoryTestForm->isVisible());
    QVERIFY(AccessoryTestForm->close());
    QVERIFY(!AccessoryTestForm->isVisible());
}

void TestAccessoryTest::escapeWhenIdleDoesNothing() {
    QTest::keyClick(AccessoryTestForm->seStartAddr, Qt::Key_Escape);
    QVERIFY(AccessoryTestForm->isVisible());
    QCOMPARE(ButtonState(), kIdle);
    QCOMPARE(f->writes(), Writes{});
}

// Opened from the last item of the picture menu, with the track window's
// timer stopped until it has closed; its settings survive the closing.
void TestAccessoryTest::openedFromTrackWindow() {
    AccessoryTestForm->hide();
    f->open();
    QCOMPARE(TrackForm->pumuMainOptions->actions().constLast(), TrackForm->pumuAccessoryTests);
    QCOMPARE(TrackForm->pumuAccessoryTests->text(), QStringLiteral("Accessory Tests"));
    setup(20, 20, 100, 1);
    bool ran = false;
    QTimer::singleShot(0, AccessoryTestForm, [&] {
        ran = AccessoryTestForm->isVisible() && !TrackForm->Timer->isActive();
        AccessoryTestForm->bbStart->click();
        QVERIFY(!TrackForm->Timer->isActive());
        AccessoryTestForm->bbClose->click();
    });
    TrackForm->pumuAccessoryTests->trigger();
    QVERIFY(ran);
    QVERIFY(!AccessoryTestForm->isVisible());
    QVERIFY(TrackForm->Timer->isActive());
    QCOMPARE(f->writes(), AccessoryCommands(20, 20, 8));
    QCOMPARE(AccessoryTestForm->seStartAddr->value(), 20);
    QCOMPARE(AccessoryTestForm->TestTypeIndex(), 1);
}

QTEST_MAIN(TestAccessoryTest)
#include "tst_acc_test.moc"
