/*
 * Sets up every window of the program against a controller the test plays over a SOCK_SEQPACKET
 * pair, and adds two scripted steps: stalling a serial port until the link reports its time-out,
 * and connecting to a port that does not exist. The fixture hands its end of the pair to
 * ComPortForm and keeps the peer's end; writes drains that end without waiting, and reply answers
 * on it. Each message box must be answered on the script before the step that raises it.
 */
#include "window_link_fixture.h"

#include "app/windows.h"
#include "link/commport.h"

#include <QComboBox>
#include <QtTest>
#include <cerrno>
#include <cstring>

void StallSerialPort(HeldOutput& output, DialogScript& script, const QString& port) {
    QVERIFY(output.hold());
    script.answerMessage(mbOK);
    // Polled for up to 15 s while events run, so the stalled send has time to time out.
    QTRY_VERIFY_WITH_TIMEOUT(ComPortForm->PortStalled(), 15000);
    QCOMPARE(script.messages(),
             QStringList{QStringLiteral("Zorvel serial connection error on ") + port +
                         QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ETIMEDOUT))});
}

void ConnectToMissingPort(DialogScript& script) {
    ComPortForm->cbComPort->clear();
    ComPortForm->cbComPort->addItem(QStringLiteral("/nonexistent/ttyUSB9"));
    ComPortForm->cbComPort->setCurrentIndex(0);
    script.answerMessage(mbOK);
    ComPortForm->btnSerialConnectClick();
    QCOMPARE(script.messages(), QStringList{QStringLiteral("Cannot open /nonexistent/ttyUSB9")});
    QVERIFY(!ComPortForm->LinkOpen());
}

WindowLinkFixture::WindowLinkFixture() {
    CreateAllWindows();
    // On failure ok_ stays false, but the windows exist and the destructor still destroys them.
    if (!MakeSeqPacketPair(pair))
        return;
    ComPortForm->LinkSocket = pair.a;
    // Without this, FdPair's destructor would close a descriptor the link now holds.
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
        // A zero timeout returns empty once nothing is queued, ending the drain.
        const QByteArray message = ReadOnce(pair.b, 0);
        if (message.isEmpty())
            return out;
        out.append(message);
    }
}

void WindowLinkFixture::reply(const QByteArray& line) {
    WriteAll(pair.b, line + '\n');
}
