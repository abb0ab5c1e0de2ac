#pragma once

#include <QtGlobal>

// Time as the program counts it. Wall-clock time (Now) is days with a fraction,
// for what the user sees; elapsed times and time-outs use the monotonic clock so
// that a clock set by hand or a daylight-saving jump never fires or stalls them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;
    virtual qint64 MonotonicMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

double Now();
qint64 MonotonicMs();
// Blocks the calling thread without processing any events.
void SleepMs(int ms);

// Tests install a fake clock; nullptr restores the real one.
void InstallClock(Clock* clock);
