#pragma once

#include "common/clock.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// A clock the test moves by hand. SleepMs advances it instead of blocking.
class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;

    double Now() override { return nowDays_; }
    qint64 MonotonicMs() override { return monoMs_; }
    void SleepMs(int ms) override;

    void setNow(double days) { nowDays_ = days; }
    void advanceMs(qint64 ms);
    qint64 sleptMs() const { return slept_; }
    int sleeps() const { return sleeps_; }

private:
    double nowDays_ = 46000.5;
    qint64 monoMs_ = 0;
    qint64 slept_ = 0;
    int sleeps_ = 0;
};

// Real time, installed while it lives, that adds up the milliseconds of sleep
// the program asks for. A busy machine that wakes a sleep late adds to the
// time taken, never to that sum. With onlySleepsPass the program's clock
// moves on by the sleeps alone, as on a machine that does the work between
// them at once; the sleeps still take their real time.
class SleepCountingClock final : public Clock {
public:
    explicit SleepCountingClock(bool onlySleepsPass = false);
    ~SleepCountingClock() override;

    double Now() override;
    qint64 MonotonicMs() override;
    void SleepMs(int ms) override;

    qint64 sleptMs() const { return slept_; }

private:
    qint64 passedMs();

    bool onlySleepsPass_;
    // Carried on from the clock it replaces, so that times taken before it
    // compare with times taken through it.
    double nowBase_;
    qint64 monotonicBase_;
    QElapsedTimer timer_;
    qint64 slept_ = 0;
};

// Time that a timer's ticks make, installed while it lives: each tick, as it
// begins and before the timer's own handlers run, moves the clock on by
// msPerTick. A wait on this clock ends on the same tick however late a busy
// machine runs the ticks. A sleep moves it on by its length at once.
class TickDrivenClock final : public QObject, public Clock {
public:
    TickDrivenClock(QTimer& timer, int msPerTick);
    ~TickDrivenClock() override;

    double Now() override;
    qint64 MonotonicMs() override { return monotonicMs_; }
    void SleepMs(int ms) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int msPerTick_;
    // Carried on from the clock it replaces.
    double nowBase_;
    qint64 monotonicBase_;
    qint64 monotonicMs_;
};
