#pragma once

#include "support/window_link_fixture.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>

class QDialog;

// The timetable window over the shared window and link fixture, with a
// controller of 7-bit addresses.
class TimetableFixture : public WindowLinkFixture {
public:
    TimetableFixture();

    // Shows the timetable window as the start window does, without its modal
    // loop, and takes the two "M1\n" off the wire.
    void open();
    // One tick, run by hand, and the writes it made.
    QList<QByteArray> tick();
    // Puts an event row into the grid, appended.
    static void addRow(const QStringList& cells);
};

// Runs act once the dialog's modal loop runs, then closes it with OK or Cancel.
void WhenShown(QDialog* dialog, bool ok, std::function<void()> act = {});

// While it lives, a window that opens modally is closed at once and its name
// kept, so that a test whose dialog was not meant to open fails instead of
// waiting for ever.
class NoModalWindow {
public:
    NoModalWindow();
    QStringList opened() const { return opened_; }

private:
    QTimer timer_;
    QStringList opened_;
};
