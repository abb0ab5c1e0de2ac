#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Thin layer over POSIX and Linux for the serial port, the serial-port list,
// TCP sockets and the ICMP echo. Plain functions; the only state kept is the
// error number of the last failed socket call.

// Opens a serial port (a name such as "ttyUSB0" under /dev, or a path when the
// name holds a '/'), raw 38400 8N1 without flow control, exclusive (a second
// open fails until this handle is closed), non-blocking. -1 when it cannot be opened or
// cannot be made raw: a port left cooked would echo and rewrite line ends.
int OpenSerialPort(const QString& name);
void ClosePortHandle(int handle);
// Bytes waiting in the receive queue; 0 on failure or for -1.
int SerialBytesWaiting(int handle);
// One read of at most buffer.size() bytes, returning at once; the count read,
// 0 on failure. The buffer keeps its size.
int SerialRead(int handle, QByteArray& buffer);
// How long a serial write waits for the port to take the text.
inline constexpr int kSerialWriteTimeoutMs = 2500;
// Writes the text, waiting at most timeoutMs in all for the port to take it.
// 0 when all of it was written; otherwise the error number: ETIMEDOUT when
// the port took no more by then (a slow port is not a failed one), EIO for a
// port that hung up or failed while the write waited, or what write or poll
// gave. written, when given, is set to the count that went out either way, so
// the caller can write the rest later. 0 for -1, which writes nothing.
int SerialWrite(int handle, const QByteArray& text, qsizetype* written = nullptr,
                int timeoutMs = kSerialWriteTimeoutMs);
// Whether the port takes bytes now, without waiting: 0 when it does,
// ETIMEDOUT when it has no room, otherwise the error number of a port that
// has gone or failed. 0 for -1.
int SerialWriteReady(int handle);
// 0 while the port works; otherwise the error number of a port that has gone
// or failed, such as a pulled USB adapter (EIO), for which a read finds
// nothing. Bytes still waiting count as working. 0 for -1: no port is not a
// failed port.
int SerialPortError(int handle);
// Clears the list and fills it with one entry per serial port, in the order of
// SortSerialPortNames: its name, then " - " and the device's description when
// it has one.
void EnumSerialPorts(QStringList& list);
// Sorts port names by kind, then by number: ttyACM2 before ttyACM10, every
// ttyACM before ttyS.
void SortSerialPortNames(QStringList& names);

// Receive time-out 50 ms, send time-out 2500 ms; a failure shows its error message.
void SetSocketTimeouts(int socket);
// Bytes waiting to be received; 0 on failure or for -1.
int SocketBytesAvailable(int socket);
// The error number of the last failed socket call (captured by the calls below).
int SocketLastError();

// Socket calls the link and the connection dialog make. Each failure records its
// error number for SocketLastError.
int CreateTcpSocket(); // -1 on failure
// Dotted IPv4 text only: a host name is refused (EINVAL), never resolved; with
// the loopback-only safety net on, an address outside 127.0.0.0/8 is refused
// (EACCES) before anything is sent. Gives up after 2500 ms (ETIMEDOUT); the
// socket is blocking again afterwards.
bool ConnectSocket(int socket, const QString& dottedAddress, quint16 port);
qint64 SocketSend(int socket,
                  const QByteArray& data); // one send, never raises SIGPIPE; -1 on failure
// One receive of at most buffer.size() bytes that never waits; the count, or -1.
qint64 SocketReceive(int socket, QByteArray& buffer);
void CloseSocket(int socket); // shutdown both ways, close; -1 is ignored

// One ICMP echo with 64 data bytes and a 1000 ms time-out; only dotted IPv4
// text works (a host name gives false, never a name lookup), and the
// loopback-only safety net refuses any other address at once. Where the system
// allows no ICMP socket the echo counts as answered: a check that cannot be
// made is not a failed check.
bool Ping(const QString& dottedAddress);
