// Shared helpers: vertical centring, the loopback safety net, sounds by kind.
#include "common/center_vertically.h"
#include "common/loopback_guard.h"
#include "common/sounds.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// Expected tops follow refTop + (refHeight - height) / 2 for a sibling, e.g. 40 + (23 - 13) / 2 =
// 45, and (refHeight - height) / 2 alone when the reference is the parent, since a child's top is
// measured inside it: (41 - 21) / 2 = 10.
class TestCommon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void centeredTop_data();
    void centeredTop();
    void centerVerticallyOnWidgets();
    void loopbackGuard_data();
    void loopbackGuard();
    void soundKinds();
};

void TestCommon::centeredTop_data() {
    QTest::addColumn<int>("refTop");
    QTest::addColumn<int>("refHeight");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("isParent");
    QTest::addColumn<int>("top");
    QTest::newRow("label beside a taller edit") << 40 << 23 << 13 << false << 45;
    // A control taller than its reference sits above the reference's top by
    // half the difference, truncated toward zero (-5 / 2 = -2, not -3).
    QTest::newRow("taller than the reference") << 10 << 20 << 25 << false << 8;
    QTest::newRow("inside the parent") << 40 << 41 << 21 << true << 10;
    QTest::newRow("taller than the parent") << 40 << 20 << 25 << true << -2;
}

void TestCommon::centeredTop() {
    QFETCH(int, refTop);
    QFETCH(int, refHeight);
    QFETCH(int, height);
    QFETCH(bool, isParent);
    QFETCH(int, top);
    QCOMPARE(CenteredTop(refTop, refHeight, height, isParent), top);
}

// The panel's own top of 30 is not added to the label, which lies inside it; the caption is a
// sibling of the edit, so the edit's top of 40 is added: 40 + (23 - 13) / 2 = 45.
void TestCommon::centerVerticallyOnWidgets() {
    QWidget panel;
    panel.setGeometry(0, 30, 300, 41);
    QLabel label(&panel);
    label.setGeometry(5, 0, 80, 21);
    CenterVertically(&label, &panel);
    QCOMPARE(label.geometry(), QRect(5, 10, 80, 21));

    QWidget form;
    QLineEdit edit(&form);
    edit.setGeometry(100, 40, 120, 23);
    QLabel caption(&form);
    caption.setGeometry(10, 0, 80, 13);
    CenterVertically(&caption, &edit);
    QCOMPARE(caption.geometry(), QRect(10, 45, 80, 13));
}

// Only full four-part addresses whose first part is 127 pass; the shortened 127.1, a neighbouring
// 128 address, an empty text and a host name are all refused.
void TestCommon::loopbackGuard_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("127.12.34.56") << "127.12.34.56" << true;
    QTest::newRow("another address") << "203.0.113.7" << false;
    QTest::newRow("public address") << "128.0.0.1" << false;
    QTest::newRow("host name") << "localhost" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("partial address") << "127.1" << false;
}

void TestCommon::loopbackGuard() {
    QFETCH(QString, host);
    QFETCH(bool, allowed);
    QVERIFY(LoopbackOnly()); // set on every test by the build
    QCOMPARE(HostAllowed(host), allowed);
}

// Kinds 1 and 2 reach the exclamation sound and 0, 4 and 255 reach nothing; once a sink is
// installed it takes every kind, 3 included, and the exclamation count stays at 2.
void TestCommon::soundKinds() {
    int exclamations = 0;
    InstallExclamationSound([&] { ++exclamations; });
    SoundSignal(0);
    SoundSignal(4);
    SoundSignal(255);
    QCOMPARE(exclamations, 0);
    SoundSignal(1);
    SoundSignal(2);
    QCOMPARE(exclamations, 2);

    QList<int> recorded;
    InstallSoundSink([&](quint8 kind) { recorded << kind; });
    SoundSignal(1);
    SoundSignal(3);
    QCOMPARE(recorded, (QList<int>{1, 3}));
    QCOMPARE(exclamations, 2);
    // Both callbacks capture locals by reference, so they are cleared before those locals go out
    // of scope.
    InstallSoundSink({});
    InstallExclamationSound({});
}

QTEST_MAIN(TestCommon)
#include "tst_common.moc"
