#include "link/controller_link.h"

#include "common/clock.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/os_adapters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

ControllerLink::~ControllerLink() {
    CloseLink();
}

namespace {

// Stops kept for a stalled port beyond these would only repeat themselves.
constexpr qsizetype kMaxKeptStops = 8;

QString NoLinkMessage() {
    return QStringLiteral("There is no connection to the Zorvel controller. Connect in "
                          "Configuration.");
}

QString KeptStopSentence() {
    return QStringLiteral("The stop will be sent as soon as the port takes data again.");
}

} // namespace

void ControllerLink::CloseLink() {
    roomNotifier_.reset();
    socketFailing_ = false;
    serialLost_ = false;
    serialStalled_ = false;
    unsentRest_.clear();
    keptStops_.clear();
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
    LastSendKept = false;
    if (!LinkOpen()) {
        LastSendFailed = true;
        tell(NoLinkMessage());
    } else if (UseTCP) {
        const qint64 sent = SocketSend(LinkSocket, out);
        LastSendFailed = sent != out.size();
        if (LastSendFailed) {
            // Like a stall, a failing link warns once by itself; after that
            // only the user's actions are told.
            const QString warning = QStringLiteral("Zorvel Wifi connection error: ") +
                                    QString::number(SocketLastError());
            if (!socketFailing_)
                warn(warning);
            else
                tell(warning);
        }
        socketFailing_ = LastSendFailed;
    } else {
        sendSerial(text, out);
    }

    if (LogHook && !(RxOnlyHook && RxOnlyHook()))
        LogHook(text, true);
}

void ControllerLink::sendSerial(const QByteArray& text, const QByteArray& out) {
    const bool stop = Cmd::IsStopCommand(text);
    if (serialStalled_ && !serialLost_ && !resumeStalled()) {
        LastSendFailed = true;
        if (serialLost_)
            return; // resuming found the port gone, and said so
        if (stop && keptStops_.size() < kMaxKeptStops) {
            keptStops_ += text;
            LastSendKept = true;
        }
        tell(StalledPortMessage(stop));
        return;
    }
    if (serialLost_) {
        LastSendFailed = true;
        tell(LostPortMessage());
        return;
    }
    qsizetype written = 0;
    const int error = SerialWrite(SerialHandle, out, &written);
    if (error == 0)
        return;
    if (error != ETIMEDOUT) {
        serialFailed(error);
        return;
    }
    // A far end that stops reading for a while (a Bluetooth drop-out) is not
    // a lost port: what it owes goes out once it reads again.
    LastSendFailed = true;
    if (written > 0) {
        unsentRest_ = out.mid(written);
    } else if (stop) {
        keptStops_ = text;
        LastSendKept = true;
    }
    startStall(error, LastSendKept);
}

bool ControllerLink::resumeStalled() {
    bool owed = false;
    for (QByteArray* bytes : {&unsentRest_, &keptStops_}) {
        if (bytes->isEmpty())
            continue;
        owed = true;
        qsizetype written = 0;
        const int error = SerialWrite(SerialHandle, *bytes, &written, 0);
        bytes->remove(0, written);
        if (error == ETIMEDOUT)
            return false;
        if (error != 0) {
            serialFailed(error);
            return false;
        }
    }
    if (!owed) {
        if (const int error = SerialWriteReady(SerialHandle); error != 0) {
            if (error != ETIMEDOUT)
                serialFailed(error);
            return false;
        }
    }
    serialStalled_ = false;
    if (roomNotifier_)
        roomNotifier_->setEnabled(false);
    return true;
}

void ControllerLink::startStall(int error, bool keptStop) {
    serialStalled_ = true;
    if (QCoreApplication::instance()) {
        if (!roomNotifier_ || roomNotifier_->socket() != SerialHandle) {
            roomNotifier_ = std::make_unique<QSocketNotifier>(SerialHandle, QSocketNotifier::Write);
            QObject::connect(roomNotifier_.get(), &QSocketNotifier::activated, [this] {
                if (serialStalled_ && !serialLost_)
                    resumeStalled();
                else
                    roomNotifier_->setEnabled(false);
            });
        }
        roomNotifier_->setEnabled(true);
    }
    QString text = serialWarning(error);
    if (keptStop)
        text += QLatin1Char('\n') + KeptStopSentence();
    warn(text);
}

void ControllerLink::serialFailed(int error) {
    serialLost_ = true;
    LastSendFailed = true;
    unsentRest_.clear();
    keptStops_.clear(); // nothing will take them
    if (roomNotifier_)
        roomNotifier_->setEnabled(false);
    warn(serialWarning(error));
}

QString ControllerLink::serialWarning(int error) const {
    return QStringLiteral("Zorvel serial connection error on ") + SerialPortName +
           QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

void ControllerLink::tell(const QString& text) {
    if (quietDepth_ > 0 || toldAction_ == userActions_)
        return;
    warn(text);
}

void ControllerLink::warn(const QString& text) {
    if (SendErrorShown)
        return;
    SendErrorShown = true;
    MessageDlg(text, MsgType::Warning, mbOK);
    SendErrorShown = false;
    // The clicks that closed the box belong to the action it told of.
    toldAction_ = userActions_;
}

QString ControllerLink::LostPortMessage() const {
    return QStringLiteral("The Zorvel serial port ") + SerialPortName +
           QStringLiteral(" has been lost. Connect again in Configuration.");
}

QString ControllerLink::StalledPortMessage(bool keptStop) const {
    return QStringLiteral("The Zorvel serial port ") + SerialPortName +
           QStringLiteral(" is not taking data. ") +
           (keptStop ? KeptStopSentence() : QStringLiteral("The command was not sent."));
}

bool ControllerLink::CanSend() {
    if (!LinkOpen())
        return false;
    if (UseTCP)
        return true;
    return !serialLost_ && (!serialStalled_ || resumeStalled());
}

bool ControllerLink::RefuseAction(bool stallToo) {
    if (!LinkOpen()) {
        warn(NoLinkMessage());
        return true;
    }
    if (UseTCP)
        return false;
    if (serialLost_) {
        warn(LostPortMessage());
        return true;
    }
    if (stallToo && serialStalled_ && !resumeStalled()) {
        if (!serialLost_) // else resuming found the port gone, and said so
            warn(StalledPortMessage(false));
        return true;
    }
    return false;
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
