// The golden layout loaded into a track window opened from the start window,
// against the controller stand-in over TCP: each engine window asks for its
// engine's status as it opens, two windows per tick, and the status reply
// moves its slider; a loaded 128-step engine is told its mode when shown, and
// a 28-step one likewise.
#include "app/vantrel_start.h"
#include "common/controls.h"
#include "link/commport.h"
#include "track/eng_form.h"
#include "track/sim_track_fixture.h"
#include "track/track_form.h"

#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using Writes = QList<QByteArray>;

namespace {

void SaveShot(QWidget* window, const char* name) {
    const QString dir = qEnvironmentVariable("VANTREL_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(QLatin1String(name)));
}

} // namespace

class TestLayoutLoadE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void goldenAgainstController();

private:
    void drive(bool& ran);
    QString layoutFile(const QByteArray& text, const QString& name);
    SimTrackFixture* f = nullptr;
    QTemporaryDir* dir = nullptr;
};

void TestLayoutLoadE2E::init() {
    f = new SimTrackFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void TestLayoutLoadE2E::cleanup() {
    f->destroyWindows();
    const QStringList unexpected = f->unexpectedDialogs();
    delete f;
    f = nullptr;
    delete dir;
    dir = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

QString TestLayoutLoadE2E::layoutFile(const QByteArray& text, const QString& name) {
    const QString path = dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

void TestLayoutLoadE2E::goldenAgainstController() {
    bool ran = false;
    QTimer::singleShot(0, TrackForm, [this, &ran] {
        drive(ran);
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
}

void TestLayoutLoadE2E::drive(bool& ran) {
    QCOMPARE(f->waitForCommands(4), (Writes{"M1\n", "M1\n", "E3\n", "Q"}));
    // The stand-in's engines already run: 1234 forward at 10, 7 in reverse at 5.
    f->sim.withController([](SimController& c) { c.feed("E1234\n>>S10\nE7\n<<S5\nE3\n"); });
    f->mark = f->sim.trace().size();

    const QString picture = dir->filePath(QStringLiteral("yard.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(picture));
    QFile golden(QStringLiteral(LAYOUT_GOLDEN));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QByteArray text = golden.readAll();
    text.replace("@IMAGE@", picture.toUtf8());
    f->script.answerFile(layoutFile(text, QStringLiteral("golden.dsf")));
    // The tick of the track window each command left on, counted, not timed.
    qint64 ticks = 0;
    const QObject counting;
    QObject::connect(TrackForm->Timer, &QTimer::timeout, &counting, [&ticks] { ++ticks; });
    const SendTimes sentOnTick(*ComPortForm, [&ticks] { return ticks; });
    TrackForm->btnLoadSettings->click();
    QCOMPARE(TrackForm->EngineWindows.size(), 2);

    const Writes opened = f->waitForCommands(4);
    QCOMPARE(opened.mid(0, 4), (Writes{"E1234\n", "Q", "E7\n", "Q"}));
    // Both queries left on one tick, each window's as one write.
    const QList<qint64> queryTicks = sentOnTick.of("Q");
    QCOMPARE(queryTicks.size(), 2);
    QCOMPARE(queryTicks[1], queryTicks[0]);

    TEngineForm* express = TrackForm->EngineWindows[0];
    TEngineForm* seven = TrackForm->EngineWindows[1];
    QTRY_COMPARE_WITH_TIMEOUT(express->tbSpeed->value(), -10, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(seven->tbSpeed->value(), 5, 3000);
    // Each window then sends the shown speed as its own command.
    f->waitForCommands(16, 400);
    SaveShot(TrackForm, "track_window_golden.png");

    QTest::mouseClick(TrackForm->EngineButtons[0], Qt::LeftButton);
    QCOMPARE(f->waitForCommands(3), (Writes{"E1234\n", "J", "Q"}));
    QCOMPARE(TrackForm->StepModes[1234], 'J');
    QTest::mouseClick(TrackForm->EngineButtons[1], Qt::LeftButton);
    QCOMPARE(f->waitForCommands(3), (Writes{"E7\n", "Y", "Q"}));
    QTest::mouseClick(TrackForm->EngineButtons[2], Qt::LeftButton);
    QCOMPARE(f->waitForCommands(2), (Writes{"E42\n", "Q"}));

    // A layout of four windows: the third and fourth queries wait a tick.
    QByteArray four;
    for (int k = 0; k < 4; ++k)
        four += "[Engine_Window_" + QByteArray::number(k) +
                "]\r\nAddress=" + QByteArray::number(20 + k) + "\r\n";
    four += "[Engine_Forms]\r\nCount=4\r\n";
    f->script.answerFile(layoutFile(four, QStringLiteral("four.dsf")));
    const qsizetype start = sentOnTick.size();
    TrackForm->btnLoadSettingsClick();
    QCOMPARE(f->waitForCommands(8),
             (Writes{"E20\n", "Q", "E21\n", "Q", "E22\n", "Q", "E23\n", "Q"}));
    const QList<qint64> queries = sentOnTick.of("Q", start);
    QCOMPARE(queries.size(), 4);
    QCOMPARE(queries[1], queries[0]);
    QVERIFY(queries[2] > queries[1]);
    QCOMPARE(queries[3], queries[2]);
    ran = true;
}

QTEST_MAIN(TestLayoutLoadE2E)
#include "tst_layout_load_e2e.moc"
