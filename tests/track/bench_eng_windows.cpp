// Engine windows against the controller stand-in over TCP: ten of them beside
// the idle track window cost next to nothing, two hundred opened and closed
// leave resident memory where it was. Prints the figures; VANTREL_IDLE_SECONDS
// sets the idle time (5 s unless told), VANTREL_SHOTS_DIR saves a picture of
// the track window with two engine windows.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/clock.h"
#include "common/controls.h"
#include "link/commport.h"
#include "sim_track_fixture.h"
#include "track/eng_form.h"
#include "track/track_form.h"

#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Counts the paints of engine windows and their controls.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (QObject* o = watched; o; o = o->parent())
                if (qobject_cast<TEngineForm*>(o)) {
                    ++paints;
                    break;
                }
        }
        return false;
    }
};

// Lets the windows run for `ms` in a plain event loop (qWait would wake every
// 10 ms on its own).
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // freed memory is held back on purpose
#else
constexpr bool kSanitized = false;
#endif

} // namespace

class BenchEngWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tenWindowsIdle();
    void manyOpenedAndClosed();

private:
    void inTrackWindow(const std::function<void()>& body);
    void saveShot();
    SimTrackFixture* fixture = nullptr;
};

void BenchEngWindows::init() {
    fixture = new SimTrackFixture;
    QVERIFY(fixture->ok());
    ComPortForm->MaxEngineAddress = 127;
    ComPortForm->MaxSpeedStep = 28;
}

void BenchEngWindows::cleanup() {
    fixture->destroyWindows();
    const QStringList unexpected = fixture->unexpectedDialogs();
    delete fixture;
    fixture = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void BenchEngWindows::inTrackWindow(const std::function<void()>& body) {
    bool ran = false;
    QTimer::singleShot(0, TrackForm, [&] {
        body();
        ran = true;
        TrackForm->LayoutModified = false;
        TrackForm->close();
    });
    MainForm->btnOperationalClick();
    QVERIFY(ran);
}

void BenchEngWindows::tenWindowsIdle() {
    const int asked = qEnvironmentVariableIntValue("VANTREL_IDLE_SECONDS");
    const int idleMs = (asked > 0 ? asked : 5) * 1000;
    // The share of a core the process takes while the windows idle.
    const auto idlePercent = [idleMs] {
        const qint64 cpu = CpuMicroseconds();
        const qint64 start = MonotonicMs();
        RunFor(idleMs);
        const qint64 measuredMs = MonotonicMs() - start;
        return 100.0 * double(CpuMicroseconds() - cpu) / (1000.0 * double(measuredMs));
    };
    double alone = 0;
    double percent = 0;
    int paints = -1;
    inTrackWindow([&] {
        fixture->waitForCommands(0);
        alone = idlePercent();
        for (int i = 1; i <= 10; ++i)
            TrackForm->CreateEngineWindow(quint16(i), QString::number(i));
        fixture->waitForCommands(2 * 10);
        saveShot();
        fixture->waitForCommands(0);
        PaintCounter counter;
        qApp->installEventFilter(&counter);
        percent = idlePercent();
        qApp->removeEventFilter(&counter);
        paints = counter.paints;
        QCOMPARE(TrackForm->EngineWindows.size(), 10);
        // Idle windows send nothing but the track window's status poll.
        QCOMPARE(fixture->waitForCommands(0, 0, 0), QList<QByteArray>());
    });
    qInfo("the idle track window alone: %.3f %% of a core, with ten engine windows: %.3f %% "
          "(the stand-in's thread included, over %d ms each); %d paints of engine windows",
          alone, percent, idleMs, paints);
    // Ten windows that each repainted on every tick of their timer would paint
    // about 500 times here; sound, they do not paint at all.
    QVERIFY2(paints >= 0 && paints < 10, qPrintable(QString::number(paints)));
    // What the windows add to the track window alone, measured in the same run:
    // the stand-in's and the track window's share, which the sanitizers and a
    // busy machine raise, is left out. Sound, they add 0.5 % of a core (1.3 %
    // under the sanitizers); a window that spun or woke every millisecond adds
    // tens of percent. The bound leaves room for a machine three times slower.
    QVERIFY2(percent - alone < 1.5 * (kBuildSlowdown > 1 ? 3 : 1),
             qPrintable(QStringLiteral("%1 %, alone %2 %").arg(percent).arg(alone)));
}

void BenchEngWindows::manyOpenedAndClosed() {
    qint64 before = 0;
    qint64 after = 0;
    const auto openAndClose = [] {
        for (int i = 1; i <= 200; ++i)
            TrackForm->CreateEngineWindow(quint16(i), QString::number(i));
        while (!TrackForm->EngineWindows.isEmpty())
            TrackForm->EngineWindows.first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    inTrackWindow([&] {
        // The first round fills the toolkit's one-time caches.
        openAndClose();
        RunFor(200);
        before = ResidentBytes();
        for (int round = 0; round < 2; ++round)
            openAndClose();
        RunFor(200);
        after = ResidentBytes();
        QVERIFY(TrackForm->findChildren<TEngineForm*>().isEmpty());
    });
    qInfo("400 engine windows opened and closed: resident memory %lld KiB before, %lld KiB "
          "after (%+lld KiB)",
          before / 1024, after / 1024, (after - before) / 1024);
    if (!kSanitized)
        QVERIFY2(after - before < (2 << 20), qPrintable(QString::number(after - before)));
}

// The track window with a plain engine window and a larger one whose buttons
// are lit and carry icons, each where it stands on the screen.
void BenchEngWindows::saveShot() {
    const QString dir = qEnvironmentVariable("VANTREL_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    TEngineForm* plain = TrackForm->EngineWindows[0];
    TEngineForm* larger = TrackForm->EngineWindows[1];
    plain->setWindowTitle(QStringLiteral("Shunter"));
    plain->tbSpeed->setValue(-6);
    larger->setWindowTitle(QStringLiteral("Express"));
    larger->pumoLargerFormClick();
    larger->pumoLargerFormClick();
    const int icons[] = {0, 2, 4};
    const char* const functions[] = {"F2", "F0", "F8"};
    for (int i = 0; i < 3; ++i) {
        TFuncButton* b = i == 0 ? larger->FuncBtnInfos[0]->Button : larger->AddFuncButton(0, -1);
        larger->FuncBtnEnter(b);
        larger->ChangeFuncBtnIcon(larger->IconItems[size_t(icons[i])]);
        b->setText(QLatin1String(functions[i]));
        if (i < 2)
            larger->FuncBtnClick(b);
    }
    larger->tbSpeed->setValue(12);
    TrackForm->move(0, 0);
    TrackForm->resize(700, 560);
    plain->move(720, 40);
    larger->move(880, 40);
    RunFor(300);
    QImage shot(1100, 620, QImage::Format_RGB32);
    shot.fill(QColor(40, 70, 110));
    QPainter painter(&shot);
    for (QWidget* window : {static_cast<QWidget*>(TrackForm), static_cast<QWidget*>(plain),
                            static_cast<QWidget*>(larger)}) {
        const QPoint at = window->geometry().topLeft() + QPoint(10, 40);
        painter.fillRect(QRect(at.x(), at.y() - 20, window->width(), 20), QColor(200, 200, 210));
        painter.drawText(QRect(at.x() + 4, at.y() - 20, window->width() - 8, 20), Qt::AlignVCenter,
                         window->windowTitle());
        painter.drawPixmap(at, window->grab());
    }
    painter.end();
    QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("engine_windows.png"))));
    // On a real display (xvfb-run) also the screen as it is.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(dir).filePath(QStringLiteral("engine_windows_screen.png"))));
}

QTEST_MAIN(BenchEngWindows)
#include "bench_eng_windows.moc"
