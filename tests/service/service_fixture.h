#pragma once

#include "support/dialog_script.h"
#include "support/fd_pair.h"

#include <QByteArray>
#include <QList>

// Every window of the program, the link on one end of a SOCK_SEQPACKET pair
// (each Send arrives as one message) and a controller of two outputs, as the
// connection dialog leaves it. The test plays the controller on the other end.
class ServiceFixture {
public:
    ServiceFixture();
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    bool ok() const { return ok_; }
    // Shows the service-mode window as the start window does, without its
    // modal loop, and returns what the opening sent.
    QList<QByteArray> open();
    // The writes that reached the controller so far, one entry per Send.
    QList<QByteArray> writes();
    // One tick, run by hand, and the writes it made.
    QList<QByteArray> tick();
    // A line the controller sends (LF added).
    void reply(const QByteArray& line);
    // The line, read and applied by a tick of its own.
    void feed(const QByteArray& line);
    // Output A reported on, with a current, so that CanOperate lets actions by.
    void powerA();

    DialogScript script;
    FdPair pair;

private:
    bool ok_ = false;
};

// The writes without the status poll.
QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes);
