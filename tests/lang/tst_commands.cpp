// The controller's command language: the exact bytes of every command the
// program sends, and how every reply line it reads is taken apart. Expected
// values are written out by hand from the language's definition, never
// computed the way the reader computes them.
#include "link/commands.h"

#include <QtTest>

#include <set>

using Num = std::optional<int>;
// Registers std::optional<int> with Qt's meta-type system so QTest::addColumn<Num> and QFETCH can
// carry it in data rows; Num is only an alias, so this one declaration covers every Num column
// below.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The expectation for "no number could be read". Rows compare it through show, so a failure prints
// the word none rather than an empty value.
constexpr Num none = std::nullopt;

// Numbers as text so a failed comparison shows both sides.
QByteArray show(const Num& n) {
    // An empty optional becomes the word "none" and a present one its decimal text, so Num(0)
    // shows as "0" and none as "none" and the two can never compare equal.
    return n ? QByteArray::number(*n) : QByteArray("none");
}

// Joins the four function bytes of an engine status with single spaces, for example {21, 129,
// none, 255} gives "21 129 none 255". readEngineStatus compares this text with its functionBytes
// column, so one string covers all four bytes and which of them failed to read.
QByteArray show(const std::array<Num, 4>& bytes) {
    QByteArrayList parts;
    for (const Num& b : bytes)
        parts.append(show(b));
    return parts.join(' ');
}

} // namespace

// Each slot ending in _data fills a table, and QTest runs the slot of the same name once per row,
// fetching the columns with QFETCH. engineStatusFunctionBits has no table and runs once.
class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Puts each command builder's result next to the literal bytes it must produce.
    // Multi-character commands end in a newline; the one-character commands are bare, with no
    // newline.
    void commandBytes_data();
    void commandBytes();

    void splitFields_data();
    void splitFields();
    void wholeNumber_data();
    void wholeNumber();

    void versionLineRecognised_data();
    void versionLineRecognised();
    void readVersionLine_data();
    void readVersionLine();

    void readStatusLine_data();
    void readStatusLine();
    void statusLineRejected_data();
    void statusLineRejected();

    void readTrackStatus_data();
    void readTrackStatus();
    void trackStatusRejected_data();
    void trackStatusRejected();

    void readEngineStatus_data();
    void readEngineStatus();
    void engineStatusRejected_data();
    void engineStatusRejected();
    void functionBitLayout_data();
    void functionBitLayout();
    void engineStatusFunctionBits();

    void readAnalogSpeed_data();
    void readAnalogSpeed();
    void analogSpeedRejected_data();
    void analogSpeedRejected();

    void readCvResult_data();
    void readCvResult();
    void cvResultRejected_data();
    void cvResultRejected();

    void okLine_data();
    void okLine();
    void controllerErrorLine_data();
    void controllerErrorLine();
};

void TestCommands::commandBytes_data() {
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("bytes");

    // The three mode commands differ only in the digit after M.
    QTest::newRow("idle") << Cmd::Idle() << QByteArray("M0\n");
    QTest::newRow("operating") << Cmd::Operating() << QByteArray("M1\n");
    QTest::newRow("service") << Cmd::Service() << QByteArray("M2\n");
    // Unlike the mode commands, the wake byte carries no newline.
    QTest::newRow("wake is bare") << Cmd::Wake() << QByteArray("Z");
    QTest::newRow("version query") << Cmd::VersionQuery() << QByteArray("?VER\n");
    QTest::newRow("status query") << Cmd::StatusQuery() << QByteArray("?CST\n");
    QTest::newRow("track status query") << Cmd::TrackStatusQuery() << QByteArray("?TS\n");
    QTest::newRow("LPB query") << Cmd::LoopbackQuery() << QByteArray("?LPB\n");
    QTest::newRow("ADC query") << Cmd::AdcQuery() << QByteArray("?ADC\n");
    QTest::newRow("AMP query") << Cmd::AmpQuery() << QByteArray("?AMP\n");

    QTest::newRow("accessory repeats 1") << Cmd::AccessoryRepeats(1) << QByteArray("AR=1\n");
    QTest::newRow("accessory repeats 9") << Cmd::AccessoryRepeats(9) << QByteArray("AR=9\n");
    // Zero is the row named continuous, and it is still sent as the digit 0.
    QTest::newRow("function repeats continuous") << Cmd::FunctionRepeats(0) << QByteArray("FR=0\n");
    QTest::newRow("function repeats 9") << Cmd::FunctionRepeats(9) << QByteArray("FR=9\n");
    QTest::newRow("long addresses on") << Cmd::LongAddressMode(true) << QByteArray("LAM=1\n");
    QTest::newRow("long addresses off") << Cmd::LongAddressMode(false) << QByteArray("LAM=0\n");
    // The flag picks between exactly two values, 128 or 28; no other step count can be built.
    QTest::newRow("128 steps") << Cmd::SpeedSteps128(true) << QByteArray("NSS=128\n");
    QTest::newRow("28 steps") << Cmd::SpeedSteps128(false) << QByteArray("NSS=28\n");
    QTest::newRow("engine locks on") << Cmd::EngineLocks(true) << QByteArray("ENLK=1\n");
    QTest::newRow("engine locks off") << Cmd::EngineLocks(false) << QByteArray("ENLK=0\n");
    QTest::newRow("accessory locks on") << Cmd::AccessoryLocks(true) << QByteArray("ACLK=1\n");
    QTest::newRow("accessory locks off") << Cmd::AccessoryLocks(false) << QByteArray("ACLK=0\n");
    QTest::newRow("overload 100 mA") << Cmd::OverloadCurrent(100) << QByteArray("OLC=100\n");
    QTest::newRow("overload 2500 mA") << Cmd::OverloadCurrent(2500) << QByteArray("OLC=2500\n");
    QTest::newRow("overload 12800 mA") << Cmd::OverloadCurrent(12800) << QByteArray("OLC=12800\n");

    // The output letter is passed through as given and followed by 1 for on or 0 for off.
    QTest::newRow("output A on") << Cmd::TrackPower('A', true) << QByteArray("PA1\n");
    QTest::newRow("output A off") << Cmd::TrackPower('A', false) << QByteArray("PA0\n");
    QTest::newRow("output B on") << Cmd::TrackPower('B', true) << QByteArray("PB1\n");
    QTest::newRow("output B off") << Cmd::TrackPower('B', false) << QByteArray("PB0\n");
    QTest::newRow("overload reset") << Cmd::OverloadReset() << QByteArray("OLRST\n");

    QTest::newRow("select engine 1") << Cmd::SelectEngine(1) << QByteArray("E1\n");
    QTest::newRow("select engine 127") << Cmd::SelectEngine(127) << QByteArray("E127\n");
    QTest::newRow("select engine 10239") << Cmd::SelectEngine(10239) << QByteArray("E10239\n");
    // An engine number of 0 is still formatted and sent like any other; the builder does not
    // refuse it.
    QTest::newRow("select unknown engine 0") << Cmd::SelectEngine(0) << QByteArray("E0\n");
    // The engine status query is a single bare letter, like the step-mode letters J and Y below.
    QTest::newRow("engine status query is bare") << Cmd::EngineStatusQuery() << QByteArray("Q");
    QTest::newRow("128 step mode") << Cmd::StepMode(true) << QByteArray("J");
    QTest::newRow("28 step mode") << Cmd::StepMode(false) << QByteArray("Y");
    QTest::newRow("speed 0") << Cmd::Speed(0) << QByteArray("S0\n");
    QTest::newRow("speed 28") << Cmd::Speed(28) << QByteArray("S28\n");
    QTest::newRow("speed 126") << Cmd::Speed(126) << QByteArray("S126\n");
    // Only the size of the speed reaches the command, so -5 and 5 both give S5; direction is sent
    // with the separate > and < commands.
    QTest::newRow("reverse speed drops sign") << Cmd::Speed(-5) << QByteArray("S5\n");
    QTest::newRow("reverse speed -126") << Cmd::Speed(-126) << QByteArray("S126\n");
    QTest::newRow("forward") << Cmd::Forward() << QByteArray(">");
    QTest::newRow("reverse") << Cmd::Reverse() << QByteArray("<");
    QTest::newRow("stop engine") << Cmd::StopEngine() << QByteArray("0");
    QTest::newRow("faster") << Cmd::Faster() << QByteArray("+");
    QTest::newRow("slower") << Cmd::Slower() << QByteArray("-");
    QTest::newRow("light on") << Cmd::Function(0, true) << QByteArray("F0=1\n");
    QTest::newRow("light off") << Cmd::Function(0, false) << QByteArray("F0=0\n");
    QTest::newRow("F12 on") << Cmd::Function(12, true) << QByteArray("F12=1\n");
    QTest::newRow("F28 on") << Cmd::Function(28, true) << QByteArray("F28=1\n");
    QTest::newRow("F28 off") << Cmd::Function(28, false) << QByteArray("F28=0\n");
    // The pot number goes between P and EA, and the engine number after the equals sign.
    QTest::newRow("pot 1 engine 1") << Cmd::Potentiometer(1, 1) << QByteArray("P1EA=1\n");
    QTest::newRow("pot 8 engine 10239")
        << Cmd::Potentiometer(8, 10239) << QByteArray("P8EA=10239\n");
    // An engine of 0 is the row named released, built the same way as any other engine number.
    QTest::newRow("pot 3 released") << Cmd::Potentiometer(3, 0) << QByteArray("P3EA=0\n");
    QTest::newRow("volume 0") << Cmd::Volume(0) << QByteArray("FV=0\n");
    QTest::newRow("volume 255") << Cmd::Volume(255) << QByteArray("FV=255\n");

    // Emergency stop, stop all and DCC reset are each a single bare character.
    QTest::newRow("emergency stop") << Cmd::EmergencyStop() << QByteArray("!");
    QTest::newRow("stop all") << Cmd::StopAll() << QByteArray("H");
    QTest::newRow("DCC reset") << Cmd::DccReset() << QByteArray("X");

    QTest::newRow("accessory 1 value 0") << Cmd::Accessory(1, 0) << QByteArray("AC1=0\n");
    QTest::newRow("accessory 1 value 7") << Cmd::Accessory(1, 7) << QByteArray("AC1=7\n");
    QTest::newRow("accessory 512 value 0") << Cmd::Accessory(512, 0) << QByteArray("AC512=0\n");
    QTest::newRow("accessory 512 value 7") << Cmd::Accessory(512, 7) << QByteArray("AC512=7\n");
    // Accessory 0 is still formatted; the builder passes every number through.
    QTest::newRow("unknown point 0") << Cmd::Accessory(0, 1) << QByteArray("AC0=1\n");
    // Idle packet FF 00, check byte FF.
    QTest::newRow("packet") << Cmd::Packet("FF00FF") << QByteArray("PQFF00FF\n");
    // Address 3, instruction 64, check byte 03 xor 64 = 67, nine repeats.
    QTest::newRow("packet with repeats") << Cmd::Packet("036467*9") << QByteArray("PQ036467*9\n");

    // Reads send the CV number alone; writes add the value after an equals sign.
    QTest::newRow("read CV 1") << Cmd::ReadCV(1) << QByteArray("RV1\n");
    QTest::newRow("read CV 1024") << Cmd::ReadCV(1024) << QByteArray("RV1024\n");
    QTest::newRow("write CV 1 value 0") << Cmd::WriteCV(1, 0) << QByteArray("WV1=0\n");
    QTest::newRow("write CV 1024 value 255")
        << Cmd::WriteCV(1024, 255) << QByteArray("WV1024=255\n");
    QTest::newRow("APO 10") << Cmd::Apo("10") << QByteArray("APO=10\n");
    QTest::newRow("APO 80") << Cmd::Apo("80") << QByteArray("APO=80\n");
    // The argument is text and is copied as typed, so the leading zero in "040" reaches the line;
    // a numeric argument would have lost it.
    QTest::newRow("APO as typed") << Cmd::Apo("040") << QByteArray("APO=040\n");
}

// QByteArray comparison is byte for byte, so a missing or extra newline fails the row.
void TestCommands::commandBytes() {
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, bytes);
    QCOMPARE(built, bytes);
}

// The rows fix the splitting rule: colons separate fields, a single trailing colon adds no empty
// last field, but a leading or doubled colon does. So "a:" gives {"a"}, "a::" gives {"a", ""}, and
// ":" gives {""}.
void TestCommands::splitFields_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("fields");

    // Empty text gives no fields at all, not one empty field.
    QTest::newRow("empty text") << QByteArray() << QByteArrayList();
    QTest::newRow("one field") << QByteArray("a") << QByteArrayList{"a"};
    QTest::newRow("leading colon") << QByteArray(":a") << QByteArrayList{"", "a"};
    QTest::newRow("lone colon") << QByteArray(":") << QByteArrayList{""};
    QTest::newRow("two colons in a row") << QByteArray("a::b") << QByteArrayList{"a", "", "b"};
    QTest::newRow("one trailing colon") << QByteArray("a:") << QByteArrayList{"a"};
    QTest::newRow("two trailing colons") << QByteArray("a::") << QByteArrayList{"a", ""};
    QTest::newRow("four fields, third empty")
        << QByteArray("12:-3::40") << QByteArrayList{"12", "-3", "", "40"};
    // Nothing is trimmed: blanks and a trailing CR stay inside the fields.
    QTest::newRow("blanks and CR kept") << QByteArray(" a :b\r") << QByteArrayList{" a ", "b\r"};
}

void TestCommands::splitFields() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, fields);
    QCOMPARE(SplitFields(text), fields);
}

// A whole number is the entire text as digits, with an optional leading minus and leading zeros
// allowed; anything else gives none.
void TestCommands::wholeNumber_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Num>("number");

    QTest::newRow("zero") << QByteArray("0") << Num(0);
    QTest::newRow("highest address") << QByteArray("10239") << Num(10239);
    QTest::newRow("negative") << QByteArray("-126") << Num(-126);
    QTest::newRow("leading zeros") << QByteArray("0150") << Num(150);
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("sign only") << QByteArray("-") << none;
    QTest::newRow("digits then letters") << QByteArray("12x") << none;
    // A trailing CR is not stripped, so a reply line still ending in CR yields no number; the
    // track status and engine status rows depend on this.
    QTest::newRow("CR at the end") << QByteArray("250\r") << none;
    QTest::newRow("text") << QByteArray("NO-INA219") << none;
    // A value outside int's range gives none instead of a wrapped or clipped number.
    QTest::newRow("too big") << QByteArray("99999999999999999999") << none;
}

// Compared through show, so a reader that returned 0 where none was expected fails visibly.
void TestCommands::wholeNumber() {
    QFETCH(QByteArray, text);
    QFETCH(Num, number);
    QCOMPARE(show(ToWholeNumber(text)), show(number));
}

// A line is a version line only if it starts with the exact, case-sensitive name; nothing after
// the name is needed.
void TestCommands::versionLineRecognised_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("recognised");

    QTest::newRow("version line") << QByteArray("Zorvel V2.1 -PI06-") << true;
    QTest::newRow("name alone") << QByteArray("Zorvel") << true;
    // A track status line that arrives while the version is awaited must not be taken for the
    // version.
    QTest::newRow("stale track status") << QByteArray("TS:AB:0150") << false;
    QTest::newRow("name not at the start") << QByteArray(" Zorvel V2.1 -PI06-") << false;
    QTest::newRow("lower case") << QByteArray("zorvel V2.1 -PI06-") << false;
    QTest::newRow("name cut short") << QByteArray("Zorve") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCommands::versionLineRecognised() {
    QFETCH(QByteArray, line);
    QFETCH(bool, recognised);
    QCOMPARE(IsVersionLine(line), recognised);
}

// Besides compatibility, the version line gives the ADC character and the number of track outputs.
// A line with no tags gives adcSet '1' and two outputs.
void TestCommands::readVersionLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<bool>("hasAdc");
    QTest::addColumn<char>("adcSet");
    QTest::addColumn<int>("trackOutputs");

    // Compatibility needs the whole tag -PI06- with both dashes. The next two rows show that
    // another interface number, or the tag without its closing dash, is not compatible.
    QTest::newRow("plain") << QByteArray("Zorvel V2.1 -PI06-") << true << false << '1' << 2;
    QTest::newRow("other interface")
        << QByteArray("Zorvel V2.1 -PI05-") << false << false << '1' << 2;
    QTest::newRow("interface tag without closing dash")
        << QByteArray("Zorvel V2.1 -PI06") << false << false << '1' << 2;
    // "-ADC" at the very end of the line means an ADC is present, with the default character '1'.
    QTest::newRow("ADC at the very end")
        << QByteArray("Zorvel V2.1 -PI06- -ADC") << true << true << '1' << 2;
    QTest::newRow("ADC2") << QByteArray("Zorvel V2.1 -PI06- -ADC2") << true << true << '2' << 2;
    QTest::newRow("ADC3 before interface tag")
        << QByteArray("Zorvel -ADC3 V2.1 -PI06-") << true << true << '3' << 2;
    // Only the first "-ADC" is read, so the later "-ADC2" is ignored and the character is '3'.
    QTest::newRow("first ADC counts")
        << QByteArray("Zorvel -PI06- -ADC3 -ADC2") << true << true << '3' << 2;
    // The character right after "-ADC" is taken as it is, even a dash. The "-OP1" that follows is
    // still found, giving one output.
    QTest::newRow("character right after ADC")
        << QByteArray("Zorvel -PI06- -ADC-OP1") << true << true << '-' << 1;
    QTest::newRow("one output") << QByteArray("Zorvel V2.1 -PI06- -OP1") << true << false << '1'
                                << 1;
    QTest::newRow("one output tag first")
        << QByteArray("Zorvel -OP1 -PI06-") << true << false << '1' << 1;
    // Only "-OP1" changes the output count; any other number after -OP leaves the default of two.
    QTest::newRow("OP2 is not one output")
        << QByteArray("Zorvel -PI06- -OP2") << true << false << '1' << 2;
    // The tags are found even when run together without blanks, so "V3.0-PI06-ADC2-OP1" sets every
    // field.
    QTest::newRow("all tags") << QByteArray("Zorvel V3.0-PI06-ADC2-OP1") << true << true << '2'
                              << 1;
}

void TestCommands::readVersionLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, compatible);
    QFETCH(bool, hasAdc);
    QFETCH(char, adcSet);
    QFETCH(int, trackOutputs);

    const VersionInfo v = ReadVersionLine(line);
    QCOMPARE(v.compatible, compatible);
    QCOMPARE(v.hasAdc, hasAdc);
    QCOMPARE(v.adcSet, adcSet);
    QCOMPARE(v.trackOutputs, trackOutputs);
}

// After the CST prefix the fields are, in order: options locked, speed steps, address size (L or
// S), function repeats, accessory repeats, engine locks, accessory locks, overload current and
// maximum current. No column checks the eleventh field, so the 17, 255 and 0 at the line ends are
// never compared.
void TestCommands::readStatusLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<Num>("speedSteps");
    QTest::addColumn<bool>("longAddresses");
    QTest::addColumn<Num>("functionRepeats");
    QTest::addColumn<Num>("accessoryRepeats");
    QTest::addColumn<bool>("engineLocks");
    QTest::addColumn<bool>("accessoryLocks");
    QTest::addColumn<Num>("overload");
    QTest::addColumn<Num>("maxCurrent");

    QTest::newRow("full line") << QByteArray("CST:0:128:L:0:3:1:0:2500:3200:17") << false
                               << Num(128) << true << Num(0) << Num(3) << true << false << Num(2500)
                               << Num(3200);
    QTest::newRow("options locked, no sensor")
        << QByteArray("CST:1:28:S:9:1:0:1:0:3000:255") << true << Num(28) << false << Num(9)
        << Num(1) << false << true << Num(0) << Num(3000);
    // A number field that does not read gives none, and the rest of the line is still read; the
    // line itself is accepted.
    QTest::newRow("non-numeric fields")
        << QByteArray("CST:0:abc:L:x:y:1:1:none:max:0") << false << none << true << none << none
        << true << true << none << none;
    QTest::newRow("empty numeric fields") << QByteArray("CST:0::L::3:1:1:::0") << false << none
                                          << true << none << Num(3) << true << true << none << none;
    // The flag fields are compared as whole text: "01", "11" and "on" are not "1", and lower-case
    // "l" is not "L", so all four read as false rather than being rejected.
    QTest::newRow("text fields compared whole")
        << QByteArray("CST:01:128:l:0:3:11:on:2500:3200:0") << false << Num(128) << false << Num(0)
        << Num(3) << false << false << Num(2500) << Num(3200);
    // Seven fields are the fewest accepted; the current fields past them read as none.
    QTest::newRow("seven fields") << QByteArray("CST:1:128:L:2:4:1:1") << true << Num(128) << true
                                  << Num(2) << Num(4) << true << true << none << none;
}

// Each row must pass both the quick prefix check and the full reader before its fields are
// compared.
void TestCommands::readStatusLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, locked);
    QFETCH(Num, speedSteps);
    QFETCH(bool, longAddresses);
    QFETCH(Num, functionRepeats);
    QFETCH(Num, accessoryRepeats);
    QFETCH(bool, engineLocks);
    QFETCH(bool, accessoryLocks);
    QFETCH(Num, overload);
    QFETCH(Num, maxCurrent);

    QVERIFY(IsStatusLine(line));
    const std::optional<StatusLine> s = ReadStatusLine(line);
    QVERIFY(s);
    QCOMPARE(s->optionsLocked, locked);
    QCOMPARE(show(s->speedSteps), show(speedSteps));
    QCOMPARE(s->longAddresses, longAddresses);
    QCOMPARE(show(s->functionRepeats), show(functionRepeats));
    QCOMPARE(show(s->accessoryRepeats), show(accessoryRepeats));
    QCOMPARE(s->engineLocks, engineLocks);
    QCOMPARE(s->accessoryLocks, accessoryLocks);
    QCOMPARE(show(s->overloadMilliamps), show(overload));
    QCOMPARE(show(s->maxCurrentMilliamps), show(maxCurrent));
}

void TestCommands::statusLineRejected_data() {
    QTest::addColumn<QByteArray>("line");

    // Fewer than seven fields would leave the lock and address fields unread.
    QTest::newRow("six fields") << QByteArray("CST:0:128:L:2:4:1");
    // The trailing colon does not make a seventh field, following the split rule where "a:" gives
    // one field.
    QTest::newRow("six fields and a trailing colon") << QByteArray("CST:0:128:L:2:4:1:");
    QTest::newRow("prefix only") << QByteArray("CST:");
    // The prefix must be exactly "CST:" at the very start of the line, in upper case.
    QTest::newRow("other prefix") << QByteArray("CS:0:128:L:0:3:1:0:2500:3200:17");
    QTest::newRow("prefix not at the start") << QByteArray(" CST:0:128:L:0:3:1:0:2500:3200:17");
    QTest::newRow("lower case prefix") << QByteArray("cst:0:128:L:0:3:1:0:2500:3200:17");
}

void TestCommands::statusLineRejected() {
    QFETCH(QByteArray, line);
    QVERIFY(!ReadStatusLine(line));
}

// Track status is read by position. The character after "TS:" is output A, where 'A' means on and
// '*' means overload. The next is output B, where 'B' means on and '*' means overload. Any other
// character there means off. The current is the text from the seventh character on.
void TestCommands::readTrackStatus_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("aOn");
    QTest::addColumn<bool>("aOverload");
    QTest::addColumn<bool>("bOn");
    QTest::addColumn<bool>("bOverload");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<Num>("milliamps");

    QTest::newRow("both on") << QByteArray("TS:AB:0123") << true << false << true << false
                             << QByteArray("0123") << Num(123);
    QTest::newRow("both off") << QByteArray("TS:--:0") << false << false << false << false
                              << QByteArray("0") << Num(0);
    // The letters are tied to their positions, so "BA" turns both outputs off instead of on.
    QTest::newRow("letters swapped are off")
        << QByteArray("TS:BA:5") << false << false << false << false << QByteArray("5") << Num(5);
    QTest::newRow("A overload, B on") << QByteArray("TS:*B:250") << false << true << true << false
                                      << QByteArray("250") << Num(250);
    QTest::newRow("A on, B overload")
        << QByteArray("TS:A*:7") << true << false << false << true << QByteArray("7") << Num(7);
    QTest::newRow("both overload, no sensor") << QByteArray("TS:**:NO-INA219") << false << true
                                              << false << true << QByteArray("NO-INA219") << none;
    // Seven characters are the fewest accepted. A current text that is not a number is kept as
    // text, and its milliamps read as none.
    QTest::newRow("exactly seven characters")
        << QByteArray("TS:AB:X") << true << false << true << false << QByteArray("X") << none;
    // The sixth character is skipped without being checked, so any separator works.
    QTest::newRow("separator not read")
        << QByteArray("TS:ABx99") << true << false << true << false << QByteArray("99") << Num(99);
    QTest::newRow("digit then letters")
        << QByteArray("TS:AB:12x") << true << false << true << false << QByteArray("12x") << none;
    // The raw current text keeps the CR, and the CR also prevents the number from being read.
    QTest::newRow("CR spoils the number") << QByteArray("TS:AB:250\r") << true << false << true
                                          << false << QByteArray("250\r") << none;
}

void TestCommands::readTrackStatus() {
    QFETCH(QByteArray, line);
    QFETCH(bool, aOn);
    QFETCH(bool, aOverload);
    QFETCH(bool, bOn);
    QFETCH(bool, bOverload);
    QFETCH(QByteArray, current);
    QFETCH(Num, milliamps);

    QVERIFY(IsTrackStatusLine(line));
    const std::optional<TrackStatus> ts = ReadTrackStatus(line);
    QVERIFY(ts);
    QCOMPARE(ts->aOn(), aOn);
    QCOMPARE(ts->aOverload(), aOverload);
    QCOMPARE(ts->bOn(), bOn);
    QCOMPARE(ts->bOverload(), bOverload);
    QCOMPARE(ts->current, current);
    QCOMPARE(show(ts->currentMilliamps()), show(milliamps));
}

void TestCommands::trackStatusRejected_data() {
    QTest::addColumn<QByteArray>("line");

    // Six characters leave no current text, so the line is rejected; compare the seven-character
    // row above.
    QTest::newRow("six characters") << QByteArray("TS:AB:");
    QTest::newRow("five characters") << QByteArray("TS:AB");
    QTest::newRow("prefix only") << QByteArray("TS:");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("lower case prefix") << QByteArray("ts:AB:0150");
    QTest::newRow("prefix not at the start") << QByteArray("XTS:AB:0150");
    // An engine status line also starts with a letter and a colon, but it lacks the "TS:" prefix.
    QTest::newRow("engine status") << QByteArray("ES:3:5:0:0:0:0:0:Y:0");
}

void TestCommands::trackStatusRejected() {
    QFETCH(QByteArray, line);
    QVERIFY(!ReadTrackStatus(line));
}

// After ES the fields are: address, signed speed, four function bytes, volume, step-mode letter
// and potentiometer. "J" appears with 128 steps, the same letter as the 128-step command.
void TestCommands::readEngineStatus_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Num>("address");
    QTest::addColumn<Num>("speed");
    QTest::addColumn<QByteArray>("functionBytes");
    QTest::addColumn<Num>("volume");
    QTest::addColumn<QByteArray>("stepMode");
    QTest::addColumn<Num>("pot");

    QTest::newRow("reverse, 128 steps")
        << QByteArray("ES:3:-5:21:129:0:255:128:J:0") << Num(3) << Num(-5)
        << QByteArray("21 129 0 255") << Num(128) << QByteArray("J") << Num(0);
    QTest::newRow("range ends") << QByteArray("ES:10239:126:0:0:0:0:255:J:8") << Num(10239)
                                << Num(126) << QByteArray("0 0 0 0") << Num(255) << QByteArray("J")
                                << Num(8);
    QTest::newRow("forward, 28 steps")
        << QByteArray("ES:1:28:16:0:0:0:0:Y:1") << Num(1) << Num(28) << QByteArray("16 0 0 0")
        << Num(0) << QByteArray("Y") << Num(1);
    // A function byte that does not read becomes none in its own slot only; the other three bytes
    // and the later fields are still read.
    QTest::newRow("bad function byte")
        << QByteArray("ES:3:5:16:x:4:8:100:Y:2") << Num(3) << Num(5) << QByteArray("16 none 4 8")
        << Num(100) << QByteArray("Y") << Num(2);
    QTest::newRow("empty function byte")
        << QByteArray("ES:3:5:16:4::8:100:Y:2") << Num(3) << Num(5) << QByteArray("16 4 none 8")
        << Num(100) << QByteArray("Y") << Num(2);
    QTest::newRow("bad speed") << QByteArray("ES:3:fast:1:2:3:4:100:Y:2") << Num(3) << none
                               << QByteArray("1 2 3 4") << Num(100) << QByteArray("Y") << Num(2);
    QTest::newRow("bad address") << QByteArray("ES:x3:5:1:2:3:4:100:Y:2") << none << Num(5)
                                 << QByteArray("1 2 3 4") << Num(100) << QByteArray("Y") << Num(2);
    // The CR ends up in the last field, so only the potentiometer is lost.
    QTest::newRow("CR spoils the last field")
        << QByteArray("ES:3:5:0:0:0:0:100:Y:2\r") << Num(3) << Num(5) << QByteArray("0 0 0 0")
        << Num(100) << QByteArray("Y") << none;
    // A tenth field is ignored.
    QTest::newRow("ten fields") << QByteArray("ES:3:5:0:0:0:0:100:Y:2:9") << Num(3) << Num(5)
                                << QByteArray("0 0 0 0") << Num(100) << QByteArray("Y") << Num(2);
}

// The step mode is kept as raw text, while every number is compared through show.
void TestCommands::readEngineStatus() {
    QFETCH(QByteArray, line);
    QFETCH(Num, address);
    QFETCH(Num, speed);
    QFETCH(QByteArray, functionBytes);
    QFETCH(Num, volume);
    QFETCH(QByteArray, stepMode);
    QFETCH(Num, pot);

    QVERIFY(IsEngineStatusLine(line));
    const std::optional<EngineStatus> es = ReadEngineStatus(line);
    QVERIFY(es);
    QCOMPARE(show(es->address), show(address));
    QCOMPARE(show(es->speed), show(speed));
    QCOMPARE(show(es->functionBytes), functionBytes);
    QCOMPARE(show(es->volume), show(volume));
    QCOMPARE(es->stepMode, stepMode);
    QCOMPARE(show(es->potentiometer), show(pot));
}

void TestCommands::engineStatusRejected_data() {
    QTest::addColumn<QByteArray>("line");

    // Nine fields are the fewest accepted; as with the status line, a trailing colon does not add
    // a field.
    QTest::newRow("eight fields") << QByteArray("ES:3:5:0:0:0:0:100:Y");
    QTest::newRow("eight fields and a trailing colon") << QByteArray("ES:3:5:0:0:0:0:100:Y:");
    QTest::newRow("prefix only") << QByteArray("ES:");
    QTest::newRow("prefix not at the start") << QByteArray(" ES:3:5:0:0:0:0:100:Y:2");
    // An analogue speed line with the same field count is still rejected, because the prefix
    // decides.
    QTest::newRow("analogue speed") << QByteArray("AY:3:5:0:0:0:0:100:Y:2");
}

void TestCommands::engineStatusRejected() {
    QFETCH(QByteArray, line);
    QVERIFY(!ReadEngineStatus(line));
}

void TestCommands::functionBitLayout_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("byteIndex");
    QTest::addColumn<int>("mask");

    // FL and F1..F4 share the first byte in the order of a DCC function group
    // one instruction; the other bytes hold eight functions each, lowest in bit 0.
    QTest::newRow("FL") << 0 << 0 << 0x10;
    QTest::newRow("F1") << 1 << 0 << 0x01;
    QTest::newRow("F2") << 2 << 0 << 0x02;
    QTest::newRow("F3") << 3 << 0 << 0x04;
    QTest::newRow("F4") << 4 << 0 << 0x08;
    QTest::newRow("F5") << 5 << 1 << 0x01;
    QTest::newRow("F6") << 6 << 1 << 0x02;
    QTest::newRow("F7") << 7 << 1 << 0x04;
    QTest::newRow("F8") << 8 << 1 << 0x08;
    QTest::newRow("F9") << 9 << 1 << 0x10;
    QTest::newRow("F10") << 10 << 1 << 0x20;
    QTest::newRow("F11") << 11 << 1 << 0x40;
    QTest::newRow("F12") << 12 << 1 << 0x80;
    QTest::newRow("F13") << 13 << 2 << 0x01;
    QTest::newRow("F14") << 14 << 2 << 0x02;
    QTest::newRow("F15") << 15 << 2 << 0x04;
    QTest::newRow("F16") << 16 << 2 << 0x08;
    QTest::newRow("F17") << 17 << 2 << 0x10;
    QTest::newRow("F18") << 18 << 2 << 0x20;
    QTest::newRow("F19") << 19 << 2 << 0x40;
    QTest::newRow("F20") << 20 << 2 << 0x80;
    QTest::newRow("F21") << 21 << 3 << 0x01;
    QTest::newRow("F22") << 22 << 3 << 0x02;
    QTest::newRow("F23") << 23 << 3 << 0x04;
    QTest::newRow("F24") << 24 << 3 << 0x08;
    QTest::newRow("F25") << 25 << 3 << 0x10;
    QTest::newRow("F26") << 26 << 3 << 0x20;
    QTest::newRow("F27") << 27 << 3 << 0x40;
    QTest::newRow("F28") << 28 << 3 << 0x80;
}

void TestCommands::functionBitLayout() {
    QFETCH(int, function);
    QFETCH(int, byteIndex);
    QFETCH(int, mask);

    // Both position helpers are checked directly before FunctionOn is checked against them.
    QCOMPARE(FunctionByteIndex(function), byteIndex);
    QCOMPARE(FunctionBitMask(function), mask);

    // With only this bit set, this function alone is on; with every other
    // bit set, it alone is off.
    std::array<int, 4> only{0, 0, 0, 0};
    // Only the byte the layout names gets the mask; the other three stay zero.
    only[size_t(byteIndex)] = mask;
    std::array<int, 4> allBut{0xFF, 0xFF, 0xFF, 0xFF};
    // Starting from all ones, only this function's bit is cleared.
    allBut[size_t(byteIndex)] &= ~mask;
    // All 29 functions FL..F28 are tried, so a mask that overlaps another function's bit makes
    // that other function fail, and the message names it.
    for (int f = 0; f <= 28; ++f) {
        QVERIFY2(FunctionOn(only, f) == (f == function), qPrintable(QString("F%1").arg(f)));
        QVERIFY2(FunctionOn(allBut, f) == (f != function), qPrintable(QString("F%1").arg(f)));
    }
}

void TestCommands::engineStatusFunctionBits() {
    // 21 = FL + F3 + F1; 129 = F12 + F5; 0 = F13..F20 off; 255 = F21..F28 on.
    const std::optional<EngineStatus> es = ReadEngineStatus("ES:3:0:21:129:0:255:0:Y:0");
    QVERIFY(es);
    // FunctionOn takes plain ints, while the status holds optionals, so each byte must be present
    // before it is copied.
    std::array<int, 4> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        QVERIFY(es->functionBytes[i]);
        bytes[i] = *es->functionBytes[i];
    }
    // Every function missing from this set must read off, so F2, F4, F6..F11 and F13..F20 are
    // checked as off too.
    const std::set<int> on{0, 1, 3, 5, 12, 21, 22, 23, 24, 25, 26, 27, 28};
    for (int f = 0; f <= 28; ++f)
        QVERIFY2(FunctionOn(bytes, f) == (on.count(f) > 0), qPrintable(QString("F%1").arg(f)));
}

// The letter after A gives the step mode: J means 128 steps and Y means 28, the same letters as
// the step-mode commands. The address and the signed speed follow.
void TestCommands::readAnalogSpeed_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("steps128");
    QTest::addColumn<Num>("address");
    QTest::addColumn<Num>("speed");

    QTest::newRow("28 steps reverse") << QByteArray("AY:3:-12") << false << Num(3) << Num(-12);
    QTest::newRow("128 steps range ends")
        << QByteArray("AJ:10239:126") << true << Num(10239) << Num(126);
    // A third field is ignored.
    QTest::newRow("extra field") << QByteArray("AJ:3:5:7") << true << Num(3) << Num(5);
    // An empty address reads as none, but the line is still accepted.
    QTest::newRow("leading colon") << QByteArray("AY::5") << false << none << Num(5);
    QTest::newRow("bad speed") << QByteArray("AY:3:x") << false << Num(3) << none;
}

void TestCommands::readAnalogSpeed() {
    QFETCH(QByteArray, line);
    QFETCH(bool, steps128);
    QFETCH(Num, address);
    QFETCH(Num, speed);

    QVERIFY(IsAnalogSpeedLine(line));
    const std::optional<AnalogSpeed> a = ReadAnalogSpeed(line);
    QVERIFY(a);
    QCOMPARE(a->steps128, steps128);
    QCOMPARE(show(a->address), show(address));
    QCOMPARE(show(a->speed), show(speed));
}

void TestCommands::analogSpeedRejected_data() {
    QTest::addColumn<QByteArray>("line");

    // The speed field is required, and a trailing colon does not supply it.
    QTest::newRow("one field") << QByteArray("AY:3");
    QTest::newRow("one field and a trailing colon") << QByteArray("AJ:3:");
    QTest::newRow("prefix only") << QByteArray("AY:");
    // Only J and Y are accepted after the A; another letter, or none at all, rejects the line.
    QTest::newRow("other letter") << QByteArray("AX:3:5");
    QTest::newRow("no letter") << QByteArray("A:3:5");
    QTest::newRow("engine status") << QByteArray("ES:3:5");
}

void TestCommands::analogSpeedRejected() {
    QFETCH(QByteArray, line);
    QVERIFY(!ReadAnalogSpeed(line));
}

// The line is split at the first equals sign, and blanks, tabs and a CR around each number are
// dropped. A blank inside a number still spoils it.
void TestCommands::readCvResult_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Num>("cv");
    QTest::addColumn<Num>("value");

    QTest::newRow("plain") << QByteArray("CV29=37") << Num(29) << Num(37);
    // Five characters are the fewest accepted.
    QTest::newRow("five characters") << QByteArray("CV1=5") << Num(1) << Num(5);
    QTest::newRow("range ends") << QByteArray("CV1024=255") << Num(1024) << Num(255);
    QTest::newRow("blanks around numbers") << QByteArray("CV 29 = 37 ") << Num(29) << Num(37);
    QTest::newRow("tabs around numbers") << QByteArray("CV\t8\t=\t151") << Num(8) << Num(151);
    QTest::newRow("CR after the value") << QByteArray("CV7=12\r") << Num(7) << Num(12);
    QTest::newRow("blank inside the value") << QByteArray("CV29=3 7") << Num(29) << none;
    QTest::newRow("no value") << QByteArray("CV12=") << Num(12) << none;
    // A side that does not read gives none for that number only; the line is still accepted.
    QTest::newRow("no number") << QByteArray("CV=17") << none << Num(17);
    QTest::newRow("bad number") << QByteArray("CVx=5") << none << Num(5);
    // Only the first equals sign splits, so the value text "2=3" is not a number.
    QTest::newRow("split at the first equals sign") << QByteArray("CV1=2=3") << Num(1) << none;
}

void TestCommands::readCvResult() {
    QFETCH(QByteArray, line);
    QFETCH(Num, cv);
    QFETCH(Num, value);

    const std::optional<CvResult> r = ReadCvResult(line);
    QVERIFY(r);
    QCOMPARE(show(r->cv), show(cv));
    QCOMPARE(show(r->value), show(value));
}

void TestCommands::cvResultRejected_data() {
    QTest::addColumn<QByteArray>("line");

    // Four characters are too few even when the line has the right shape; the five-character row
    // above is the shortest accepted.
    QTest::newRow("four characters") << QByteArray("CV=5");
    QTest::newRow("four characters, no value") << QByteArray("CV1=");
    QTest::newRow("prefix only") << QByteArray("CV");
    // Without an equals sign the line is rejected, not read with a value of none.
    QTest::newRow("no equals sign") << QByteArray("CV29 37");
    QTest::newRow("lower case prefix") << QByteArray("cv29=37");
    QTest::newRow("prefix not at the start") << QByteArray(" CV29=37");
    // The reply to a finished CV write is a separate kind of line, not a CV result.
    QTest::newRow("write done") << QByteArray("OK");
}

void TestCommands::cvResultRejected() {
    QFETCH(QByteArray, line);
    QVERIFY(!ReadCvResult(line));
}

// A line counts as OK when it starts with the upper-case letters OK; anything after them, a CR
// included, is allowed.
void TestCommands::okLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");

    QTest::newRow("OK") << QByteArray("OK") << true;
    QTest::newRow("OK with CR") << QByteArray("OK\r") << true;
    QTest::newRow("text after OK") << QByteArray("OK 29") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("O alone") << QByteArray("O") << false;
    QTest::newRow("blank first") << QByteArray(" OK") << false;
    QTest::newRow("lower case") << QByteArray("ok") << false;
    QTest::newRow("OK not at the start") << QByteArray("NOK") << false;
}

void TestCommands::okLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QCOMPARE(IsOkLine(line), ok);
}

// A controller error is any line whose first character is '!'.
void TestCommands::controllerErrorLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("error");

    QTest::newRow("bang alone") << QByteArray("!") << true;
    QTest::newRow("bang and text") << QByteArray("!E12 bad command") << true;
    QTest::newRow("bang and CR") << QByteArray("!\r") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("blank first") << QByteArray(" !") << false;
    QTest::newRow("bang not at the start") << QByteArray("OK!") << false;
}

void TestCommands::controllerErrorLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, error);
    QCOMPARE(IsControllerErrorLine(line), error);
}

// Runs the tests without a GUI application, since none of them use widgets. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
