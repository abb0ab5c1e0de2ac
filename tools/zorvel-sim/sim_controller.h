#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <array>
#include <functional>

// What the stand-in controller is and which faults it shows. Everything here
// can change while it runs (SimController::setOptions).
struct SimOptions {
    char adcSet = 0;            // 0: no analogue inputs; '1', '2' or '3': the "-ADC" tag
    bool oneOutput = false;     // "-OP1": output A only
    bool pi06 = true;           // false: a version line the program must refuse
    bool ina219 = true;         // false: no current sensor ("NO-INA219", no overload threshold)
    bool optionsLocked = false; // address mode, speed steps and locks fixed
    int maxCurrentMa = 3200;
    int decoderDelayMs = 0;         // CV results and write acknowledgements come this late
    bool decoderSilent = false;     // CV commands are never answered
    QList<int> decoderSilentCvs;    // reads and writes of these CVs are never answered
    bool overloadBothStars = false; // an overload shows '*' at both output positions
    bool silent = false;            // nothing is ever answered
    int garbageEvery = 0;           // a junk line before every Nth reply line; 0: none
    bool potSpeeds = false;         // engines on a potentiometer report speed changes
    int potPeriodMs = 1000;
    // Faults of the connection, carried out by SimServer.
    int dropAfterCommands = 0;         // close the connection after this many commands; 0: never
    int dropAfterMs = 0;               // close the connection this long after it opened; 0: never
    bool staleStatusAtConnect = false; // a "TS:" line waits for a new connection
};

struct SimTraceEntry {
    qint64 us = 0;      // monotonic, microseconds
    QByteArray command; // as received, LF included for line commands
};

struct SimEngine {
    int speed = 0; // speed step without sign
    bool reverse = false;
    quint32 functions = 0; // bit n: function n (0 is the light)
    bool steps128 = true;
    int volume = 0;
    int pot = 0; // potentiometer 1..8 driving it, 0 none
    int potPhase = 0;
    int signedSpeed() const { return reverse ? -speed : speed; }
};

// The controller as a pure state machine: bytes in, reply bytes out. Time only
// comes from the clock it is given, so a test that sets the clock gets the
// same answers every run.
class SimController {
public:
    using Clock = std::function<qint64()>; // microseconds, monotonic
    using TraceSink = std::function<void(const SimTraceEntry&)>;

    explicit SimController(const SimOptions& options = {});

    void setOptions(const SimOptions& options);
    const SimOptions& options() const { return options_; }
    void setClock(Clock clock);
    qint64 nowUs() const;

    // Any piece of the command stream; returns the replies it causes at once,
    // each a line ended by LF.
    QByteArray feed(const QByteArray& bytes);
    // A new connection starts a fresh stream: a half-received line is forgotten.
    void dropPartialCommand();
    // Replies whose time has come (a slow decoder, potentiometer reports).
    QByteArray takeDue();
    // When takeDue next has something, -1 when nothing is pending.
    qint64 nextDueUs() const;

    // An overload on output 'A' or 'B', shown until "OLRST".
    void tripOverload(char output);

    // The lines as the controller would send them now (without LF).
    QByteArray versionLine() const;
    QByteArray settingsLine() const;
    QByteArray trackStatusLine() const;
    QByteArray engineStatusLine(int address) const;

    const QList<SimTraceEntry>& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }
    void setKeepTrace(bool keep) { keepTrace_ = keep; }
    void setTraceSink(TraceSink sink) { traceSink_ = std::move(sink); }
    quint64 commandCount() const { return commandCount_; }
    // One line per command: the timestamp, a blank, the command with LF shown as \n.
    static QByteArray formatTraceLine(const SimTraceEntry& entry);

    int mode() const { return mode_; }
    bool outputOn(char output) const;
    bool overloaded(char output) const;
    int currentMa() const;
    int selectedEngine() const { return selected_; }
    const SimEngine* engine(int address) const;
    int accessory(int address) const; // -1 when never switched
    int cv(int number) const;         // 1..1024
    int potEngine(int pot) const;     // address driven by pot 1..8, 0 none

private:
    struct Output {
        bool on = false;
        bool overload = false;
    };
    struct Deferred {
        qint64 dueUs = 0;
        QByteArray line;
    };

    void runBare(char command);
    void runLine(const QByteArray& line);
    bool runSetting(const QByteArray& text);
    void runTrackLine(const QByteArray& text);
    void runServiceLine(const QByteArray& text);
    void record(const QByteArray& command);
    void reply(const QByteArray& line);
    void error(const QByteArray& reason, const QByteArray& command);
    void decoderReply(const QByteArray& line);
    SimEngine* selectedOrError(const QByteArray& command);
    SimEngine& engineAt(int address);
    int maxEngineAddress() const;
    void assignPot(int pot, int address);
    void schedulePots();
    void resetDecoder();
    void emitPotReports(qint64 now);

    SimOptions options_;
    Clock clock_;
    QByteArray out_;
    QByteArray partial_;
    bool discarding_ = false;
    QList<SimTraceEntry> trace_;
    bool keepTrace_ = true;
    TraceSink traceSink_;
    quint64 commandCount_ = 0;
    quint64 replyCount_ = 0;
    int junkIndex_ = 0;

    int mode_ = 0;
    Output a_;
    Output b_;
    int selected_ = 0;
    QMap<int, SimEngine> engines_;
    QMap<int, int> accessories_;
    std::array<int, 9> pots_{}; // pot -> engine address, index 0 unused
    qint64 nextPotUs_ = -1;

    int accessoryRepeats_ = 3;
    int functionRepeats_ = 0;
    bool longAddresses_ = true;
    bool speedSteps128_ = true;
    bool engineLocks_ = false;
    bool accessoryLocks_ = false;
    int overloadMa_ = 2500;
    int ackPulseOffsetMa_ = 40;

    std::array<quint8, 1025> cvs_{}; // index = CV number
    QList<Deferred> deferred_;
};
