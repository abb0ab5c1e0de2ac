#pragma once

#include "common/clock.h"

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
