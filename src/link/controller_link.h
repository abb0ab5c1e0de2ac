#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <array>
#include <functional>
#include <memory>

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
    // text that cannot be written (no link open, the serial port lost, or
    // stalled with no room) sets LastSendFailed, as a failed write does; the
    // user is told once for each action of theirs (see QuietSends). A serial
    // port that takes nothing in time has stalled: it warns once while the
    // stall lasts. What a stalled port still owes (the rest of a command it
    // took only part of, and the stops kept for it) goes out first, as soon as
    // it has room again, before any later text. A serial port that has failed
    // or gone is lost: nothing more is written to it until CloseLink.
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
    // The serial port has stalled and has not taken data again since.
    bool PortStalled() const { return serialStalled_; }
    // A text sent now would be written: a link is open, its port is not lost,
    // and a stalled port has taken what it owed. Never waits.
    bool CanSend();
    // For an action of the user's whose state must not change unless its
    // command can be sent: while no link is open or the port is lost (and,
    // with stallToo, while it is stalled), tells the user why and returns
    // true; the caller then does nothing else. Send itself tells the user of
    // a text that cannot go out, so only such state needs this check.
    bool RefuseAction(bool stallToo = false);
    // The lost port, and to connect again in Configuration.
    QString LostPortMessage() const;
    // The stalled port, and that the command was not sent or, for a kept
    // stop, that it will be.
    QString StalledPortMessage(bool keptStop) const;

    // Sends made while one of these lives (polls, a timer's own upkeep, a run
    // that reports its own end) fail without telling the user. Every other
    // send that fails is told, once for each action of the user's.
    class QuietSends {
    public:
        explicit QuietSends(ControllerLink& link) : link_(link) { ++link_.quietDepth_; }
        ~QuietSends() { --link_.quietDepth_; }
        QuietSends(const QuietSends&) = delete;
        QuietSends& operator=(const QuietSends&) = delete;

    private:
        ControllerLink& link_;
    };
    // The GUI calls this for each press, key or wheel turn of the user's: a
    // new action, whose failed sends are told once.
    void NoteUserAction() { ++userActions_; }

    int SerialHandle = -1;
    int LinkSocket = -1;
    bool UseTCP = false;
    // The serial port as the user chose it, for the warning when it fails.
    QString SerialPortName;
    bool SendErrorShown = false;
    // The last send failed or was cut short, or the serial port was found
    // gone since.
    bool LastSendFailed = false;
    // The last send was a stop the stalled port could not take: the link
    // keeps it and writes it as soon as the port takes data again.
    bool LastSendKept = false;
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
    void sendSerial(const QByteArray& text, const QByteArray& out);
    // Writes what the stalled port owes without waiting; true once it has
    // all gone and the stall is over.
    bool resumeStalled();
    void startStall(int error, bool keptStop);
    // Marks the serial port as failed and warns once, naming the port and the reason.
    void serialFailed(int error);
    // The serial warning, naming the port and the reason.
    QString serialWarning(int error) const;
    // Tells the user of a send that failed, unless it is quiet or this
    // action of the user's has been told already.
    void tell(const QString& text);
    // Shows the warning unless one is on screen.
    void warn(const QString& text);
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
    // The serial port took nothing in time, and has not taken what it owes since.
    bool serialStalled_ = false;
    // What the stalled port owes, in this order: the rest of a command it took
    // only part of (sent alone, the rest would join the next command), then
    // the stops kept for it.
    QByteArray unsentRest_;
    QByteArray keptStops_;
    // Wakes the link when the stalled port has room, so what it owes goes
    // out without waiting for the next send.
    std::unique_ptr<QSocketNotifier> roomNotifier_;
    // The last send on the socket failed, and said so.
    bool socketFailing_ = false;
    int quietDepth_ = 0;
    qint64 userActions_ = 0;
    // The user action last told of a failed send; none yet.
    qint64 toldAction_ = -1;
};
