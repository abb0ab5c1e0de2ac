#include "service_fixture.h"

#include "app/windows.h"
#include "link/commport.h"
#include "service/sm_unit.h"

ServiceFixture::ServiceFixture() {
    CreateAllWindows();
    if (!MakeSeqPacketPair(pair))
        return;
    ComPortForm->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-";
    ComPortForm->MaxEngineAddress = 10239;
    ComPortForm->MaxSpeedStep = 28;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    ok_ = true;
}

ServiceFixture::~ServiceFixture() {
    DestroyAllWindows();
}

QList<QByteArray> ServiceFixture::open() {
    ServiceModeForm->show();
    return writes();
}

QList<QByteArray> ServiceFixture::writes() {
    QList<QByteArray> out;
    for (;;) {
        const QByteArray message = ReadOnce(pair.b, 0);
        if (message.isEmpty())
            return out;
        out.append(message);
    }
}

QList<QByteArray> ServiceFixture::tick() {
    ServiceModeForm->TimerTimer();
    return writes();
}

void ServiceFixture::reply(const QByteArray& line) {
    WriteAll(pair.b, line + '\n');
}

void ServiceFixture::feed(const QByteArray& line) {
    reply(line);
    tick();
}

void ServiceFixture::powerA() {
    feed("TS:A- 150");
}

QList<QByteArray> WithoutPoll(const QList<QByteArray>& writes) {
    QList<QByteArray> out;
    for (const QByteArray& w : writes)
        if (w != "?TS\n")
            out << w;
    return out;
}
