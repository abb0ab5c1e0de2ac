// How long a layout load takes: a typical layout of 200 engine buttons, 50
// engine windows of three function buttons and 500 labels, and a file that
// holds every one of the 296,931 function labels. The load's own work is the
// CPU time it takes; the wall time adds the waits for free command slots,
// where each engine window's status query goes out two per 50 ms tick.
#include "common/ini_file.h"
#include "track/eng_form.h"
#include "track/layout_format.h"
#include "track/track_fixture.h"
#include "track/track_form.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

namespace {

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
#if defined(NDEBUG)
    QVERIFY2(cpu < 300, qPrintable(QString::number(cpu)));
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

QTEST_MAIN(BenchLayoutLoad)
#include "bench_layout_load.moc"
