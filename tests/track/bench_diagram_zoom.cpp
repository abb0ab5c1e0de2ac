// What zooming costs: per placed control, with 100 to 1,000 point controls
// (flat when a zoom does a fixed amount of work per control), and in memory,
// twelve Zoom Ins on a 544 x 504 picture and a scroll across all of it.
#include "common/controls.h"
#include "common/picture_box.h"
#include "support/test_helpers.h"
#include "track/point_control.h"
#include "track/track_diagram.h"
#include "track/track_fixture.h"
#include "track/track_form.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A field of /proc/self/status in kB: "VmRSS" resident now, "VmHWM" the peak.
qint64 StatusKb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QMap<int, double>& NsPerControl() {
    static QMap<int, double> figures;
    return figures;
}

} // namespace

class BenchDiagramZoom : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void zoomPerControl_data();
    void zoomPerControl();
    void zoomCostStaysFlat();
    void zoomedPictureMemory();

private:
    TrackFixture* f = nullptr;
};

void BenchDiagramZoom::init() {
    f = new TrackFixture;
    QVERIFY(f->ok());
    f->open();
    TrackForm->Timer->stop();
}

void BenchDiagramZoom::cleanup() {
    TrackForm->PointControls.clear();
    delete f;
    f = nullptr;
}

void BenchDiagramZoom::zoomPerControl_data() {
    QTest::addColumn<int>("controls");
    for (int n : {100, 300, 1000})
        QTest::newRow(qPrintable(QString::number(n) + QStringLiteral(" controls"))) << n;
}

void BenchDiagramZoom::zoomPerControl() {
    QFETCH(int, controls);
    for (int i = 0; i < controls; ++i) {
        TPointControl* c = TrackForm->CreatePointControl();
        c->move(10 + (i * 37) % 500, 10 + (i * 53) % 480);
        TrackForm->PointControls.append(c);
    }
    QCoreApplication::processEvents();
    // The fastest of a few batches, each on this thread's CPU clock: a busy
    // machine that takes the core away in a batch does not add to it.
    const int batches = 20;
    const int rounds = 4;
    double ns = 0;
    QBENCHMARK_ONCE {
        for (int b = 0; b < batches; ++b) {
            const qint64 cpuBefore = ThreadCpuNanoseconds();
            for (int r = 0; r < rounds; ++r) {
                TrackForm->btnZoomInClick();
                TrackForm->btnZoomOutClick();
            }
            const qint64 cpuAfter = ThreadCpuNanoseconds();
            QVERIFY(cpuBefore >= 0 && cpuAfter >= 0);
            const double batch =
                double(cpuAfter - cpuBefore) / double(2 * rounds) / double(controls);
            ns = b == 0 ? batch : std::min(ns, batch);
        }
    }
    NsPerControl()[controls] = ns;
    qInfo("%d point controls: %.0f ns of CPU per control per zoom", controls, ns);
}

// A zoom whose work grew with the square of the controls would cost ten times
// as much per control at 1,000 as at 100.
void BenchDiagramZoom::zoomCostStaysFlat() {
    const QMap<int, double>& figures = NsPerControl();
    if (!figures.contains(100) || !figures.contains(1000))
        QSKIP("needs the zoomPerControl rows");
    QVERIFY2(
        figures[1000] < 4 * figures[100],
        qPrintable(
            QStringLiteral("%1 ns at 1000, %2 ns at 100").arg(figures[1000]).arg(figures[100])));
}

// The picture is stretched by painting, never copied at the zoomed size, not
// even for a moment (that copy would take about 230 MB after twelve steps).
void BenchDiagramZoom::zoomedPictureMemory() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage image(544, 504, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QString path = dir.filePath(QStringLiteral("layout.png"));
    QVERIFY(image.save(path));
    QVERIFY(TrackForm->LoadTrackImage(path));
    QScrollArea* box = TrackForm->ScrollBox1;
    box->viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 before = StatusKb("VmRSS");
    const qint64 peakBefore = StatusKb("VmHWM");
    QVERIFY(before > 0 && peakBefore > 0);

    QSize zoomed(544, 504);
    for (int i = 0; i < 12; ++i) {
        TrackForm->btnZoomIn->click();
        zoomed = QSize(int(ZoomedIn(zoomed.width())), int(ZoomedIn(zoomed.height())));
    }
    QCOMPARE(TrackForm->imTrack->size(), zoomed);
    QScrollBar* h = box->horizontalScrollBar();
    QScrollBar* v = box->verticalScrollBar();
    QVERIFY(h->maximum() > 7000 && v->maximum() > 6000);
    int painted = 0;
    for (int y = 0; y <= v->maximum(); y += v->maximum() / 8) {
        v->setValue(y);
        for (int x = 0; x <= h->maximum(); x += h->maximum() / 8) {
            h->setValue(x);
            box->viewport()->repaint();
            ++painted;
        }
    }
    QCoreApplication::processEvents();
    const qint64 after = StatusKb("VmRSS");
    const qint64 peakAfter = StatusKb("VmHWM");
    qInfo("VmRSS %lld kB before twelve Zoom Ins, %lld kB after them and %d repaints across the "
          "picture: %+lld kB; peak (VmHWM) %+lld kB",
          before, after, painted, after - before, peakAfter - peakBefore);
    QVERIFY2(after - before < 16 * 1024, qPrintable(QString::number(after - before)));
    // A copy made only while painting would show in the peak alone.
    QVERIFY2(peakAfter - peakBefore < 16 * 1024,
             qPrintable(QString::number(peakAfter - peakBefore)));
}

QTEST_MAIN(BenchDiagramZoom)
#include "bench_diagram_zoom.moc"
