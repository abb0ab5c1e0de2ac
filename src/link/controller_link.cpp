#include "link/controller_link.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/os_adapters.h"

#include <QCoreApplication>
#include <QEventLoop>

ControllerLink::~ControllerLink() {
    CloseLink();
}

void ControllerLink::CloseLink() {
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
        SerialWrite(SerialHandle, out);
    }

    if (LogHook && !(RxOnlyHook && RxOnlyHook()))
        LogHook(text, true);
}

void ControllerLink::appendReceived() {
    const int waiting =
        UseTCP ? SocketBytesAvailable(LinkSocket) : SerialBytesWaiting(SerialHandle);
    if (waiting <= 0)
        return;
    QByteArray chunk(waiting, Qt::Uninitialized);
    const qint64 got = UseTCP ? SocketReceive(LinkSocket, chunk) : SerialRead(SerialHandle, chunk);
    if (got > 0)
        RxBuffer.append(chunk.constData(), qsizetype(got));
}

QByteArray ControllerLink::ReadLine() {
    appendReceived();
    const qsizetype lf = RxBuffer.indexOf('\n', RxHead);
    if (lf < 0)
        return {};
    QByteArray line = RxBuffer.mid(RxHead, lf - RxHead);
    RxHead = lf + 1;
    if (RxHead == RxBuffer.size()) {
        RxBuffer.clear();
        RxHead = 0;
    } else if (RxHead >= 4096 && RxHead * 2 >= RxBuffer.size()) {
        RxBuffer.remove(0, RxHead);
        RxHead = 0;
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
