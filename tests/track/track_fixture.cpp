#include "track_fixture.h"

#include "app/windows.h"
#include "link/commport.h"
#include "track/track_controls.h"
#include "track/track_form.h"

TrackFixture::TrackFixture() {
    CreateAllWindows();
    if (!MakeSeqPacketPair(pair))
        return;
    ComPortForm->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-ADC3";
    ComPortForm->MaxEngineAddress = 10239;
    ComPortForm->MaxSpeedStep = 28;
    ComPortForm->HasADC = true;
    ComPortForm->ADCSet = '3';
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    ok_ = true;
}

TrackFixture::~TrackFixture() {
    DestroyAllWindows();
}

void TrackFixture::open() {
    TrackForm->show();
    writes();
}

QList<QByteArray> TrackFixture::writes() {
    QList<QByteArray> out;
    for (;;) {
        const QByteArray message = ReadOnce(pair.b, 0);
        if (message.isEmpty())
            return out;
        out.append(message);
    }
}

QList<QByteArray> TrackFixture::tick() {
    TrackForm->TimerTimer();
    return writes();
}

void TrackFixture::reply(const QByteArray& line) {
    WriteAll(pair.b, line + '\n');
}
