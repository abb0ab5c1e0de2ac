/*
 * Makes the controller report analogue inputs of set 3, then opens the track window or runs one
 * timer tick by hand, returning the writes.
 */
#include "track_fixture.h"

#include "link/commport.h"
#include "track/track_form.h"

TrackFixture::TrackFixture() {
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-ADC3";
    ComPortForm->HasADC = true;
    ComPortForm->ADCSet = '3';
}

void TrackFixture::open() {
    TrackForm->show();
    writes();
}

QList<QByteArray> TrackFixture::tick() {
    TrackForm->TimerTimer();
    return writes();
}
