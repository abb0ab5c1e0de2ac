#pragma once

#include "sim_controller.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// Serves one SimController on TCP and, by choice, on a pseudo-terminal, from a
// thread of its own, so it answers while the thread that started it sleeps.
// One TCP client at a time: a new one replaces the old. Replies go back where
// the command came from; late replies and pushed lines go where the last
// command came from.
class SimServer {
public:
    explicit SimServer(const SimOptions& options = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Before start(). A numeric address in 127.0.0.0/8 only; port 0 takes a free one.
    bool listenTcp(const QByteArray& host, quint16 port);
    // Before start(). The program opens ptyPath() as its serial port.
    bool openPty();
    // Before start(). One line per received command, written as it arrives.
    bool setTraceFile(const QString& path);
    // Before start(). A long-running stand-in need not keep every command in memory.
    void setKeepTrace(bool keep);
    QString errorString() const { return error_; }

    bool start();
    // Joins the thread and closes everything; safe to call twice.
    void stop();

    quint16 port() const { return port_; }
    QByteArray ptyPath() const { return ptyPath_; }
    int connections() const { return connections_; }

    QList<SimTraceEntry> trace() const;
    void clearTrace();
    // An unsolicited line (LF added) to the peer, in order with the replies.
    void pushLine(const QByteArray& line);
    SimOptions options() const;
    void setOptions(const SimOptions& options);
    void tripOverload(char output);
    // Runs fn on the controller under the server's lock; fn must not call back
    // into the server.
    void withController(const std::function<void(SimController&)>& fn);

private:
    struct Endpoint {
        int fd = -1;
        bool socket = false;
        QByteArray out;
        quint64 commands = 0;
        qint64 openedUs = 0;
    };

    void loop();
    void wake();
    void acceptClient(qint64 now, const SimOptions& options);
    void readFrom(Endpoint& endpoint, const SimOptions& options);
    void flush(Endpoint& endpoint);
    void closeEndpoint(Endpoint& endpoint);
    Endpoint* target();
    void writeTrace(const SimTraceEntry& entry);
    qint64 nextWakeUs(qint64 now, const SimOptions& options) const;
    void dropExpired(qint64 now, const SimOptions& options);

    mutable std::mutex mutex_; // guards controller_ and pushed_
    SimController controller_;
    QByteArrayList pushed_;

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    int wakeFd_ = -1;
    int listenFd_ = -1;
    quint16 port_ = 0;
    qint64 listenRetryUs_ = -1;
    Endpoint client_;
    Endpoint pty_;
    int ptySlave_ = -1;
    QByteArray ptyPath_;
    Endpoint* active_ = nullptr;
    int traceFd_ = -1;
    bool traceFailed_ = false;
    QString error_;
};
