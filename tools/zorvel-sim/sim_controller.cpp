/*
 * Emulates the controller's command protocol in memory. feed() splits incoming bytes into
 * single-character commands and newline-terminated lines, records each one for tracing, and runs
 * it against engine, accessory, output, setting and CV state; the reply text is collected in out_
 * and returned. CV replies can be delayed by options.decoderDelayMs into a queue sorted by due
 * time, and potentiometer speed reports are produced on a fixed period. Both are released by
 * takeDue(), and nextDueUs() tells the caller when to call it next. Time comes from a replaceable
 * clock, and options such as silent, garbage and decoder silence shape what reply() sends.
 */
#include "sim_controller.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace {

// A line that grows past 256 bytes without a newline is recorded as a fragment and answered "!Line
// too long". The rest of it, up to and including the next newline, is then discarded.
constexpr qsizetype kMaxLine = 256;
constexpr int kMaxCv = 1024;
constexpr int kMaxAccessory = 512;
// Modelled current: 150 mA while at least one output is powered, plus 40 mA for each engine with a
// nonzero speed. With three engines moving this gives 150 + 3 × 40 = 270.
constexpr int kIdleCurrentMa = 150;
constexpr int kEngineCurrentMa = 40;
// Pots are numbered 1 to 8, and pots_ is indexed by that number directly, so index 0 is never used
// for a pot.
constexpr int kPotCount = 8;

// A knob turned slowly up, down through zero into reverse and back.
constexpr std::array<int, 12> kPotSweep{0, 4, 8, 12, 8, 4, 0, -4, -8, -12, -8, -4};

// Junk that a noisy line could deliver; none of it starts like a real reply.
constexpr std::array<const char*, 3> kJunk{"~#%&@*", "xq9;;^^ 7f", "@@ =?= @@"};

// These characters act on their own only when they start a line: feed() runs them immediately
// without waiting for a newline. Anywhere later in a line they are ordinary text.
bool isBare(char c) {
    switch (c) {
    case '>':
    case '<':
    case '0':
    case '+':
    case '-':
    case '!':
    case 'H':
    case 'X':
    case 'Q':
    case 'J':
    case 'Y':
    case 'Z':
        return true;
    default:
        return false;
    }
}

// Decimal digits only: no sign, no blanks.
bool parseNumber(QByteArrayView text, int& value) {
    // Nine digits at most, so v stays below 1,000,000,000 and cannot overflow an int. value is
    // written only on success.
    if (text.isEmpty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// "<a>=<b>" with two decimal numbers.
bool parsePair(QByteArrayView text, int& first, int& second) {
    const qsizetype eq = text.indexOf('=');
    // Requiring eq > 0 rejects an empty left side, so "=5" fails, and so does "5", which has no
    // '=' at all.
    return eq > 0 && parseNumber(text.first(eq), first) && parseNumber(text.sliced(eq + 1), second);
}

// Only upper-case hex digits are accepted, so "0a" is refused. validPacket always passes exactly
// two characters.
bool parseHexByte(QByteArrayView text, int& value) {
    int v = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            v = v * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (c - 'A' + 10);
        else
            return false;
    }
    value = v;
    return true;
}

// Packet bytes in upper-case hexadecimal, the last one the XOR of the others,
// optionally "*" and a repeat count 2..9.
bool validPacket(QByteArrayView text) {
    // The "*n" suffix is checked and then cut off before the checksum. A bare "*" fails because
    // parseNumber refuses empty text.
    const qsizetype star = text.indexOf('*');
    if (star >= 0) {
        int repeats = 0;
        if (!parseNumber(text.sliced(star + 1), repeats) || repeats < 2 || repeats > 9)
            return false;
        text = text.first(star);
    }
    // 6 to 12 hex digits means 3 to 6 bytes, the check byte included.
    if (text.size() % 2 != 0 || text.size() < 6 || text.size() > 12)
        return false;
    int check = 0;
    for (qsizetype i = 0; i < text.size(); i += 2) {
        int byte = 0;
        if (!parseHexByte(text.sliced(i, 2), byte))
            return false;
        check ^= byte;
    }
    // The XOR over every byte, check byte included, is zero exactly when the check byte equals the
    // XOR of the others. For example, "030407" passes because 03 ^ 04 = 07.
    return check == 0;
}

// Bytes outside 32..126 become '?'. Where char is signed, bytes of 128 and above are negative and
// are also caught by c < 32.
QByteArray printable(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out) {
        if (c < 32 || c > 126)
            c = '?';
    }
    return out;
}

// A monotonic clock, so delays and pot periods are not affected by changes to the wall clock.
qint64 steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SimController::SimController(const SimOptions& options) : options_(options), clock_(steadyUs) {
    // Only the CV table needs filling at construction. The pot schedule is set up when a pot is
    // assigned or the options change.
    resetDecoder();
}

void SimController::setOptions(const SimOptions& options) {
    options_ = options;
    // Dropping to one output clears B completely, its overload included, so it shows as '-' from
    // then on.
    if (options_.oneOutput)
        b_ = Output{};
    // potSpeeds may have changed, so the pot timer is started or stopped to match.
    schedulePots();
}

void SimController::setClock(Clock clock) {
    clock_ = std::move(clock);
}

qint64 SimController::nowUs() const {
    return clock_();
}

// Input may arrive split across calls: partial_ keeps an unfinished line until its newline turns
// up. Only immediate replies are returned here. Delayed CV replies and pot reports come from
// takeDue().
QByteArray SimController::feed(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (discarding_) {
            discarding_ = c != '\n';
            continue;
        }
        // A newline right after a bare command becomes an empty line of its own. It is recorded
        // and counted, and runLine() ignores it.
        if (partial_.isEmpty() && isBare(c)) {
            record(QByteArray(1, c));
            runBare(c);
            continue;
        }
        partial_.append(c);
        if (c == '\n') {
            QByteArray line = std::exchange(partial_, {});
            // The line is recorded with its terminator before the terminator is stripped, so the
            // trace keeps the exact bytes received.
            record(line);
            line.chop(1);
            // Tolerated for people typing at the controller over a terminal.
            if (line.endsWith('\r'))
                line.chop(1);
            runLine(line);
        } else if (partial_.size() > kMaxLine) {
            record(std::exchange(partial_, {}));
            reply("!Line too long");
            discarding_ = true;
        }
    }
    return std::exchange(out_, {});
}

// Forgets an unfinished line and any discard in progress, so the next byte starts a fresh command.
// Queued replies and all other state are kept.
void SimController::dropPartialCommand() {
    partial_.clear();
    discarding_ = false;
}

QByteArray SimController::takeDue() {
    const qint64 now = nowUs();
    // deferred_ is kept sorted by due time, so the loop can stop at the first entry that is not
    // yet due.
    while (!deferred_.isEmpty() && deferred_.first().dueUs <= now)
        reply(deferred_.takeFirst().line);
    emitPotReports(now);
    return std::exchange(out_, {});
}

qint64 SimController::nextDueUs() const {
    // Returns -1 when nothing is pending, otherwise the earlier of the queue head and the next pot
    // report.
    qint64 due = deferred_.isEmpty() ? -1 : deferred_.first().dueUs;
    if (nextPotUs_ >= 0 && (due < 0 || nextPotUs_ < due))
        due = nextPotUs_;
    return due;
}

void SimController::tripOverload(char output) {
    // B cannot be tripped while only one output exists, and any letter other than A or B is
    // ignored.
    Output* o = output == 'A' ? &a_ : output == 'B' && !options_.oneOutput ? &b_ : nullptr;
    if (!o)
        return;
    o->overload = true;
    o->on = false;
}

// For example, with adcSet '2' and one output this gives "Zorvel DCC Sim V1.0-PI06-ADC2-OP1-".
QByteArray SimController::versionLine() const {
    QByteArray line = "Zorvel DCC Sim V1.0";
    line += options_.pi06 ? "-PI06-" : "-PI05-";
    if (options_.adcSet)
        line += "ADC" + QByteArray(1, options_.adcSet) + "-";
    if (options_.oneOutput)
        line += "OP1-";
    return line;
}

QByteArray SimController::settingsLine() const {
    QByteArrayList fields;
    // The fields come in a fixed order. The overload current reads 0 when there is no current
    // sensor.
    fields << (options_.optionsLocked ? "1" : "0") << (speedSteps128_ ? "128" : "28")
           << (longAddresses_ ? "L" : "S") << QByteArray::number(functionRepeats_)
           << QByteArray::number(accessoryRepeats_) << (engineLocks_ ? "1" : "0")
           << (accessoryLocks_ ? "1" : "0") << QByteArray::number(options_.ina219 ? overloadMa_ : 0)
           << QByteArray::number(options_.maxCurrentMa) << QByteArray::number(ackPulseOffsetMa_);
    return "CST:" + fields.join(':');
}

QByteArray SimController::trackStatusLine() const {
    const bool anyOverload = a_.overload || b_.overload;
    // Example: A on and B overloaded gives "TS:A* 150" with no engines moving. With
    // overloadBothStars set, the same state gives "TS:** 150".
    const auto state = [this, anyOverload](const Output& o, char on) {
        const bool starred = o.overload || (options_.overloadBothStars && anyOverload);
        return starred ? '*' : o.on ? on : '-';
    };
    QByteArray line = "TS:";
    line += state(a_, 'A');
    line += state(b_, 'B');
    line += ' ';
    line += options_.ina219 ? QByteArray::number(currentMa()) : QByteArray("NO-INA219");
    return line;
}

QByteArray SimController::engineStatusLine(int address) const {
    const auto it = engines_.constFind(address);
    // An unknown address is reported using a default engine and is not added to engines_.
    const SimEngine e = it == engines_.cend() ? SimEngine{} : *it;
    const quint32 f = e.functions;
    // F0 is bit 0. The first group packs F1..F4 into the low four bits and F0 into 0x10, so
    // functions = 3 (F0 and F1 on) gives 1 | 0x10 = 17. The next three fields carry F5..F12,
    // F13..F20 and F21..F28, eight bits each.
    const quint32 group1 = ((f >> 1) & 0x0F) | ((f & 1) ? 0x10 : 0);
    QByteArrayList fields;
    fields << QByteArray::number(address) << QByteArray::number(e.signedSpeed())
           << QByteArray::number(group1) << QByteArray::number((f >> 5) & 0xFF)
           << QByteArray::number((f >> 13) & 0xFF) << QByteArray::number((f >> 21) & 0xFF)
           << QByteArray::number(e.volume) << (e.steps128 ? "J" : "Y") << QByteArray::number(e.pot);
    return "ES:" + fields.join(':');
}

// Escapes each command so it fits on one trace line: newline and return become \n and \r, a
// backslash is doubled, and other bytes outside 32..126 become \x followed by two lower-case hex
// digits. The quint8 cast keeps bytes of 128 and above positive.
QByteArray SimController::formatTraceLine(const SimTraceEntry& entry) {
    QByteArray line = QByteArray::number(entry.us) + ' ';
    for (const char c : entry.command) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\\')
            line += "\\\\";
        else if (c < 32 || c > 126)
            line += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
        else
            line += c;
    }
    return line;
}

bool SimController::outputOn(char output) const {
    return output == 'A' ? a_.on : output == 'B' ? b_.on : false;
}

bool SimController::overloaded(char output) const {
    return output == 'A' ? a_.overload : output == 'B' ? b_.overload : false;
}

int SimController::currentMa() const {
    // An overloaded output counts as unpowered, so with both outputs overloaded the current is 0.
    const auto powered = [](const Output& o) { return o.on && !o.overload; };
    if (!powered(a_) && !powered(b_))
        return 0;
    int moving = 0;
    for (const SimEngine& e : engines_)
        moving += e.speed > 0 ? 1 : 0;
    return kIdleCurrentMa + kEngineCurrentMa * moving;
}

const SimEngine* SimController::engine(int address) const {
    const auto it = engines_.constFind(address);
    return it == engines_.cend() ? nullptr : &*it;
}

int SimController::accessory(int address) const {
    // Returns -1 for an accessory that has never been set.
    return accessories_.value(address, -1);
}

int SimController::cv(int number) const {
    // Returns -1 outside 1..1024 rather than reading past the table.
    return number >= 1 && number <= kMaxCv ? cvs_[size_t(number)] : -1;
}

int SimController::potEngine(int pot) const {
    return pot >= 1 && pot <= kPotCount ? pots_[size_t(pot)] : 0;
}

// Every command is counted and timestamped, including empty lines and overlong fragments. It goes
// to the in-memory trace only when keepTrace_ is set, and to the sink whenever one is installed.
void SimController::record(const QByteArray& command) {
    ++commandCount_;
    const SimTraceEntry entry{nowUs(), command};
    if (keepTrace_)
        trace_.append(entry);
    if (traceSink_)
        traceSink_(entry);
}

void SimController::reply(const QByteArray& line) {
    // Silent mode returns before replyCount_ is increased, so no junk lines are produced either.
    if (options_.silent)
        return;
    ++replyCount_;
    // With garbageEvery 4, replies 4, 8, 12 and so on are each preceded by one junk string, taken
    // from kJunk in turn.
    if (options_.garbageEvery > 0 && replyCount_ % quint64(options_.garbageEvery) == 0) {
        out_ += kJunk[size_t(junkIndex_)];
        out_ += '\n';
        junkIndex_ = (junkIndex_ + 1) % int(kJunk.size());
    }
    out_ += line;
    out_ += '\n';
}

void SimController::error(const QByteArray& reason, const QByteArray& command) {
    reply("!" + reason + ": " + printable(command));
}

// Scans from the back and inserts after every entry due at the same time or earlier, so replies
// due at the same moment keep the order they were made in. A delay of 500 ms makes the reply due
// at now + 500000 µs.
void SimController::decoderReply(const QByteArray& line) {
    if (options_.decoderDelayMs <= 0) {
        reply(line);
        return;
    }
    const qint64 due = nowUs() + qint64(options_.decoderDelayMs) * 1000;
    qsizetype at = deferred_.size();
    while (at > 0 && deferred_[at - 1].dueUs > due)
        --at;
    deferred_.insert(at, Deferred{due, line});
}

// On success, returns the selected engine, creating a default record for it if none exists.
SimEngine* SimController::selectedOrError(const QByteArray& command) {
    if (selected_ == 0) {
        error("No engine selected", command);
        return nullptr;
    }
    return &engineAt(selected_);
}

// A new engine takes the current NSS speed-step setting. A later NSS change does not touch engines
// that already exist.
SimEngine& SimController::engineAt(int address) {
    auto it = engines_.find(address);
    if (it == engines_.end()) {
        SimEngine e;
        e.steps128 = speedSteps128_;
        it = engines_.insert(address, e);
    }
    return *it;
}

int SimController::maxEngineAddress() const {
    return longAddresses_ ? 10239 : 127;
}

void SimController::runBare(char command) {
    const QByteArray text(1, command);
    // 'Z' does nothing beyond being recorded. '!' and 'H' stop every known engine, and 'X' also
    // switches off all of their functions. These three work without a selected engine. Every other
    // bare command needs one, for example "!No engine selected: >".
    switch (command) {
    case 'Z':
        return;
    case '!':
    case 'H':
        for (SimEngine& e : engines_)
            e.speed = 0;
        return;
    case 'X':
        for (SimEngine& e : engines_) {
            e.speed = 0;
            e.functions = 0;
        }
        return;
    default:
        break;
    }
    SimEngine* e = selectedOrError(text);
    if (!e)
        return;
    const int top = e->steps128 ? 126 : 28;
    switch (command) {
    case '>':
    case '<':
        // Direction is kept apart from speed, so reversing does not change the speed step.
        e->reverse = command == '<';
        break;
    case '0':
        e->speed = 0;
        break;
    case '+':
        e->speed = std::min(e->speed + 1, top);
        break;
    case '-':
        e->speed = std::max(e->speed - 1, 0);
        break;
    case 'J':
    case 'Y':
        e->steps128 = command == 'J';
        // Switching to 28 steps clamps the speed, so 100 becomes 28.
        e->speed = std::min(e->speed, e->steps128 ? 126 : 28);
        break;
    case 'Q':
        reply(engineStatusLine(selected_));
        break;
    default:
        break;
    }
}

// Exact commands are checked first, then the RV/WV and PQ prefixes, then settings. Anything left
// is tried as a track command, where a line that still does not match is answered "Unknown
// command".
void SimController::runLine(const QByteArray& line) {
    if (line.isEmpty())
        return;
    if (line == "?VER") {
        reply(versionLine());
    } else if (line == "?CST") {
        reply(settingsLine());
    } else if (line == "?TS") {
        reply(trackStatusLine());
    } else if (line == "?LPB") {
        reply("LPB:OK");
    } else if (line == "?ADC") {
        // adcSet '3' gives 8 inputs, '1' or '2' give 4, and unset gives none. Every reading is
        // "0".
        const int inputs = options_.adcSet == '3' ? 8 : options_.adcSet ? 4 : 0;
        QByteArrayList readings;
        for (int i = 0; i < inputs; ++i)
            readings << "0";
        reply(inputs ? "ADC:" + readings.join(':') : QByteArray("ADC:NONE"));
    } else if (line == "?AMP") {
        reply("AMP:" +
              (options_.ina219 ? QByteArray::number(currentMa()) : QByteArray("NO-INA219")));
    } else if (line == "OLRST") {
        a_.overload = false;
        b_.overload = false;
    } else if (line == "M0" || line == "M1" || line == "M2") {
        // Only the mode is stored. RV and WV are refused unless it is 2.
        mode_ = line[1] - '0';
    } else if (line == "PA0" || line == "PA1") {
        a_.on = line[2] == '1';
    } else if (line == "PB0" || line == "PB1") {
        // PB1 leaves B off when only one output exists.
        b_.on = line[2] == '1' && !options_.oneOutput;
    } else if (line.startsWith("RV") || line.startsWith("WV")) {
        runServiceLine(line);
    } else if (line.startsWith("PQ")) {
        // A valid packet is not answered; only a malformed one produces a reply.
        if (!validPacket(QByteArrayView(line).sliced(2)))
            error("Bad packet", line);
    } else if (!runSetting(line)) {
        runTrackLine(line);
    }
}

bool SimController::runSetting(const QByteArray& text) {
    struct Numeric {
        const char* prefix;
        int low;
        int high;
        int* target;
    };
    // Returns true whenever a prefix matched, even if the value was then refused, so runLine()
    // does not go on to try track commands. The upper limit for OLC follows options_.maxCurrentMa.
    const Numeric numeric[] = {
        {"AR=", 1, 9, &accessoryRepeats_},
        {"FR=", 0, 9, &functionRepeats_},
        {"OLC=", 100, options_.maxCurrentMa, &overloadMa_},
    };
    for (const Numeric& n : numeric) {
        if (!text.startsWith(n.prefix))
            continue;
        int value = 0;
        if (!parseNumber(QByteArrayView(text).sliced(qstrlen(n.prefix)), value))
            error("Unknown command", text);
        else if (value < n.low || value > n.high)
            error("Out of range", text);
        else
            *n.target = value;
        return true;
    }
    if (text.startsWith("APO=")) {
        // Sent as the operator typed it, so leading zeros and blanks may come along.
        bool ok = false;
        // trimmed() removes blanks and toInt() accepts leading zeros, so "APO= 025" sets 25.
        const int value = text.sliced(4).trimmed().toInt(&ok);
        if (!ok)
            error("Unknown command", text);
        else if (value < 10 || value > 80)
            error("Out of range", text);
        else
            ackPulseOffsetMa_ = value;
        return true;
    }
    struct Choice {
        const char* prefix;
        const char* on;
        const char* off;
        bool* target;
    };
    const Choice choices[] = {
        {"LAM=", "1", "0", &longAddresses_},
        {"NSS=", "128", "28", &speedSteps128_},
        {"ENLK=", "1", "0", &engineLocks_},
        {"ACLK=", "1", "0", &accessoryLocks_},
    };
    for (const Choice& c : choices) {
        if (!text.startsWith(c.prefix))
            continue;
        const QByteArray value = text.sliced(qstrlen(c.prefix));
        if (value != c.on && value != c.off)
            error("Out of range", text);
        else if (!options_.optionsLocked)
            *c.target = value == c.on;
        return true;
    }
    return false;
}

void SimController::runTrackLine(const QByteArray& text) {
    const QByteArrayView view(text);
    int a = 0;
    int b = 0;
    // "E0" and addresses above the current limit (127 short, 10239 long) are refused. Selecting an
    // engine also creates its record.
    if (text.startsWith('E') && parseNumber(view.sliced(1), a)) {
        if (a < 1 || a > maxEngineAddress()) {
            error("Out of range", text);
            return;
        }
        selected_ = a;
        engineAt(a);
    } else if (text.startsWith('P') && text.contains("EA=") &&
               parseNumber(view.sliced(1, text.indexOf("EA=") - 1), a) &&
               parseNumber(view.sliced(text.indexOf("EA=") + 3), b)) {
        if (a < 1 || a > kPotCount || b > maxEngineAddress())
            error("Out of range", text);
        else
            assignPot(a, b);
    } else if (text.startsWith("AC") && parsePair(view.sliced(2), a, b)) {
        // "AC5=3" sets accessory 5 to state 3. States go up to 7.
        if (a < 1 || a > kMaxAccessory || b > 7)
            error("Out of range", text);
        else
            accessories_[a] = b;
    } else if (text.startsWith('S') && parseNumber(view.sliced(1), a)) {
        if (SimEngine* e = selectedOrError(text)) {
            // The speed must fit the selected engine's own step count, not the global setting.
            if (a > (e->steps128 ? 126 : 28))
                error("Out of range", text);
            else
                e->speed = a;
        }
    } else if (text.startsWith("FV=") && parseNumber(view.sliced(3), a)) {
        if (SimEngine* e = selectedOrError(text)) {
            if (a > 255)
                error("Out of range", text);
            else
                e->volume = a;
        }
    } else if (text.startsWith('F') && parsePair(view.sliced(1), a, b)) {
        if (SimEngine* e = selectedOrError(text)) {
            // "F3=1" sets bit 3 and "F3=0" clears it. Function numbers go up to F28.
            if (a > 28 || b > 1)
                error("Out of range", text);
            else if (b)
                e->functions |= 1u << a;
            else
                e->functions &= ~(1u << a);
        }
    } else {
        error("Unknown command", text);
    }
}

void SimController::runServiceLine(const QByteArray& text) {
    const bool write = text.startsWith('W');
    const QByteArrayView args = QByteArrayView(text).sliced(2);
    int number = 0;
    int value = 0;
    // Syntax is checked before the mode, so a malformed "RVx" reads "Unknown command" even outside
    // service mode. For reads, value stays 0 and passes the range check.
    if (write ? !parsePair(args, number, value) : !parseNumber(args, number)) {
        error("Unknown command", text);
        return;
    }
    if (mode_ != 2) {
        error("Not in service mode", text);
        return;
    }
    if (number < 1 || number > kMaxCv || value > 255) {
        error("Out of range", text);
        return;
    }
    // A silenced CV gets no reply of any kind, not even an error. The command has still been
    // recorded.
    if (options_.decoderSilent || options_.decoderSilentCvs.contains(number))
        return;
    if (!write) {
        decoderReply("CV" + QByteArray::number(number) + "=" +
                     QByteArray::number(cvs_[size_t(number)]));
        return;
    }
    // CV7 and CV8 are read-only, except that 8 written to CV8 resets the decoder.
    if (number == 8 && value == 8)
        resetDecoder();
    else if (number != 7 && number != 8)
        cvs_[size_t(number)] = quint8(value);
    // Writes ignored for CV7 and CV8 are still answered "OK", with the same delay as any other
    // decoder reply.
    decoderReply("OK");
}

// The link is kept in both directions: pots_[pot] holds the address and the engine's pot field
// holds the pot. The engine previously on this pot is released, and the new engine's earlier pot
// is cleared, so each engine sits on one pot at most. Address 0 only frees the pot.
void SimController::assignPot(int pot, int address) {
    if (const int old = pots_[size_t(pot)]; old != 0)
        engineAt(old).pot = 0;
    pots_[size_t(pot)] = 0;
    if (address != 0) {
        SimEngine& e = engineAt(address);
        if (e.pot != 0)
            pots_[size_t(e.pot)] = 0;
        e.pot = pot;
        e.potPhase = 0;
        pots_[size_t(pot)] = address;
    }
    schedulePots();
}

// The timer runs only when potSpeeds is set and at least one pot is assigned. A schedule already
// running is kept, so adding a pot does not push back the next report.
void SimController::schedulePots() {
    bool any = false;
    for (int p = 1; p <= kPotCount; ++p)
        any = any || pots_[size_t(p)] != 0;
    if (!options_.potSpeeds || !any)
        nextPotUs_ = -1;
    else if (nextPotUs_ < 0)
        nextPotUs_ = nowUs() + qint64(options_.potPeriodMs) * 1000;
}

void SimController::emitPotReports(qint64 now) {
    if (nextPotUs_ < 0 || now < nextPotUs_)
        return;
    for (int p = 1; p <= kPotCount; ++p) {
        const int address = pots_[size_t(p)];
        if (address == 0)
            continue;
        SimEngine& e = engineAt(address);
        // The phase moves before it is read, so a newly assigned pot first reports 4. At 128 steps
        // that becomes 16.
        e.potPhase = (e.potPhase + 1) % int(kPotSweep.size());
        const int value = kPotSweep[size_t(e.potPhase)] * (e.steps128 ? 4 : 1);
        e.speed = std::abs(value);
        // At zero the previous direction is kept.
        if (value != 0)
            e.reverse = value < 0;
        reply(QByteArray(e.steps128 ? "AJ:" : "AY:") + QByteArray::number(address) + ":" +
              QByteArray::number(e.signedSpeed()));
    }
    // The next report moves one period on from the schedule. If the caller is more than a period
    // late it restarts from now rather than sending a burst. With a 1 s period due at 1 s and
    // called at 3.5 s, 2 s has already passed, so the next report is due at 4.5 s.
    const qint64 period = qint64(options_.potPeriodMs) * 1000;
    nextPotUs_ += period;
    if (nextPotUs_ <= now)
        nextPotUs_ = now + period;
}

void SimController::resetDecoder() {
    cvs_.fill(0);
    cvs_[1] = 3;   // short address
    cvs_[2] = 1;   // start voltage
    cvs_[3] = 2;   // acceleration
    cvs_[4] = 2;   // deceleration
    cvs_[6] = 128; // mid voltage
    cvs_[7] = 12;  // version
    cvs_[8] = 13;  // maker: public domain and do-it-yourself decoders
    cvs_[17] = 192;
    cvs_[18] = 3;
    cvs_[29] = 6;
    // Fills CV67..CV94 with values rising to 255, rounded to the nearest integer by the +14. Step
    // 1 gives 269 / 28 = 9, and step 28 gives 7154 / 28 = 255.
    for (int step = 1; step <= 28; ++step)
        cvs_[size_t(66 + step)] = quint8((step * 255 + 14) / 28);
}
