/*
 * Gathers measuring aids for tests: reading a file, putting the link on a serial port, stamping
 * each send through the link's LogHook, counting timer ticks by an event filter, and reading
 * memory and CPU figures from /proc, getrusage and the thread clock. Measure ties the last
 * together: it resets the resident peak, notes resident size and process CPU time, runs the call,
 * then reads them again. SendTimes chains to the hook it found and puts it back on destruction.
 */
#include "support/test_helpers.h"

#include "link/controller_link.h"
#include "link/os_adapters.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool UseSerialPort(ControllerLink& link, const QString& path) {
    link.SerialHandle = OpenSerialPort(path);
    link.SerialPortName = path;
    link.UseTCP = false;
    // The name and UseTCP are set even when the open fails; only the return tells.
    return link.SerialHandle >= 0;
}

namespace {

qint64 SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SendTimes::SendTimes(ControllerLink& link, std::function<qint64()> clock)
    : link_(link), log_(link.LogHook),
      sent_(std::make_shared<QList<std::pair<QByteArray, qint64>>>()) {
    if (!clock)
        clock = SteadyUs;
    link.LogHook = [sent = sent_, log = log_, clock](const QByteArray& text, bool split) {
        // Only calls with split set are stamped; every call still reaches the hook that was there
        // before.
        if (split)
            sent->append({text, clock()});
        if (log)
            log(text, split);
    };
}

SendTimes::~SendTimes() {
    link_.LogHook = log_;
}

QList<qint64> SendTimes::of(const QByteArray& command, qsizetype from) const {
    QList<qint64> out;
    for (qsizetype i = from; i < sent_->size(); ++i) {
        const auto& [text, at] = (*sent_)[i];
        // The send "A 3 1\n?TS\n" matches "?TS" through the line end.
        if (text.startsWith(command) || text.contains('\n' + command))
            out << at;
    }
    return out;
}

QList<QByteArray> SendTimes::texts(qsizetype from) const {
    QList<QByteArray> out;
    for (qsizetype i = from; i < sent_->size(); ++i)
        out << (*sent_)[i].first;
    return out;
}

TickCount::TickCount(QTimer& timer, std::function<qint64()> clock) : clock_(std::move(clock)) {
    // The filter sees each timer event before the QTimer handles it and emits timeout, so the
    // count rises before any handler connected to the timer runs.
    timer.installEventFilter(this);
}

bool TickCount::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer) {
        ++count_;
        if (clock_)
            starts_ << clock_();
    }
    // The base returns false, so the event still reaches the timer.
    return QObject::eventFilter(watched, event);
}

QByteArray SpacedIni(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        const qsizetype eq = line.indexOf('=');
        // eq > 0 leaves lines without '=' or starting with it; the first '=' is the split, so
        // "Port=a=b" becomes "Port = a=b".
        if (eq > 0 && !line.startsWith('['))
            line = line.left(eq) + " = " + line.mid(eq + 1);
    }
    return lines.join('\n');
}

QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes) {
    QList<QByteArray> out;
    for (const QByteArray& w : writes)
        if (w != "?TS\n")
            out << w;
    return out;
}

qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 5000 pages of 4096 bytes give 20480000.
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

qint64 CpuMicroseconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    // Seconds and microseconds of user and system time are summed apart and then joined.
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

qint64 ThreadCpuNanoseconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 ThreadWaits() {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return -1;
    // ru_nvcsw counts voluntary switches only, so being pre-empted adds none.
    return usage.ru_nvcsw;
}

bool ResetPeakResident() {
    // Writing 5 sets the peak to the present use (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           clearRefs.write("5", 1) == 1;
}

qint64 PeakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

Cost Measure(const std::function<void()>& call) {
    // The reset comes first so the peak starts at present use; when it fails, peakGrowth stays -1,
    // since an older, higher peak could stand.
    const bool reset = ResetPeakResident();
    const qint64 before = ResidentBytes();
    const qint64 cpuBefore = CpuMicroseconds();
    QElapsedTimer timer;
    timer.start();
    call();
    Cost cost;
    cost.ms = timer.elapsed();
    const qint64 cpuAfter = CpuMicroseconds();
    if (cpuBefore >= 0 && cpuAfter >= 0)
        cost.cpuMs = (cpuAfter - cpuBefore) / 1000;
    const qint64 peak = PeakResidentBytes();
    if (reset && before >= 0 && peak >= 0)
        cost.peakGrowth = peak - before;
    return cost;
}
