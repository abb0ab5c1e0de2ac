#pragma once

#include <QByteArray>

// Two connected descriptors for driving the link over real file descriptors.
// Both ends are closed on destruction; a test may close one end early.
struct FdPair {
    int a = -1; // the program's end
    int b = -1; // the peer's end
    FdPair() = default;
    FdPair(const FdPair&) = delete;
    FdPair& operator=(const FdPair&) = delete;
    ~FdPair();
    void closeA();
    void closeB();
    bool valid() const { return a >= 0 && b >= 0; }
};

// A connected TCP pair over 127.0.0.1 (ephemeral port).
bool MakeTcpPair(FdPair& pair);
// A SOCK_SEQPACKET pair: each write arrives as one message, so a test sees
// exactly how many writes were made.
bool MakeSeqPacketPair(FdPair& pair);
// A pseudo-terminal: the test plays the controller on the master; the program
// opens the slave by its path with OpenSerialPort.
struct Pty {
    int master = -1;
    QByteArray slavePath;
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();
};
bool MakePty(Pty& pty);

// Holds back the program's output on a pseudo-terminal, as a serial link that
// stops taking data for a while does: while held, the port has no room at all.
// Let go when this goes.
class HeldOutput {
public:
    explicit HeldOutput(const QByteArray& slavePath);
    ~HeldOutput();
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;
    bool hold();
    bool release();

private:
    int fd_;
};

// Reads whatever arrives on fd within timeoutMs (stops after quietMs of silence).
QByteArray ReadAvailable(int fd, int timeoutMs = 1000, int quietMs = 50);
// Reads one message (SOCK_SEQPACKET) or one read's worth; empty on time-out.
QByteArray ReadOnce(int fd, int timeoutMs = 1000);
bool WriteAll(int fd, const QByteArray& data);
// Writes 'x' to the program's end of a terminal until it takes no more, as a
// controller that has stopped reading leaves it; readerFd is the end nobody
// reads. The count written, or -1 when it never filled.
qsizetype FillUnread(int fd, int readerFd);
