#include "support/fake_clock.h"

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
    nowDays_ += double(ms) / 86400000.0;
}
