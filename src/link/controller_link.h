#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

// The one link to the controller: an open serial port or a connected TCP
// socket. Every window writes command text through Send and takes reply lines
// through ReadLine. It reads and writes raw descriptors so that it sees bytes
// during the plain sleeps of the connection checks, when no events run.
class ControllerLink {
public:
    // What one read takes from the OS, and the most kept of a text without LF.
    static constexpr qsizetype kReceiveLimit = 64 * 1024;

    ControllerLink() = default;
    ControllerLink(const ControllerLink&) = delete;
    ControllerLink& operator=(const ControllerLink&) = delete;
    ~ControllerLink();

    // Writes the text, with any pending one-shot queries in front, in one write,
    // and hands the text itself to the log. Nothing is added to the text. A
    // failed write warns (unless SendErrorShown) and sets LastSendFailed. A
    // serial port that takes nothing in time has stalled: it warns once while
    // the stall lasts; every later send is written as soon as the port has
    // room again, and fails at once while it has none. A serial port that has
    // failed or gone is lost: nothing more is written to it until CloseLink.
    void Send(const QByteArray& text);
    // Never waits: the next complete line without its LF (a CR before the LF
    // stays), or an empty text when no complete line is buffered. Bytes are
    // taken from the OS only while no complete line is buffered, at most
    // kReceiveLimit at a time; of a text without LF only the newest
    // kReceiveLimit bytes are kept. A serial port found gone or failed while
    // nothing waits is reported as a failed send is.
    QByteArray ReadLine();
    // Discards incoming lines until half a second passes without a complete line.
    void DrainInput();
    // Parks the text in the first free of the first slotCount (1..4) deferred
    // slots. With none free: waitForSlot waits (processing events) until the
    // owner's flush frees slot 1, otherwise the text is dropped.
    void DeferCommand(const QByteArray& text, int slotCount, bool waitForSlot);
    // Sends the parked commands in slot order, one write each, and frees the slots.
    void FlushDeferred();
    // Closes the serial port and the socket, when open, and forgets a failed port.
    void CloseLink();
    bool LinkOpen() const { return SerialHandle != -1 || LinkSocket != -1; }
    // The serial port has failed or gone since it was connected.
    bool PortLost() const { return serialLost_; }
    // For an action the user takes that needs the controller: while the port
    // is lost, tells the user so (naming the port, and to connect again in
    // Configuration) and returns true; the caller then does nothing else.
    // Timers and polls check PortLost instead, and stay silent.
    bool RefuseWhileLost();
    // What RefuseWhileLost says: the lost port, and to connect again in Configuration.
    QString LostPortMessage() const;

    int SerialHandle = -1;
    int LinkSocket = -1;
    bool UseTCP = false;
    // The serial port as the user chose it, for the warning when it fails.
    QString SerialPortName;
    bool SendErrorShown = false;
    // The last send failed or was cut short, or the serial port was found
    // gone since.
    bool LastSendFailed = false;
    double MaxCurrentAmps = 0;
    std::array<bool, 4> DeferredInUse{};
    std::array<QByteArray, 4> DeferredSlots;
    QByteArray VersionLine;
    bool ControllerReady = false;
    int MaxEngineAddress = 0;
    int MaxSpeedStep = 0;
    bool HasADC = false;
    char ADCSet = 0;
    bool QueryLPBPending = false;
    bool QueryADCPending = false;
    bool QueryCSTPending = false;
    bool QueryAMPPending = false;
    int OverloadCurrentMA = 0;
    bool HasINA219 = false;
    bool DebugMode = false;
    int TrackOutputs = 0;

    // The log window: text and whether it is split at its line ends.
    std::function<void(const QByteArray& text, bool split)> LogHook;
    // True while the log shows received lines only (sent text is not logged).
    std::function<bool()> RxOnlyHook;
    // True while the owner of the deferred slots still flushes them (its timer
    // runs); a waiting DeferCommand gives up, dropping its text, once it is false.
    std::function<bool()> DeferredFlusherActive;

    // Bytes received but not yet returned as lines.
    QByteArray BufferedInput() const { return RxBuffer.mid(RxHead); }

private:
    void appendReceived();
    // SerialWrite's outcome; while stalled, ETIMEDOUT at once when the port has no room.
    int writeSerial(const QByteArray& out);
    // Marks the serial port as failed and warns once, naming the port and the reason.
    void serialFailed(int error);
    // Shows the serial warning, naming the port and the reason, unless one is on screen.
    void warnSerial(int error);
    qsizetype findLineEnd();

    // Lines are taken from RxHead on; the consumed front is dropped in bulk so
    // that taking a line costs the same however much is buffered.
    QByteArray RxBuffer;
    qsizetype RxHead = 0;
    // Bytes before this position hold no LF, so they are not searched again.
    qsizetype RxScanned = 0;
    // The serial port has failed: a pulled adapter warns once, not on every
    // send and poll, and later sends fail quietly.
    bool serialLost_ = false;
    // The serial port took nothing in time, and no write has gone through since.
    bool serialStalled_ = false;
};
