#pragma once

#include "sim_server.h"
#include "support/dialog_script.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Every window of the program, linked over TCP to a controller stand-in on
// 127.0.0.1 (an ephemeral port), with the facts a good connect leaves: two
// outputs, long addresses, 128 speed steps, and the mode buttons enabled.
class SimTrackFixture {
public:
    SimTrackFixture();
    ~SimTrackFixture();
    SimTrackFixture(const SimTrackFixture&) = delete;
    SimTrackFixture& operator=(const SimTrackFixture&) = delete;

    bool ok() const { return ok_; }
    // Dialogs the test did not expect, taken once the windows are gone.
    QStringList unexpectedDialogs() const { return unexpected_; }
    // Ends the windows before the stand-in and the script; the fixture's
    // destructor does it otherwise.
    void destroyWindows();

    // The commands other than the poll that reached the stand-in since the last
    // call, once `count` have come or the time is up; anything more would arrive
    // within `settleMs` (two track ticks), so it waits that long before taking
    // them.
    QList<QByteArray> waitForCommands(int count, int timeoutMs = 3000, int settleMs = 120);

    SimServer sim;
    DialogScript script;
    qsizetype mark = 0;

private:
    bool ok_ = false;
    bool windows_ = false;
    QStringList unexpected_;
};
