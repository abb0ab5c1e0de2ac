#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

// A web server on 127.0.0.1 (an ephemeral port) for the update check: it
// records what arrives and, once a request's empty line is in, answers as it is
// told, from a thread of its own so it answers while the program blocks.
class HttpStub {
public:
    enum class Mode {
        AnswerAndClose,   // the answer, then the connection is closed
        AnswerKeepOpen,   // the answer, and the connection stays open
        Silent,           // nothing, and the connection stays open
        CloseWithoutData, // the connection is closed at once
        AnswerInPieces,   // the pieces, gapMs apart, the connection left open
    };

    HttpStub() = default;
    ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    // Before start().
    void setMode(Mode mode) { mode_ = mode; }
    void setAnswer(const QByteArray& answer) { pieces_ = {answer}; }
    void setPieces(const QList<QByteArray>& pieces, int gapMs);

    bool start();
    void stop();
    quint16 port() const { return port_; }

    int connections() const { return connections_; }
    // Everything the last connection sent, and each piece as one receive took it.
    QByteArray received() const;
    QList<QByteArray> receivedChunks() const;
    // When the last answer piece went out (taken just before writing it, so
    // the program cannot have it earlier), in nanoseconds of CLOCK_MONOTONIC
    // (QDeadlineTimer::current() counts the same); 0 before any.
    qint64 lastWriteNs() const { return lastWriteNs_; }

private:
    void loop();
    void serve(int client);

    Mode mode_ = Mode::AnswerAndClose;
    QList<QByteArray> pieces_;
    int gapMs_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<qint64> lastWriteNs_{0};
    mutable std::mutex mutex_;
    QList<QByteArray> chunks_;
};
