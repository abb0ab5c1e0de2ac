#pragma once

#include "support/window_link_fixture.h"

#include <QByteArray>
#include <QList>

// The track window over the shared window and link fixture, with a controller
// that reports analogue inputs (set 3).
class TrackFixture : public WindowLinkFixture {
public:
    TrackFixture();

    // Opens the track window as the start window does, without its modal loop,
    // and takes the two "M1\n" off the wire.
    void open();
    // One tick, run by hand, and the writes it made.
    QList<QByteArray> tick();
};
