/*
 * Floods the controller link with a fixed script of commands separated by short random pauses,
 * reading replies so the log window records how the controller keeps up. Run steers the log
 * through optional hooks, then works through phases of stops, engine selects, status queries,
 * speeds, track power and functions, each closed by a loopback query and half-second wait.
 */
#include "link/link_test.h"

#include "common/clock.h"
#include "link/commands.h"

#include <QCoreApplication>
#include <cmath>

namespace {

constexpr int kPauseMs = 15;
constexpr int kPauseSpreadMs = 10;
constexpr int kSyncMs = 500;
constexpr int kEngines = 127;
constexpr int kSpeedEngines = 34;
constexpr int kQueriedSpeedEngines = 23;
constexpr int kFunctionEngine = 3;
constexpr int kLastFunction = 28;

// Hooks left unset are skipped, so the test runs without a log window.
void call(const std::function<void(bool)>& hook, bool on) {
    if (hook)
        hook(on);
}

void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

} // namespace

LinkTest::LinkTest(ControllerLink& link, LinkTestLog log)
    : ProcessEvents([] { QCoreApplication::processEvents(); }), link_(link), log_(std::move(log)) {}

void LinkTest::Send(const QByteArray& text) {
    link_.Send(text);
    // A dropped link fails every send from here on: the warning is shown once,
    // not once per command of the flood.
    if (link_.LastSendFailed && !link_.SendErrorShown) {
        // While this flag is set warn shows nothing, so the rest of the flood fails silently;
        // silenced_ records that this test set it.
        link_.SendErrorShown = true;
        silenced_ = true;
    }
}

void LinkTest::SendAndRead(const QByteArray& text) {
    Send(text);
    TestPause();
    line_ = link_.ReadLine();
}

void LinkTest::TestPause() {
    SleepMs(kPauseMs);
    // Each pause is 15 ms plus 0 to 10 ms more; a draw of 0.46 gives 5 ms, so 20 ms in all.
    SleepMs(int(std::nearbyint(random_.generateDouble() * kPauseSpreadMs)));
    if (ProcessEvents)
        ProcessEvents();
}

void LinkTest::TestSync() {
    Send(Cmd::LoopbackQuery());
    SleepMs(kSyncMs);
    line_ = link_.ReadLine();
}

void LinkTest::Run(int repeatCount) {
    // Clock-based seed, so pause lengths differ from run to run.
    random_.seed(quint32(qint64(Now() * 86400000.0)));
    call(log_.setKeepAllLines, true);
    call(log_.setRxOnly, true);
    call(log_.show);

    SendAndRead(Cmd::Operating());
    call(log_.clear);

    for (int i = 0; i < repeatCount; ++i) {
        Send(Cmd::EmergencyStop());
        TestPause();
    }
    TestSync();

    for (int address = 1; address <= kEngines; ++address) {
        Send(Cmd::SelectEngine(address));
        TestPause();
    }
    TestSync();

    for (int i = 0; i < repeatCount; ++i)
        SendAndRead(Cmd::EngineStatusQuery());
    TestSync();

    call(log_.setRxOnly, false);
    for (int address = 1; address <= kSpeedEngines; ++address) {
        Send(Cmd::SelectEngine(address));
        TestPause();
        Send(Cmd::Speed(1));
        // Only the first 23 of the 34 engines also get a status query.
        if (address <= kQueriedSpeedEngines)
            Send(Cmd::EngineStatusQuery());
        TestPause();
        line_ = link_.ReadLine();
    }
    TestSync();

    call(log_.setIgnoreTrackStatus, false);
    for (int i = 1; i <= repeatCount; ++i) {
        // Odd rounds switch power on, even ones off: round 1 on, round 2 off.
        const bool on = i % 2 == 1;
        Send(Cmd::TrackPower('A', on));
        TestPause();
        SendAndRead(Cmd::TrackStatusQuery());
        Send(Cmd::TrackPower('B', on));
        TestPause();
        SendAndRead(Cmd::TrackStatusQuery());
    }
    TestSync();

    Send(Cmd::SelectEngine(kFunctionEngine));
    SendAndRead(Cmd::EngineStatusQuery());
    for (int f = 0; f <= kLastFunction; ++f) {
        Send(Cmd::Function(f, true));
        TestPause();
        SendAndRead(Cmd::EngineStatusQuery());
        Send(Cmd::Function(f, false));
        TestPause();
        SendAndRead(Cmd::EngineStatusQuery());
    }

    SendAndRead(Cmd::Idle());
    TestSync();
    link_.DrainInput();

    call(log_.setIgnoreTrackStatus, true);
    call(log_.setKeepAllLines, false);
    // Clears the flag only if this test set it.
    if (silenced_) {
        link_.SendErrorShown = false;
        silenced_ = false;
    }
}
