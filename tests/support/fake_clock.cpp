/*
 * Three test clocks. Each installs itself through InstallClock when built and installs nullptr
 * when destroyed. FakeClock moves only by advanceMs, setNow or its own sleeps. SleepCountingClock
 * follows real time, or the sum of sleeps alone. TickDrivenClock moves a fixed step each time its
 * timer fires.
 */
#include "support/fake_clock.h"

#include <QEvent>
#include <QThread>
#include <QTimer>

FakeClock::FakeClock() {
    InstallClock(this);
}
FakeClock::~FakeClock() {
    InstallClock(nullptr);
}

void FakeClock::SleepMs(int ms) {
    ++sleeps_;
    slept_ += ms;
    advanceMs(ms);
}

void FakeClock::advanceMs(qint64 ms) {
    monoMs_ += ms;
    // Now is in days, so each millisecond adds 1/86400000 of a day, e.g. 43200000 ms moves it by
    // 0.5.
    nowDays_ += double(ms) / 86400000.0;
}

// ::Now() and ::MonotonicMs() are read before InstallClock, so the bases come from the clock being
// replaced.
SleepCountingClock::SleepCountingClock(bool onlySleepsPass)
    : onlySleepsPass_(onlySleepsPass), nowBase_(::Now()), monotonicBase_(::MonotonicMs()) {
    timer_.start();
    InstallClock(this);
}

SleepCountingClock::~SleepCountingClock() {
    InstallClock(nullptr);
}

qint64 SleepCountingClock::passedMs() {
    return onlySleepsPass_ ? slept_ : timer_.elapsed();
}

double SleepCountingClock::Now() {
    return nowBase_ + double(passedMs()) / 86400000.0;
}

qint64 SleepCountingClock::MonotonicMs() {
    return monotonicBase_ + passedMs();
}

void SleepCountingClock::SleepMs(int ms) {
    // Zero or negative sleeps are neither counted nor slept.
    if (ms <= 0)
        return;
    slept_ += ms;
    QThread::msleep(static_cast<unsigned long>(ms));
}

TickDrivenClock::TickDrivenClock(QTimer& timer, int msPerTick)
    : msPerTick_(msPerTick), nowBase_(::Now()), monotonicBase_(::MonotonicMs()),
      monotonicMs_(monotonicBase_) {
    timer.installEventFilter(this);
    InstallClock(this);
}

TickDrivenClock::~TickDrivenClock() {
    InstallClock(nullptr);
}

double TickDrivenClock::Now() {
    return nowBase_ + double(monotonicMs_ - monotonicBase_) / 86400000.0;
}

void TickDrivenClock::SleepMs(int ms) {
    if (ms > 0)
        monotonicMs_ += ms;
}

bool TickDrivenClock::eventFilter(QObject* watched, QEvent* event) {
    // The base filter's result is returned, so the timer event still reaches the timer after the
    // clock has moved.
    if (event->type() == QEvent::Timer)
        monotonicMs_ += msPerTick_;
    return QObject::eventFilter(watched, event);
}
