#pragma once

#include "support/test_helpers.h"
#include "support/window_link_fixture.h"

#include <QByteArray>
#include <QList>

// The service-mode window over the shared window and link fixture.
class ServiceFixture : public WindowLinkFixture {
public:
    // Shows the service-mode window as the start window does, without its
    // modal loop, and returns what the opening sent.
    QList<QByteArray> open();
    // One tick, run by hand, and the writes it made.
    QList<QByteArray> tick();
    // The line, read and applied by a tick of its own.
    void feed(const QByteArray& line);
    // Output A reported on, with a current, so that CanOperate lets actions by.
    void powerA();
};
