#pragma once

#include "common/clock.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

// A controller that answers inside the program's sleeps. It replaces the clock:
// each SleepMs of the connection checks returns at once after the peer has taken
// what the program sent and written its answer, so a check that would wait
// seconds runs in microseconds and always sees the same order of events.
// The program reaches it over TCP (listenTcp) or a pseudo-terminal (openPty).
class SleepPeer final : public Clock {
public:
    using Responder = std::function<QByteArray(const QByteArray& received)>;

    explicit SleepPeer(Responder respond);
    ~SleepPeer() override;
    SleepPeer(const SleepPeer&) = delete;
    SleepPeer& operator=(const SleepPeer&) = delete;

    bool listenTcp(); // on 127.0.0.1, an ephemeral port
    quint16 port() const { return port_; }
    bool openPty();
    // Closes the controller's end, as a pulled cable does; openPty brings a new one.
    void hangUp();
    QByteArray ptyPath() const { return ptyPath_; }
    // The program's end of the link, watched until an answer has reached it.
    void setProgramEnd(std::function<int()> fd) { programEnd_ = std::move(fd); }
    // Bytes to write as soon as the program connects, before any command.
    void setGreeting(const QByteArray& bytes) { greeting_ = bytes; }

    double Now() override { return 46000.5 + double(monotonicMs_) / 86400000.0; }
    qint64 MonotonicMs() override { return monotonicMs_; }
    void SleepMs(int ms) override;

    QByteArray received() const { return received_; }
    QList<int> sleeps() const { return sleeps_; }
    // What the program had sent when each sleep began.
    QList<QByteArray> receivedAtSleep() const { return receivedAtSleep_; }

private:
    void pump();

    Responder respond_;
    std::function<int()> programEnd_;
    QByteArray greeting_;
    int listener_ = -1;
    int peer_ = -1; // accepted socket or pty master
    quint16 port_ = 0;
    QByteArray ptyPath_;
    bool pty_ = false;
    qint64 monotonicMs_ = 0;
    QByteArray received_;
    QList<int> sleeps_;
    QList<QByteArray> receivedAtSleep_;
};

class SimController;

// The stand-in controller's replies, each line passed through edit, which
// returns the line to send in its place (without LF) or nothing to drop it: a
// controller that never reports its status, or one with another version line.
using ReplyEdit = std::function<std::optional<QByteArray>(const QByteArray& line)>;
SleepPeer::Responder SimResponder(SimController& sim, ReplyEdit edit = {});
