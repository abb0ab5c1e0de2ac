/*
 * Sends the program's wall-clock, monotonic and sleep calls to an installed Clock, or else to one
 * real clock built from Qt's date, elapsed timer and thread sleep.
 */
#include "common/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Days since 30 December 1899, the epoch in which the program counts dates.
constexpr qint64 kEpochOffsetDays = 25569;

class RealClock final : public Clock {
public:
    RealClock() { timer_.start(); }
    double Now() override {
        const QDateTime now = QDateTime::currentDateTime();
        // The UTC offset is added so the fraction is local time: local noon on 1 January 1970
        // gives 25569.5.
        const qint64 localMs = now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000;
        return double(kEpochOffsetDays) + double(localMs) / 86400000.0;
    }
    qint64 MonotonicMs() override { return timer_.elapsed(); }
    void SleepMs(int ms) override {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer timer_;
};

RealClock& realClock() {
    // A function-local static is built on first use, so its monotonic time counts from the first
    // call that reaches the real clock.
    static RealClock clock;
    return clock;
}

Clock* installed = nullptr;

Clock& current() {
    return installed ? *installed : realClock();
}

} // namespace

double Now() {
    return current().Now();
}
qint64 MonotonicMs() {
    return current().MonotonicMs();
}
void SleepMs(int ms) {
    current().SleepMs(ms);
}
void InstallClock(Clock* clock) {
    installed = clock;
}
