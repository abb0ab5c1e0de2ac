// zorvel-sim: plays the Zorvel controller on a local TCP port and, by choice,
// on a pseudo-terminal, for trying the program without hardware and as the
// peer of the end-to-end tests.

#include "sim_server.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

// Printed to standard output for -h and --help, and appended to standard error after every
// argument error.
const char kUsage[] =
    "Usage: zorvel-sim [options]\n"
    "Plays a Zorvel DCC controller on 127.x TCP and optionally a pseudo-terminal.\n"
    "\n"
    "  --host ADDR          127.x address to listen on (default 127.0.0.1)\n"
    "  --port N             TCP port (default 1079, 0 = any free port)\n"
    "  --pty                also serve a pseudo-terminal; prints \"PTY: <path>\"\n"
    "  --adc SET            analogue inputs: 1, 2 or 3 (version tag -ADC<SET>)\n"
    "  --op1                one track output only (version tag -OP1)\n"
    "  --no-pi06            a version line the program refuses\n"
    "  --no-ina219          no current sensor\n"
    "  --locked             address mode, speed steps and locks fixed\n"
    "  --overload A|B       that output starts in overload (until OLRST)\n"
    "  --decoder-delay MS   CV results come MS milliseconds late\n"
    "  --decoder-silent     CV commands are never answered\n"
    "  --decoder-silent-cvs LIST  these CVs are never answered (e.g. 18,70-72)\n"
    "  --overload-both      an overload shows '*' for both outputs\n"
    "  --silent             nothing is ever answered\n"
    "  --drop-after N       close the connection after N commands\n"
    "  --drop-after-ms MS   close the connection MS milliseconds after it opened\n"
    "  --garbage            a junk line before every 4th reply\n"
    "  --pot-speeds         engines on a potentiometer report moving knobs\n"
    "  --stale-ts           a \"TS:\" line waits for each new connection\n"
    "  --trace FILE         write every received command with its time to FILE\n"
    "  -h, --help           this text\n";

// Copied into options.garbageEvery. A junk line then comes before replies 4, 8, 12 and so on.
constexpr int kGarbageEvery = 4;

// Prints the message and the offending argument, followed by the usage text. Returns 2, which main
// hands back as the exit status, so a bad command line can be told apart from a startup failure
// (exit 1).
int usageError(const char* message, const char* arg) {
    std::fprintf(stderr, "zorvel-sim: %s%s\n\n%s", message, arg, kUsage);
    return 2;
}

// "18,70-72": single CVs and ranges 1..1024, separated by commas.
bool toCvList(const char* text, QList<int>& cvs) {
    // Each comma-separated part is one number or "first-last". For example, "18,70-72" appends 18,
    // 70, 71 and 72. A part like "-5" splits into an empty first end whose toInt fails, and so
    // does "1-2-3", which has three ends. Either rejects the whole list, but entries from earlier
    // parts stay in cvs. Duplicates are appended again.
    for (const QByteArray& part : QByteArray(text).split(',')) {
        const QList<QByteArray> ends = part.split('-');
        bool okFirst = false;
        bool okLast = false;
        const int first = ends.first().toInt(&okFirst);
        // For a single number okLast stays false. That does no harm, because okLast is only
        // checked when there are two ends.
        const int last = ends.size() == 2 ? ends.last().toInt(&okLast) : first;
        if (!okFirst || (ends.size() == 2 && !okLast) || ends.size() > 2 || first < 1 ||
            last > 1024 || first > last)
            return false;
        for (int cv = first; cv <= last; ++cv)
            cvs << cv;
    }
    return true;
}

// Parses the whole argument as a decimal number. On a parse failure or a value outside [low,
// high], value is left unchanged and false is returned.
bool toInt(const char* text, int low, int high, int& value) {
    bool ok = false;
    const int v = QByteArray(text).toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Each line is flushed at once because stdout is fully buffered when it is a pipe. Without the
// flush, a parent waiting for "Listening on" would block until the process exits.
void say(const QByteArray& line) {
    // Whoever started us waits for these lines; a closed stdout only means
    // nobody is watching.
    if (std::fputs(line.constData(), stdout) < 0 || std::fflush(stdout) != 0)
        std::fprintf(stderr, "zorvel-sim: cannot write to standard output\n");
}

} // namespace

int main(int argc, char** argv) {
    QByteArray host = "127.0.0.1";
    int port = 1079;
    bool pty = false;
    char overload = 0;
    QString tracePath;
    SimOptions options;

    // Options are taken left to right, and a repeated option overwrites the earlier value. Each
    // option that takes a value consumes the next argument by advancing i.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto is = [arg](const char* name) { return std::strcmp(arg, name) == 0; };
        // A matching name alone is not enough. An option such as "--port" given as the last
        // argument fails here and ends in the final "unknown or incomplete option" branch.
        const auto needsValue = [&](const char* name) { return is(name) && hasValue; };
        if (is("--help") || is("-h")) {
            say(kUsage);
            return 0;
        } else if (needsValue("--host")) {
            host = argv[++i];
        } else if (needsValue("--port")) {
            // Port 0 lets the system choose a free port. The port actually bound is printed later
            // from server.port().
            if (!toInt(argv[++i], 0, 65535, port))
                return usageError("bad port: ", argv[i]);
        } else if (is("--pty")) {
            pty = true;
        } else if (needsValue("--adc")) {
            const char* set = argv[++i];
            // Exactly one character, '1' to '3', so "12" is refused by the length test. The
            // character itself is stored, and an unset adcSet (zero) leaves the ADC tag out of the
            // version line.
            if (std::strlen(set) != 1 || set[0] < '1' || set[0] > '3')
                return usageError("bad analogue input set: ", set);
            options.adcSet = set[0];
        } else if (is("--op1")) {
            options.oneOutput = true;
        } else if (is("--no-pi06")) {
            options.pi06 = false;
        } else if (is("--no-ina219")) {
            options.ina219 = false;
        } else if (is("--locked")) {
            options.optionsLocked = true;
        } else if (needsValue("--overload")) {
            const char* which = argv[++i];
            if (std::strcmp(which, "A") != 0 && std::strcmp(which, "B") != 0)
                return usageError("overload needs A or B: ", which);
            // Only the letter is kept here. The overload is tripped only after the server has
            // started.
            overload = which[0];
        } else if (needsValue("--decoder-delay")) {
            if (!toInt(argv[++i], 0, 600000, options.decoderDelayMs))
                return usageError("bad delay: ", argv[i]);
        } else if (needsValue("--decoder-silent-cvs")) {
            if (!toCvList(argv[++i], options.decoderSilentCvs))
                return usageError("bad CV list: ", argv[i]);
        } else if (is("--overload-both")) {
            options.overloadBothStars = true;
        } else if (is("--decoder-silent")) {
            options.decoderSilent = true;
        } else if (is("--silent")) {
            options.silent = true;
        } else if (needsValue("--drop-after")) {
            // The lower bound of 1 means "--drop-after 0" is refused rather than read as "drop at
            // once".
            if (!toInt(argv[++i], 1, INT_MAX, options.dropAfterCommands))
                return usageError("bad command count: ", argv[i]);
        } else if (needsValue("--drop-after-ms")) {
            if (!toInt(argv[++i], 1, INT_MAX, options.dropAfterMs))
                return usageError("bad time: ", argv[i]);
        } else if (is("--garbage")) {
            options.garbageEvery = kGarbageEvery;
        } else if (is("--pot-speeds")) {
            options.potSpeeds = true;
        } else if (is("--stale-ts")) {
            options.staleStatusAtConnect = true;
        } else if (needsValue("--trace")) {
            tracePath = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usageError("unknown or incomplete option: ", arg);
        }
    }

    // The signals are taken by sigwait below; blocked before the server
    // thread exists, so it inherits the mask and never sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // pthread_sigmask returns an error number instead of setting errno, so that number is what
    // gets printed.
    if (const int error = pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); error != 0) {
        std::fprintf(stderr, "zorvel-sim: pthread_sigmask: %s\n", strerror(error));
        return 1;
    }
    // With SIGPIPE ignored, writing to a peer that has already closed fails with an error instead
    // of ending the process.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        std::fprintf(stderr, "zorvel-sim: cannot ignore SIGPIPE\n");
        return 1;
    }

    SimServer server(options);
    server.setKeepTrace(false);
    // The steps short-circuit in order: the TCP listen, then the PTY only with --pty, then the
    // trace file only when a path was given. The first failure skips the rest, and start() runs
    // only if all of them succeeded. Either way, the message comes from errorString().
    const bool ready = server.listenTcp(host, quint16(port)) && (!pty || server.openPty()) &&
                       (tracePath.isEmpty() || server.setTraceFile(tracePath));
    if (!ready || !server.start()) {
        std::fprintf(stderr, "zorvel-sim: %s\n", server.errorString().toLocal8Bit().constData());
        return 1;
    }
    // The overload is applied to the running server, so the first "?TS" already shows it.
    if (overload)
        server.tripOverload(overload);
    // The "PTY:" line is printed before the "Listening on" line, and both appear only once the
    // server is running.
    if (pty)
        say("PTY: " + server.ptyPath() + "\n");
    say("Listening on " + host + ":" + QByteArray::number(server.port()) + "\n");

    int signal = 0;
    int error = 0;
    // sigwait returns the signal's number in signal and an error number as its result. It is
    // retried on EINTR. Any other error is only reported, and the server is still stopped and the
    // exit status is 0.
    do {
        error = sigwait(&stopSignals, &signal);
    } while (error == EINTR);
    if (error != 0)
        std::fprintf(stderr, "zorvel-sim: sigwait: %s\n", strerror(error));
    server.stop();
    return 0;
}
