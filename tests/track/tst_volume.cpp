// The volume window opened from the track window: what its ticks send, what
// is stored when it closes, and the track window's timer held while it is open.
#include "common/controls.h"
#include "link/commport.h"
#include "track/track_form.h"
#include "track/vol_unit.h"
#include "track_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <functional>

using Writes = QList<QByteArray>;

class TestVolume : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstTickSendsStoredVolume_data();
    void firstTickSendsStoredVolume();
    void moveAfterLastTickStoredNotSent();
    void closedWithoutCloseKeepsStored_data();
    void closedWithoutCloseKeepsStored();
    void shownEngineSelectedFirst_data();
    void shownEngineSelectedFirst();
    void dragSendsAtMostOnePerTick();
    void menuItemOpensWindow();

private:
    // Opens the volume window from the track window; `inside` runs within it
    // and must close it.
    void runVolumeWindow(const std::function<void()>& inside);
    TrackFixture* f = nullptr;
};

void TestVolume::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    f->open();
    QCOMPARE(f->tick(), (Writes{"E3\n", "Q"}));
}

void TestVolume::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestVolume::runVolumeWindow(const std::function<void()>& inside) {
    bool ran = false;
    QTimer::singleShot(0, VolumeForm, [&] {
        // Whatever fails inside, the window is closed so the test goes on.
        struct Closer {
            ~Closer() {
                if (VolumeForm->isVisible())
                    VolumeForm->close();
            }
        } closer;
        QVERIFY(VolumeForm->isVisible());
        QVERIFY(!TrackForm->Timer->isActive());
        QVERIFY(VolumeForm->Timer->isActive());
        ran = true;
        inside();
    });
    TrackForm->pumoSetVolumeClick();
    QVERIFY(ran);
    QVERIFY(!VolumeForm->isVisible());
    QVERIFY(!VolumeForm->Timer->isActive());
    QVERIFY(TrackForm->Timer->isActive());
}

void TestVolume::firstTickSendsStoredVolume_data() {
    QTest::addColumn<int>("stored");
    QTest::newRow("nothing stored") << 0;
    QTest::newRow("stored 77") << 77;
    QTest::newRow("stored 255") << 255;
}

// Opened and closed untouched: the stored volume goes out once and is stored again.
void TestVolume::firstTickSendsStoredVolume() {
    QFETCH(int, stored);
    TrackForm->EngineVolumes[3] = quint8(stored);
    VolumeForm->tbVolume->setValue(200); // left over from another engine
    runVolumeWindow([&] {
        QCOMPARE(VolumeForm->tbVolume->value(), stored);
        QCOMPARE(f->writes(), Writes{});
        VolumeForm->TimerTimer();
        QCOMPARE(f->writes(), (Writes{"FV=" + QByteArray::number(stored) + "\n"}));
        VolumeForm->TimerTimer();
        QCOMPARE(f->writes(), Writes{});
        VolumeForm->btnClose->click();
    });
    QCOMPARE(int(TrackForm->EngineVolumes[3]), stored);
    QCOMPARE(f->writes(), Writes{});
}

// Close stops the timer before the last move reaches a tick.
void TestVolume::moveAfterLastTickStoredNotSent() {
    runVolumeWindow([&] {
        VolumeForm->TimerTimer();
        VolumeForm->tbVolume->setValue(30);
        VolumeForm->tbVolume->setValue(40);
        VolumeForm->TimerTimer();
        QCOMPARE(f->writes(), (Writes{"FV=0\n", "FV=40\n"}));
        VolumeForm->tbVolume->setValue(41);
        VolumeForm->btnClose->click();
        QVERIFY(!VolumeForm->Timer->isActive());
    });
    QCOMPARE(int(TrackForm->EngineVolumes[3]), 41);
    QTest::qWait(250); // a tick of the volume window would have come by now
    for (const QByteArray& text : f->writes())
        QVERIFY2(!text.startsWith("FV="), text.constData());
}

void TestVolume::closedWithoutCloseKeepsStored_data() {
    QTest::addColumn<bool>("escapeFirst");
    QTest::newRow("window-manager close") << false;
    QTest::newRow("escape, then window-manager close") << true;
}

// Escape leaves the window open and its timer running; a window-manager
// close ends it without storing.
void TestVolume::closedWithoutCloseKeepsStored() {
    QFETCH(bool, escapeFirst);
    TrackForm->EngineVolumes[3] = 10;
    runVolumeWindow([&] {
        VolumeForm->tbVolume->setValue(99);
        if (escapeFirst) {
            QTest::keyClick(VolumeForm->tbVolume, Qt::Key_Escape);
            QVERIFY(VolumeForm->isVisible());
            QVERIFY(VolumeForm->Timer->isActive());
            QCOMPARE(VolumeForm->tbVolume->value(), 99);
        }
        QVERIFY(VolumeForm->close());
    });
    QCOMPARE(int(TrackForm->EngineVolumes[3]), 10);
}

void TestVolume::shownEngineSelectedFirst_data() {
    QTest::addColumn<int>("selected"); // as the track window knows it
    QTest::addColumn<char>("stepMode");
    QTest::addColumn<Writes>("whileOpen");
    QTest::addColumn<Writes>("afterClose");
    QTest::newRow("engine window selected another")
        << 9 << 'J' << Writes{"E4\n"} << Writes{"E4\n", "Q"};
    QTest::newRow("no tick since the engine was shown")
        << 0 << 'j' << Writes{"E4\n"} << Writes{"E4\n", "J", "Q"};
    QTest::newRow("already selected") << 4 << 'J' << Writes{} << Writes{};
}

// "FV=" has no address: the shown engine must be the one the controller has
// selected when the first volume goes out. Its status is asked for after the
// volume, so the reply reports the new one.
void TestVolume::shownEngineSelectedFirst() {
    QFETCH(int, selected);
    QFETCH(char, stepMode);
    QFETCH(Writes, whileOpen);
    QFETCH(Writes, afterClose);
    TrackForm->udEngAddress->setPosition(4);
    TrackForm->pnEngAddress->Tag = 4;
    TrackForm->SelectedEngine = quint16(selected);
    TrackForm->StepModes[4] = stepMode;
    TrackForm->EngineVolumes[4] = 12;
    runVolumeWindow([&] {
        QCOMPARE(f->writes(), whileOpen);
        VolumeForm->TimerTimer();
        QCOMPARE(f->writes(), (Writes{"FV=12\n"}));
        VolumeForm->btnClose->click();
    });
    QCOMPARE(f->tick(), afterClose);
    QCOMPARE(TrackForm->SelectedEngine, quint16(4));
    QCOMPARE(TrackForm->StepModes[4], 'J');
}

// Slider moves between two ticks make one command with the latest position.
void TestVolume::dragSendsAtMostOnePerTick() {
    QElapsedTimer clock;
    qint64 elapsed = 0;
    Writes sent;
    runVolumeWindow([&] {
        clock.start();
        int position = 0;
        while (clock.elapsed() < 1000) {
            VolumeForm->tbVolume->setValue(++position % 256);
            QTest::qWait(5);
            sent << f->writes();
        }
        elapsed = clock.elapsed();
        VolumeForm->btnClose->click();
    });
    QVERIFY2(sent.size() >= 2, qPrintable(QString::number(sent.size())));
    QVERIFY2(sent.size() <= elapsed / 200 + 1, qPrintable(QString::number(sent.size())));
    for (const QByteArray& text : sent)
        QVERIFY2(text.startsWith("FV=") && text.endsWith('\n'), text.constData());
}

void TestVolume::menuItemOpensWindow() {
    bool shown = false;
    QTimer::singleShot(0, VolumeForm, [&] {
        shown = VolumeForm->isVisible();
        VolumeForm->btnClose->click();
    });
    TrackForm->pumoSetVolume->trigger();
    QVERIFY(shown);
    QVERIFY(TrackForm->Timer->isActive());
}

QTEST_MAIN(TestVolume)
#include "tst_volume.moc"
