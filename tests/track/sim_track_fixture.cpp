#include "sim_track_fixture.h"

#include "app/vantrel_start.h"
#include "app/windows.h"
#include "link/commport.h"
#include "link/os_adapters.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

SimTrackFixture::SimTrackFixture() {
    if (!sim.listenTcp("127.0.0.1", 0) || !sim.start()) {
        qWarning("controller stand-in: %s", qPrintable(sim.errorString()));
        return;
    }
    CreateAllWindows();
    // This is set as soon as the windows exist, so they are torn down even if the socket or the
    // connect fails below.
    windows_ = true;
    const int socket = CreateTcpSocket();
    if (socket < 0)
        return;
    ComPortForm->LinkSocket = socket;
    if (!ConnectSocket(socket, QStringLiteral("127.0.0.1"), sim.port()))
        return;
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-";
    ComPortForm->MaxEngineAddress = 10239;
    ComPortForm->MaxSpeedStep = 126;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    MainForm->btnOperational->setEnabled(true);
    ok_ = true;
}

SimTrackFixture::~SimTrackFixture() {
    destroyWindows();
}

void SimTrackFixture::destroyWindows() {
    if (!windows_)
        return;
    DestroyAllWindows();
    windows_ = false;
    // The unexpected dialogs are taken only after teardown, so dialogs raised while the windows
    // close are counted too.
    unexpected_ = script.unexpected();
}

QList<QByteArray> SimTrackFixture::waitForCommands(int count, int timeoutMs, int settleMs) {
    const auto fresh = [this] {
        QList<QByteArray> out;
        for (const SimTraceEntry& e : sim.trace().mid(mark))
            if (e.command != "?TS\n")
                out << e.command;
        return out;
    };
    QElapsedTimer clock;
    clock.start();
    // The wait polls every 5 ms; with a count of 0 it goes straight on to the settle wait.
    while (fresh().size() < count && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    QTest::qWait(settleMs);
    const QList<QByteArray> out = fresh();
    // Moving mark to the trace's end means the next call returns only commands that arrive later.
    mark = sim.trace().size();
    return out;
}
