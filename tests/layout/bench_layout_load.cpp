// How long a layout load takes: a typical layout of 200 engine buttons, 50
// engine windows of three function buttons and 500 labels, a file that holds
// every one of the 296,931 function labels, the largest layout the limits
// admit, and a file as large as a layout may be, full of keys of no use. The
// load's own work is the CPU time it takes; the wall time adds the waits for
// free command slots, where each engine window's status query goes out two
// per 50 ms tick.
#include "common/ini_file.h"
#include "track/eng_form.h"
#include "track/layout_format.h"
#include "track/track_fixture.h"
#include "track/track_form.h"

#include "support/test_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

namespace {

// The largest files take about 1.5 s (the largest layout) and 2.5 s (short
// keys) of CPU time in an optimised build: the bound leaves room for a machine
// five times slower and still fails a load that grew by an order of magnitude,
// let alone with the square of the keys.
constexpr double kLoadCpuBoundMs = 8000;

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QByteArray TypicalLayout() {
    QByteArray text = "[Engine]\r\nCount=200\r\n";
    for (int i = 1; i <= 200; ++i)
        text += "[Eng_" + QByteArray::number(i) + "]\r\nSteps=" + (i % 2 ? "128" : "28") +
                "\r\nLabel=Engine " + QByteArray::number(i) +
                "\r\nAddress=" + QByteArray::number(i * 7) + "\r\n";
    text += "[Functions]\r\n";
    for (int i = 0; i < 500; ++i)
        text += "F" + QByteArray::number(i % 28 + 1) + "_Label_Eng_" +
                QByteArray::number(i / 28 * 7 + 7) + "=Label " + QByteArray::number(i) + "\r\n";
    for (int k = 0; k < 50; ++k) {
        text += "[Engine_Window_" + QByteArray::number(k) +
                "]\r\nAddress=" + QByteArray::number(k + 1) +
                "\r\nTop=" + QByteArray::number(10 + k * 10) +
                "\r\nLeft=" + QByteArray::number(20 + k * 10) + "\r\nTitle=Cab " +
                QByteArray::number(k) + "\r\nWindowScale=1\r\n";
        for (int n = 1; n <= 3; ++n)
            text += "Button_" + QByteArray::number(n) +
                    "_Image_Index=" + QByteArray::number(n - 2) + "\r\nButton_" +
                    QByteArray::number(n) + "_Caption=F" + QByteArray::number(n) + "\r\nButton_" +
                    QByteArray::number(n) + "_On_Duration=" + QByteArray::number(n == 3 ? 500 : 0) +
                    "\r\n";
        text += "Buttons=3\r\n";
    }
    return text + "[Engine_Forms]\r\nCount=50\r\n";
}

// Every count and the window scale at its limit, every function label, and
// labels long enough to bring the file to within a few KB of the size limit.
QByteArray LargestAdmitted() {
    QByteArray text = "[Window]\r\nWidth=700\r\nHeight=560\r\nTop=0\r\nLeft=0\r\n[Engine]\r\n"
                      "Count=" +
                      QByteArray::number(kMaxEngineButtons) + "\r\n";
    for (int i = 1; i <= kMaxEngineButtons; ++i)
        text += "[Eng_" + QByteArray::number(i) + "]\r\nSteps=128\r\nLabel=Engine " +
                QByteArray::number(i) + "\r\nAddress=" + QByteArray::number(i * 9) + "\r\n";
    text += "[Point_Control]\r\nCount=" + QByteArray::number(kMaxPointControls) + "\r\n";
    for (int i = 1; i <= kMaxPointControls; ++i)
        text += "[Point_" + QByteArray::number(i) + "]\r\nLabel=Point " + QByteArray::number(i) +
                "\r\nAddress=" + QByteArray::number(i / 8 % 512 + 1) +
                "\r\nValue=" + QByteArray::number(i % 8) +
                "\r\nX=" + QByteArray::number(i % 64 * 30) +
                "\r\nY=" + QByteArray::number(i / 64 * 30) + "\r\n";
    text += "[Packet_Control]\r\nCount=" + QByteArray::number(kMaxPacketButtons) + "\r\n";
    for (int i = 1; i <= kMaxPacketButtons; ++i)
        text += "[Packet_" + QByteArray::number(i) + "]\r\nLabel=Packet " + QByteArray::number(i) +
                "\r\nPQ=C3E880AB*3\r\nX=" + QByteArray::number(i % 64 * 60) +
                "\r\nY=" + QByteArray::number(1000 + i / 64 * 30) + "\r\nColour=255\r\n";
    QByteArray windows;
    for (int k = 0; k < kMaxLayoutEngineWindows; ++k) {
        windows +=
            "[Engine_Window_" + QByteArray::number(k) +
            "]\r\nAddress=" + QByteArray::number(k + 1) + "\r\nTop=" + QByteArray::number(k * 5) +
            "\r\nLeft=" + QByteArray::number(k * 7) + "\r\nTitle=Cab " + QByteArray::number(k) +
            "\r\nWindowScale=" + QByteArray::number(kMaxWindowScale) + "\r\n";
        for (int n = 1; n <= kMaxEngineWindowButtons; ++n)
            windows += "Button_" + QByteArray::number(n) +
                       "_Image_Index=" + QByteArray::number(n % 8 - 1) + "\r\nButton_" +
                       QByteArray::number(n) + "_Caption=F" + QByteArray::number(n % 29) +
                       "\r\nButton_" + QByteArray::number(n) +
                       "_On_Duration=" + QByteArray::number(n % 3 * 500) + "\r\n";
        windows += "Buttons=" + QByteArray::number(kMaxEngineWindowButtons) + "\r\n";
    }
    windows += "[Engine_Forms]\r\nCount=" + QByteArray::number(kMaxLayoutEngineWindows) + "\r\n";

    QByteArray keys;
    for (int a = 1; a <= 10239; ++a)
        for (int n = 0; n < 29; ++n)
            keys += (n == 0 ? QByteArray("FL") : "F" + QByteArray::number(n)) + "_Label_Eng_" +
                    QByteArray::number(a) + "=\r\n";
    const qint64 room = kMaxLayoutFileBytes - 4096 - text.size() - windows.size() - keys.size() -
                        qint64(sizeof "[Functions]\r\n");
    const int labelLength = int(room / (10239 * 29));
    text += "[Functions]\r\n";
    text.reserve(kMaxLayoutFileBytes);
    const QByteArray pad(labelLength, 'x');
    for (int a = 1; a <= 10239; ++a)
        for (int n = 0; n < 29; ++n)
            text += (n == 0 ? QByteArray("FL") : "F" + QByteArray::number(n)) + "_Label_Eng_" +
                    QByteArray::number(a) + '=' + QByteArray::number(n) +
                    pad.left(labelLength - 2) + "\r\n";
    return text + windows;
}

// As large as a layout file may be, and as costly to read per byte: short
// keys, each a label key to be looked at, none of them one.
QByteArray LargestOfSmallKeys() {
    QByteArray text = "[Functions]\r\n";
    text.reserve(kMaxLayoutFileBytes);
    for (int i = 0; text.size() < kMaxLayoutFileBytes - 16; ++i)
        text += "F" + QByteArray::number(i, 36) + "=\r\n";
    return text;
}

QByteArray EveryLabel() {
    QByteArray text = "[Engine]\r\nCount=0\r\n[Functions]\r\n";
    text.reserve(7 * 1024 * 1024);
    for (int a = 1; a <= 10239; ++a)
        for (int n = 0; n < 29; ++n)
            text += (n == 0 ? QByteArray("FL") : "F" + QByteArray::number(n)) + "_Label_Eng_" +
                    QByteArray::number(a) + "=L" + QByteArray::number(n) + "\r\n";
    return text;
}

} // namespace

class BenchLayoutLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void typicalLayout();
    void everyLabel();
    void largestAdmitted();
    void largestOfSmallKeys();

private:
    QString write(const QByteArray& text);
    TrackFixture* f = nullptr;
    QTemporaryDir* dir = nullptr;
};

void BenchLayoutLoad::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    f->open();
    f->tick();
}

void BenchLayoutLoad::cleanup() {
    delete f;
    f = nullptr;
    delete dir;
    dir = nullptr;
}

QString BenchLayoutLoad::write(const QByteArray& text) {
    const QString path = dir->filePath(QStringLiteral("bench.dsf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

void BenchLayoutLoad::typicalLayout() {
    const QString path = write(TypicalLayout());
    QVERIFY(!path.isEmpty());
    f->script.answerFile(path);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = CpuMs();
    TrackForm->btnLoadSettingsClick();
    const double cpu = CpuMs() - cpuBefore;
    const double ms = double(wall.nsecsElapsed()) / 1e6;
    QCOMPARE(TrackForm->EngineButtons.size(), 200);
    QCOMPARE(TrackForm->EngineWindows.size(), 50);
    QCOMPARE(TrackForm->FunctionLabels.Label(14, 1), QStringLiteral("Label 28"));
    qInfo("200 engine buttons, 50 engine windows, 500 labels: %.0f ms CPU (the load's own "
          "work), %.0f ms wall (with the waits for free command slots)",
          cpu, ms);
    // A load that spun while it waited for free slots would take the 1.2 s of
    // waits in CPU time as well.
#if defined(NDEBUG)
    QVERIFY2(cpu < 600, qPrintable(QString::number(cpu)));
#endif
}

void BenchLayoutLoad::everyLabel() {
    const QByteArray text = EveryLabel();
    const QString path = write(text);
    QVERIFY(!path.isEmpty());

    QElapsedTimer timer;
    timer.start();
    IniFile ini;
    QString error;
    QVERIFY(ReadLayoutFile(path, ini, &error));
    const double parseMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    TrackForm->LoadLayout(ini);
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    QCOMPARE(TrackForm->FunctionLabels.Label(10239, 28), QStringLiteral("L28"));
    QCOMPARE(TrackForm->FunctionLabels.Label(5000, 0), QStringLiteral("L0"));
    const int keys = 10239 * 29;
    qInfo("every label (%d keys, %.1f MB): read and parsed in %.0f ms, loaded in %.0f ms; "
          "%.2f us per key in all",
          keys, double(text.size()) / 1e6, parseMs, loadMs,
          (parseMs + loadMs) * 1000 / double(keys));
}

// Separate runs of this function, each in a process of its own, give the
// figures; the resident memory is that of the whole test process.
void BenchLayoutLoad::largestAdmitted() {
    const QByteArray text = LargestAdmitted();
    QVERIFY(text.size() <= kMaxLayoutFileBytes);
    const QString path = write(text);
    QVERIFY(!path.isEmpty());
    f->script.answerFile(path);
    double cpu = 0;
    const Cost cost = Measure([&cpu] {
        const double before = CpuMs();
        TrackForm->btnLoadSettingsClick();
        cpu = CpuMs() - before;
        // The windows painted once, as they are on a screen.
        QTest::qWait(500);
    });
    QCOMPARE(f->script.messages(), QStringList());
    QCOMPARE(TrackForm->EngineButtons.size(), kMaxEngineButtons);
    QCOMPARE(TrackForm->PointControls.size(), kMaxPointControls);
    QCOMPARE(TrackForm->PacketButtons.size(), kMaxPacketButtons);
    QCOMPARE(TrackForm->EngineWindows.size(), kMaxLayoutEngineWindows);
    QCOMPARE(TrackForm->EngineWindows.last()->WindowScale, kMaxWindowScale);
    const qint64 wallMs = cost.ms - 500;
    const qint64 peak = PeakResidentBytes();
    qInfo("largest admitted layout (%.1f MB, labels of %d characters): loaded in %lld ms wall, "
          "%.0f ms CPU; resident memory peak %.0f MB (%+.0f MB by the load)",
          double(text.size()) / 1e6, int(TrackForm->FunctionLabels.Label(10239, 28).size()), wallMs,
          cpu, double(peak) / 1e6, double(cost.peakGrowth) / 1e6);
    QVERIFY2(cpu < kLoadCpuBoundMs * kBuildSlowdown, qPrintable(QString::number(cpu)));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(peak < 500'000'000, qPrintable(QString::number(peak)));
#endif
}

void BenchLayoutLoad::largestOfSmallKeys() {
    const QByteArray text = LargestOfSmallKeys();
    QVERIFY(text.size() <= kMaxLayoutFileBytes);
    const QString path = write(text);
    QVERIFY(!path.isEmpty());
    f->script.answerFile(path);
    const Cost cost = Measure([] { TrackForm->btnLoadSettingsClick(); });
    QCOMPARE(f->script.messages(), QStringList());
    const qint64 peak = PeakResidentBytes();
    qInfo("a layout file of %.1f MB in short keys: loaded in %lld ms wall, %lld ms CPU; resident "
          "memory peak %.0f MB (%+.0f MB by the load)",
          double(text.size()) / 1e6, cost.ms, cost.cpuMs, double(peak) / 1e6,
          double(cost.peakGrowth) / 1e6);
    QVERIFY2(cost.cpuMs >= 0 && cost.cpuMs < kLoadCpuBoundMs * kBuildSlowdown,
             qPrintable(QString::number(cost.cpuMs)));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(peak < 500'000'000, qPrintable(QString::number(peak)));
#endif
}

QTEST_MAIN(BenchLayoutLoad)
#include "bench_layout_load.moc"
