/*
 * Test helpers that show the service-mode window or run its timer tick by hand, then return the
 * writes that followed.
 */
#include "service_fixture.h"

#include "service/sm_unit.h"

QList<QByteArray> ServiceFixture::open() {
    ServiceModeForm->show();
    return writes();
}

QList<QByteArray> ServiceFixture::tick() {
    ServiceModeForm->TimerTimer();
    return writes();
}

void ServiceFixture::feed(const QByteArray& line) {
    reply(line);
    tick();
}

void ServiceFixture::powerA() {
    feed("TS:A- 150");
}
