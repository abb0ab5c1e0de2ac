#include "link/controller_link.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/os_adapters.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cerrno>
#include <cstring>

ControllerLink::~ControllerLink() {
    CloseLink();
}

void ControllerLink::CloseLink() {
    serialLost_ = false;
    serialStalled_ = false;
    if (SerialHandle != -1) {
        ClosePortHandle(SerialHandle);
        SerialHandle = -1;
    }
    if (LinkSocket != -1) {
        CloseSocket(LinkSocket);
        LinkSocket = -1;
    }
}

void ControllerLink::Send(const QByteArray& text) {
    QByteArray out = text;
    if (QueryLPBPending) {
        QueryLPBPending = false;
        out.prepend(Cmd::LoopbackQuery());
    }
    if (QueryCSTPending) {
        QueryCSTPending = false;
        out.prepend(Cmd::StatusQuery());
    }
    if (QueryADCPending) {
        QueryADCPending = false;
        if (HasADC)
            out.prepend(Cmd::AdcQuery());
    }
    if (QueryAMPPending) {
        QueryAMPPending = false;
        out.prepend(Cmd::AmpQuery());
    }

    LastSendFailed = false;
    if (UseTCP) {
        const qint64 sent = SocketSend(LinkSocket, out);
        LastSendFailed = sent != out.size();
        if (LastSendFailed && !SendErrorShown) {
            const int error = SocketLastError();
            SendErrorShown = true;
            MessageDlg(QStringLiteral("Zorvel Wifi connection error: ") + QString::number(error),
                       MsgType::Warning, mbOK);
            SendErrorShown = false;
        }
    } else if (SerialHandle != -1) {
        if (serialLost_) {
            LastSendFailed = true;
        } else if (const int error = writeSerial(out); error == ETIMEDOUT) {
            // A far end that stops reading for a while (a Bluetooth drop-out)
            // is not a lost port: the next send tries again.
            LastSendFailed = true;
            if (!serialStalled_) {
                serialStalled_ = true;
                warnSerial(error);
            }
        } else if (error != 0) {
            serialFailed(error);
        } else {
            serialStalled_ = false;
        }
    }

    if (LogHook && !(RxOnlyHook && RxOnlyHook()))
        LogHook(text, true);
}

int ControllerLink::writeSerial(const QByteArray& out) {
    // While the port is stalled each send would wait the whole time-out
    // again and hold the windows up; it is written only once there is room.
    if (serialStalled_)
        if (const int error = SerialWriteReady(SerialHandle); error != 0)
            return error;
    return SerialWrite(SerialHandle, out);
}

void ControllerLink::serialFailed(int error) {
    serialLost_ = true;
    LastSendFailed = true;
    warnSerial(error);
}

void ControllerLink::warnSerial(int error) {
    if (SendErrorShown)
        return;
    SendErrorShown = true;
    MessageDlg(QStringLiteral("Zorvel serial connection error on ") + SerialPortName +
                   QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)),
               MsgType::Warning, mbOK);
    SendErrorShown = false;
}

QString ControllerLink::LostPortMessage() const {
    return QStringLiteral("The Zorvel serial port ") + SerialPortName +
           QStringLiteral(" has been lost. Connect again in Configuration.");
}

bool ControllerLink::RefuseWhileLost() {
    if (!serialLost_)
        return false;
    if (!SendErrorShown) {
        SendErrorShown = true;
        MessageDlg(LostPortMessage(), MsgType::Warning, mbOK);
        SendErrorShown = false;
    }
    return true;
}

void ControllerLink::appendReceived() {
    const int waiting =
        UseTCP ? SocketBytesAvailable(LinkSocket) : SerialBytesWaiting(SerialHandle);
    if (waiting <= 0) {
        // A hung-up tty reads as empty; only the port itself tells it has gone.
        if (!UseTCP && SerialHandle != -1 && !serialLost_)
            if (const int error = SerialPortError(SerialHandle); error != 0)
                serialFailed(error);
        return;
    }
    // Only a partial line is buffered here, so moving it to the front is cheap.
    RxBuffer.remove(0, RxHead);
    RxScanned -= RxHead;
    RxHead = 0;
    // The rest stays with the OS; over TCP that slows the sender down.
    QByteArray chunk(std::min<qsizetype>(waiting, kReceiveLimit), Qt::Uninitialized);
    const qint64 got = UseTCP ? SocketReceive(LinkSocket, chunk) : SerialRead(SerialHandle, chunk);
    if (got > 0)
        RxBuffer.append(chunk.constData(), qsizetype(got));
}

qsizetype ControllerLink::findLineEnd() {
    const qsizetype lf = RxBuffer.indexOf('\n', std::max(RxHead, RxScanned));
    if (lf < 0)
        RxScanned = RxBuffer.size();
    return lf;
}

QByteArray ControllerLink::ReadLine() {
    qsizetype lf = findLineEnd();
    if (lf < 0) {
        appendReceived();
        lf = findLineEnd();
    }
    if (lf < 0) {
        // Noise, a wrong baud rate or a wrong device: keep only the newest
        // bytes, which hold the start of whatever line ends next.
        const qsizetype excess = RxBuffer.size() - RxHead - kReceiveLimit;
        if (excess > 0) {
            RxBuffer.remove(0, RxHead + excess);
            RxHead = 0;
            RxScanned = RxBuffer.size();
        }
        return {};
    }
    QByteArray line = RxBuffer.mid(RxHead, lf - RxHead);
    RxHead = lf + 1;
    RxScanned = RxHead;
    if (RxHead == RxBuffer.size()) {
        RxBuffer.clear();
        RxHead = 0;
        RxScanned = 0;
    }
    if (LogHook)
        LogHook(line, false);
    return line;
}

void ControllerLink::DrainInput() {
    QByteArray line;
    do {
        SleepMs(500);
        line = ReadLine();
    } while (!line.isEmpty());
}

void ControllerLink::DeferCommand(const QByteArray& text, int slotCount, bool waitForSlot) {
    const int count = qBound(1, slotCount, int(DeferredInUse.size()));
    for (int i = 0; i < count; ++i) {
        if (!DeferredInUse[size_t(i)]) {
            DeferredSlots[size_t(i)] = text;
            DeferredInUse[size_t(i)] = true;
            return;
        }
    }
    if (!waitForSlot)
        return;
    // Only the owner's timer frees the slots, and its tick wakes this wait.
    while (DeferredInUse[0]) {
        if (DeferredFlusherActive && !DeferredFlusherActive())
            return;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    DeferredSlots[0] = text;
    DeferredInUse[0] = true;
}

void ControllerLink::FlushDeferred() {
    for (size_t i = 0; i < DeferredInUse.size(); ++i) {
        // Freed before sending: a warning box opened by Send lets timers run,
        // and a nested flush must not send the same slot again.
        if (DeferredInUse[i]) {
            DeferredInUse[i] = false;
            Send(DeferredSlots[i]);
        }
    }
}
