#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>

// The whole file, or nothing when it cannot be read.
QByteArray ReadAll(const QString& fileName);

class ControllerLink;

// Opens the path as the link's serial port, as the connection dialog opens a
// port the user chose; false when it cannot be opened.
bool UseSerialPort(ControllerLink& link, const QString& path);

// When the link sent each text, taken on the program's own side as the link
// logs it: the thread of a stand-in may take a text in late on a busy machine.
// The clock is the steady clock in microseconds unless given, for example a
// count of ticks. The log goes on as before and is put back when this goes.
class SendTimes {
public:
    explicit SendTimes(ControllerLink& link, std::function<qint64()> clock = {});
    ~SendTimes();
    SendTimes(const SendTimes&) = delete;
    SendTimes& operator=(const SendTimes&) = delete;
    // The times of the sends, from the `from`th on, that held a command
    // beginning with `command` (at their start or after a line end: one send
    // may hold several commands).
    QList<qint64> of(const QByteArray& command, qsizetype from = 0) const;
    // The texts sent, from the `from`th on, in order.
    QList<QByteArray> texts(qsizetype from = 0) const;
    qsizetype size() const { return sent_->size(); }

private:
    ControllerLink& link_;
    std::function<void(const QByteArray& text, bool split)> log_;
    std::shared_ptr<QList<std::pair<QByteArray, qint64>>> sent_;
};

class QTimer;

// How many ticks of a timer have begun, counted before its own handlers run:
// a send stamped with count() from a tick's handler carries that tick's number
// (the first is 1). Unlike a time, a busy machine that runs the ticks late does
// not change it. Given a clock, it also keeps when each tick began.
class TickCount : public QObject {
public:
    explicit TickCount(QTimer& timer, std::function<qint64()> clock = {});
    qint64 count() const { return count_; }
    // The clock's reading as each tick began, the first tick first.
    const QList<qint64>& starts() const { return starts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<qint64()> clock_;
    qint64 count_ = 0;
    QList<qint64> starts_;
};

// The INI text as people write it by hand: every key line "key = value".
QByteArray SpacedIni(const QByteArray& text);

// The writes without the track-status poll "?TS\n".
QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes);

// This process's resident memory, or -1 when it cannot be read.
qint64 ResidentBytes();

// User and system time this process has used.
qint64 CpuMicroseconds();
inline double CpuSeconds() {
    return double(CpuMicroseconds()) / 1e6;
}

// CPU time the calling thread has used, in nanoseconds, or -1. Unlike the
// wall time it does not grow while other work on a busy machine holds the core.
qint64 ThreadCpuNanoseconds();

// How many times the calling thread has given up the processor to wait (a
// sleep, a blocking call), or -1. Unlike a time, it does not grow when a busy
// machine runs other work in between: a call that returns at once adds none.
qint64 ThreadWaits();

// Starts a new peak of resident memory at the present use; false when the
// system cannot reset it.
bool ResetPeakResident();
// The peak of resident memory since the last reset, or -1.
qint64 PeakResidentBytes();

// How many times the CPU time of an optimised build this build takes for the
// same work: the sanitizers and a build without optimisation take several times
// as long. Bounds on CPU time are scaled by it.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
inline constexpr double kBuildSlowdown = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr double kBuildSlowdown = 5;
#else
inline constexpr double kBuildSlowdown = 1;
#endif
#else
inline constexpr double kBuildSlowdown = 1;
#endif

// How long a call took, the CPU time this process used meanwhile (unlike the
// wall time, without what other programs on a busy machine took), and how far
// it raised resident memory above what was resident when it began.
struct Cost {
    qint64 ms = -1;
    qint64 cpuMs = -1;
    qint64 peakGrowth = -1;
};
Cost Measure(const std::function<void()>& call);
