#pragma once

#include "support/dialog_script.h"
#include "support/fd_pair.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

class QDialog;

// Every window of the program, the link on one end of a SOCK_SEQPACKET pair
// (each Send arrives as one message) and a controller of two outputs and
// 7-bit addresses.
class TimetableFixture {
public:
    TimetableFixture();
    ~TimetableFixture();
    TimetableFixture(const TimetableFixture&) = delete;
    TimetableFixture& operator=(const TimetableFixture&) = delete;

    bool ok() const { return ok_; }
    // Shows the timetable window as the start window does, without its modal
    // loop, and takes the two "M1\n" off the wire.
    void open();
    // The writes that reached the controller so far, one entry per Send.
    QList<QByteArray> writes();
    // One tick, run by hand, and the writes it made.
    QList<QByteArray> tick();
    // A line the controller sends (LF added).
    void reply(const QByteArray& line);
    // Puts an event row into the grid, appended.
    static void addRow(const QStringList& cells);

    DialogScript script;
    FdPair pair;

private:
    bool ok_ = false;
};

// Runs act once the dialog's modal loop runs, then closes it with OK or Cancel.
void WhenShown(QDialog* dialog, bool ok, std::function<void()> act = {});
