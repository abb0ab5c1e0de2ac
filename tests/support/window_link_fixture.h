#pragma once

#include "support/dialog_script.h"
#include "support/fd_pair.h"

#include <QByteArray>
#include <QList>

// Holds the serial port's output until the windows' next send times out,
// and checks the link's one warning of the stall, answered on the script.
void StallSerialPort(HeldOutput& output, DialogScript& script, const QString& port);
// A Connect in the connection dialog on a port that will not open, as after
// a loss: no link is left. Its box is answered on the script and checked.
void ConnectToMissingPort(DialogScript& script);

// Every window of the program, the link on one end of a SOCK_SEQPACKET pair
// (each Send arrives as one message) and a controller of two outputs, long
// addresses and 28 speed steps, as the connection dialog leaves it. The test
// plays the controller on the other end.
class WindowLinkFixture {
public:
    WindowLinkFixture();
    ~WindowLinkFixture();
    WindowLinkFixture(const WindowLinkFixture&) = delete;
    WindowLinkFixture& operator=(const WindowLinkFixture&) = delete;

    bool ok() const { return ok_; }
    // The writes that reached the controller so far, one entry per Send.
    QList<QByteArray> writes();
    // A line the controller sends (LF added).
    void reply(const QByteArray& line);

    DialogScript script;
    FdPair pair;

private:
    bool ok_ = false;
};
