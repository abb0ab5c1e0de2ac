#pragma once

#include "support/dialog_script.h"
#include "support/fd_pair.h"

#include <QByteArray>
#include <QList>

// Every window of the program, the link on one end of a SOCK_SEQPACKET pair
// (each Send arrives as one message) and a controller of two outputs,
// long addresses and 28 speed steps, as the connection dialog leaves it.
class TrackFixture {
public:
    TrackFixture();
    ~TrackFixture();
    TrackFixture(const TrackFixture&) = delete;
    TrackFixture& operator=(const TrackFixture&) = delete;

    bool ok() const { return ok_; }
    // Opens the track window as the start window does, without its modal loop,
    // and takes the two "M1\n" off the wire.
    void open();
    // The writes that reached the controller so far, one entry per Send.
    QList<QByteArray> writes();
    // One tick, run by hand, and the writes it made.
    QList<QByteArray> tick();
    // A line the controller sends (LF added).
    void reply(const QByteArray& line);

    DialogScript script;
    FdPair pair;

private:
    bool ok_ = false;
};
