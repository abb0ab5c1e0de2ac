#include "window_link_fixture.h"

#include "app/windows.h"
#include "link/commport.h"

WindowLinkFixture::WindowLinkFixture() {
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

WindowLinkFixture::~WindowLinkFixture() {
    DestroyAllWindows();
}

QList<QByteArray> WindowLinkFixture::writes() {
    QList<QByteArray> out;
    for (;;) {
        const QByteArray message = ReadOnce(pair.b, 0);
        if (message.isEmpty())
            return out;
        out.append(message);
    }
}

void WindowLinkFixture::reply(const QByteArray& line) {
    WriteAll(pair.b, line + '\n');
}
