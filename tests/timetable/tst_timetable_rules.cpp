// The timetable's text rules: event times in the user's format, name lookups,
// action texts and the dialog presets they give, and the commands of every
// kind of event, with the values a hand-edited file may hold.
#include "common/ini_file.h"
#include "timetable/timetable_format.h"
#include "timetable/timetable_rules.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QtTest>

using Entries = QList<QByteArray>;

// QtTest runs each private slot as one test, feeding the rows of a slot ending in _data to the
// slot of the same name without that suffix; cleanup runs after each test function.
class TestTimetableRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Resets the default locale after each test, because FormatEventTime and ReadEventTime follow
    // the default locale and a locale set by one test would otherwise change the texts expected by
    // the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void times_data();
    void times();
    void timesInTheLocalesOwnDigits();
    void nameLookup();
    void nameLookupAroundBlanks_data();
    void nameLookupAroundBlanks();
    void actionTexts();
    void presets_data();
    void presets();
    void eventEntries_data();
    void eventEntries();
    void engineSelectionAndDirection();
    void unknownEngineKeepsRunState();
    void namesInFile();
    void engineLimitOnLoad_data();
    void engineLimitOnLoad();
    void countsFromFile();
};

// Each row pairs a locale and a number of seconds with the exact text expected: two decimals, the
// locale's decimal separator and no group separator, so 1234.5 in en_US gives "1234.50", not a
// grouped form.
void TestTimetableRules::times_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("C 9999") << "C" << 9999.0 << "9999.00";
    QTest::newRow("C half") << "C" << 0.5 << "0.50";
    // The double nearest to 1.005 lies just below it, so rounding to two decimals gives "1.00",
    // not "1.01".
    QTest::newRow("C rounds") << "C" << 1.005 << "1.00";
    QTest::newRow("de 9999") << "de_DE" << 9999.0 << "9999,00";
    QTest::newRow("de half") << "de_DE" << 0.5 << "0,50";
    QTest::newRow("en_US no group") << "en_US" << 1234.5 << "1234.50";
    // Digits 0-9 with the locale's separator, in the grid and in the file.
    QTest::newRow("ar 9999") << "ar_EG" << 9999.0 << QStringLiteral("9999\u066B00");
    QTest::newRow("ar half") << "ar_EG" << 0.5 << QStringLiteral("0\u066B50");
    QTest::newRow("fr no group") << "fr_FR" << 1234.5 << "1234,50";
}

// Checks the round trip: the text made from the seconds must read back, and formatting what was
// read must give the same text again.
void TestTimetableRules::times() {
    QFETCH(QString, locale);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(FormatEventTime(seconds), text);
    const std::optional<double> back = ReadEventTime(text);
    QVERIFY(back);
    QCOMPARE(FormatEventTime(*back), text);
    // The other decimal separator and group separators do not read.
    const QString point = QLocale().decimalPoint();
    const QString otherPoint = point == u"," ? QStringLiteral(".") : QStringLiteral(",");
    QVERIFY(!ReadEventTime(QString(text).replace(point, otherPoint)));
    QVERIFY(!ReadEventTime(QString()));
    QVERIFY(!ReadEventTime(QStringLiteral("abc")));
    // A number the locale could write with a group separator, such as "1", group separator, "234",
    // decimal point, "00", is refused: only ungrouped text reads.
    QVERIFY(!ReadEventTime("1" + QLocale().groupSeparator() + "234" + point + "00"));
    // FormatElapsed writes one decimal and pads with two blanks, so 12.5 gives "12.5  " with the
    // locale's decimal point.
    QCOMPARE(FormatElapsed(12.5), "12" + point + "5  ");
}

// A table saved in Arabic by an older build, in the locale's own digits,
// still reads there.
void TestTimetableRules::timesInTheLocalesOwnDigits() {
    // Reading goes by the default locale set here; the two texts must give exactly 0.5 and 12.0 as
    // doubles.
    QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
    QCOMPARE(ReadEventTime(QStringLiteral("\u0660\u066B\u0665\u0660")), 0.5);
    QCOMPARE(ReadEventTime(QStringLiteral("\u0661\u0662\u066B\u0660\u0660")), 12.0);
}

// GrowTo fills the list with default names, each the 1-based address as text, so index 126 holds
// "127"; AddressOf returns that 1-based address, or 0 when no name matches.
void TestTimetableRules::nameLookup() {
    NameList names;
    QVERIFY(names.isEmpty());
    // On an empty list IndexOf reports -1, while AddressOf reports 0 for no match.
    QCOMPARE(names.IndexOf(QStringLiteral("1")), -1);
    names.GrowTo(127);
    QCOMPARE(names.size(), 127);
    QCOMPARE(names.Name(126), QStringLiteral("127"));
    QCOMPARE(names.AddressOf(QStringLiteral("5")), 5);
    // "128" is past the 127 entries, so it matches nothing and gives 0.
    QCOMPARE(names.AddressOf(QStringLiteral("128")), 0);

    // Index 9 is address 10 and index 2 is address 3; the two names differ only in case, so a
    // folded lookup matches both and must pick address 3.
    names.Rename(9, QStringLiteral("Big Boy"));
    names.Rename(2, QStringLiteral("big boy"));
    QCOMPARE(names.AddressOf(QStringLiteral("BIG BOY")), 3); // lowest address wins
    QCOMPARE(names.AddressOf(QStringLiteral("10")), 0);      // renamed away
    // Only a-z and A-Z fold: other letters compare exactly.
    names.Rename(20, QString::fromUtf8("Ölzug"));
    // "Ölzug" sits at address 21; the query differs from it only in the ASCII letters, which fold,
    // so it matches, while "ölzug" differs in Ö itself and gives 0.
    QCOMPARE(names.AddressOf(QString::fromUtf8("ÖLZUG")), 21);
    QCOMPARE(names.AddressOf(QString::fromUtf8("ölzug")), 0);
    // After address 3 is renamed to the empty string, an empty query finds 3, and "Big Boy" is
    // left only at address 10.
    names.Rename(2, QString());
    QCOMPARE(names.AddressOf(QString()), 3);
    QCOMPARE(names.AddressOf(QStringLiteral("Big Boy")), 10);
    // The blanks around either name are set aside: "5 " is address 5's name.
    names.Rename(8, QStringLiteral("5 "));
    QCOMPARE(names.AddressOf(QStringLiteral("5 ")), 5);
    QCOMPARE(names.AddressOf(QStringLiteral(" 5")), 5);
    QCOMPARE(names.AddressOf(QStringLiteral(" big boy ")), 10);
    // Only the blanks at the ends are set aside: a doubled inner blank makes a different name.
    QCOMPARE(names.AddressOf(QStringLiteral("Big  Boy")), 0);
    // A lone blank trims to the empty string, which is address 3's name since the rename above.
    QCOMPARE(names.AddressOf(QStringLiteral(" ")), 3);
    // Growing keeps the names and never shrinks.
    names.GrowTo(10);
    names.GrowTo(200);
    QCOMPARE(names.size(), 200);
    QCOMPARE(names.Name(9), QStringLiteral("Big Boy"));
    QCOMPARE(names.Name(199), QStringLiteral("200"));
    // An index past the end still gets a default name, index 500 giving "501", without growing the
    // list.
    QCOMPARE(names.NameOrDefault(500), QStringLiteral("501"));
}

void TestTimetableRules::nameLookupAroundBlanks_data() {
    // The names given to addresses 3 and 9 (at3 null: the default name), the
    // event's name and the address found.
    QTest::addColumn<QString>("at3");
    QTest::addColumn<QString>("at9");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("address");
    // A null at3 becomes a null QString, so the test can tell "keep address 3's default name"
    // apart from a rename to an empty string.
    const auto row = [](const char* tag, const char* at3, const char* at9, const char* event,
                        int address) {
        QTest::newRow(tag) << (at3 ? QString::fromUtf8(at3) : QString()) << QString::fromUtf8(at9)
                           << QString::fromUtf8(event) << address;
    };
    row("entry hand-written, event plain", nullptr, " Yard", "Yard", 9);
    row("blank after the entry", nullptr, "Yard ", "Yard", 9);
    row("blanks on both, not alike", nullptr, " Yard", "Yard ", 9);
    row("letters fold as well", nullptr, " yard ", "YARD", 9);
    row("number with blanks", nullptr, " 4472", "4472", 9);
    // Both addresses 5 and 9 match "5 " after trimming, so the lower one, 5, is found.
    row("same blanks, lower default", nullptr, "5 ", "5 ", 5);
    row("default name as written", nullptr, "5 ", "5", 5);
    row("lowest without blanks", nullptr, "5 ", " 5", 5);
    // Address 9 is named " 7"; trimmed it equals address 7's default name, and 7 is lower than 9.
    row("hand-written point 9 named 7", nullptr, " 7", " 7", 7);
    row("lower entry with blanks", " Yard", "Yard", "Yard", 3);
    // Addresses 3 and 9 both trim to "Yard", as does the event's " Yard  ", so the lowest match,
    // 3, is given.
    row("lowest of the matches", " Yard", "Yard ", " Yard  ", 3);
    row("inner blanks count", nullptr, " Big Boy", "Big  Boy", 0);
    row("another name", nullptr, " Yard", "Yards", 0);
}

void TestTimetableRules::nameLookupAroundBlanks() {
    QFETCH(QString, at3);
    QFETCH(QString, at9);
    QFETCH(QString, event);
    QFETCH(int, address);
    NameList names;
    names.GrowTo(20);
    // Lookups after the renames below must reflect them, even though a lookup has already run on
    // the default names.
    QCOMPARE(names.AddressOf(QStringLiteral("9")), 9); // an index built before the renames
    // When at3 is null, address 3 keeps its default name "3".
    if (!at3.isNull())
        names.Rename(2, at3);
    names.Rename(8, at9);
    QCOMPARE(names.AddressOf(event), address);
}

// The list holds 7 plain commands, then FL On and FL Off at 7 and 8, then an On and Off pair for
// each of F1 to F28: 9 + 2 × 28 = 65, and F28 Off lands at 9 + 2 × 27 + 1 = 64.
void TestTimetableRules::actionTexts() {
    const QStringList& items = EngineCommandItems();
    QCOMPARE(items.size(), 65);
    QCOMPARE(items.first(), QStringLiteral("Stop All"));
    QCOMPARE(items[8], QStringLiteral("FL Off"));
    QCOMPARE(items[9], QStringLiteral("F1 On"));
    QCOMPARE(items.last(), QStringLiteral("F28 Off"));
    // The second argument is a speed and shows only with command 4, so EngineActionText(1, 5)
    // gives plain "STOP"; the texts come out in upper case.
    QCOMPARE(EngineActionText(0, 0), QStringLiteral("STOP ALL"));
    QCOMPARE(EngineActionText(1, 5), QStringLiteral("STOP"));
    QCOMPARE(EngineActionText(2, 5), QStringLiteral("SPEED-"));
    QCOMPARE(EngineActionText(3, 5), QStringLiteral("SPEED+"));
    QCOMPARE(EngineActionText(4, -12), QStringLiteral("SPEED -12"));
    QCOMPARE(EngineActionText(4, 0), QStringLiteral("SPEED 0"));
    QCOMPARE(EngineActionText(7, 0), QStringLiteral("FL ON"));
    QCOMPARE(EngineActionText(64, 0), QStringLiteral("F28 OFF"));
}

void TestTimetableRules::presets_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("speed"); // 999: no speed preset
    QTest::newRow("slow down") << "SPEED-" << 2 << 999;
    QTest::newRow("speed up") << "SPEED+" << 3 << 999;
    QTest::newRow("set speed") << "SPEED -12" << 4 << -12;
    QTest::newRow("set speed 0") << "SPEED 0" << 4 << 0;
    QTest::newRow("speed not a number") << "SPEED x" << 4 << 999;
    // Speed 127 is out of range here, as it is for the commands in eventEntries, so no speed is
    // preset.
    QTest::newRow("speed too large") << "SPEED 127" << 4 << 999;
    QTest::newRow("stop all") << "STOP ALL" << 0 << 999;
    QTest::newRow("stop") << "STOP" << 1 << 999;
    QTest::newRow("FL off") << "FL OFF" << 8 << 999;
    QTest::newRow("F28 off") << "F28 OFF" << 64 << 999;
    // A text that matches no command, including one in lower case, falls back to command 4 with no
    // speed: matching is case-sensitive.
    QTest::newRow("unknown") << "WHISTLE" << 4 << 999;
    QTest::newRow("lower case") << "stop" << 4 << 999;
}

void TestTimetableRules::presets() {
    QFETCH(QString, action);
    QFETCH(int, command);
    QFETCH(int, speed);
    // speed is optional, and value_or lets one int column hold both a preset speed and its
    // absence.
    const EnginePreset preset = PresetForAction(action);
    QCOMPARE(preset.commandIndex, command);
    QCOMPARE(preset.speed.value_or(999), speed);
}

// Each row gives, from a fresh run state, the exact list of writes for one event; the first engine
// command therefore selects the engine with "E" and its address.
void TestTimetableRules::eventEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("action");
    QTest::addColumn<Entries>("entries");
    // An all-stop event sends "!" twice, whatever its address and action.
    QTest::newRow("all-stop") << "ALL-STOP" << 0 << "ALL-STOP" << Entries{"!", "!"};
    QTest::newRow("point") << "POINTS" << 5 << "3" << Entries{"AC5=3\n"};
    // A point whose name is not known has address 0 and still sends its command, as "AC0=3\n".
    QTest::newRow("point, unknown name") << "POINTS" << 0 << "3" << Entries{"AC0=3\n"};
    // Point values are read as whole numbers from 0 to 7; 8, -1 and text give no writes at all.
    QTest::newRow("point value 8") << "POINTS" << 5 << "8" << Entries{};
    QTest::newRow("point value -1") << "POINTS" << 5 << "-1" << Entries{};
    QTest::newRow("point value text") << "POINTS" << 5 << "x" << Entries{};
    QTest::newRow("repeat") << "TIMETABLE" << 0 << "REPEAT" << Entries{};
    QTest::newRow("blank row") << "" << 0 << "" << Entries{};
    // The speed goes out as its magnitude, with the sign turned into a direction sent before it:
    // -4 gives "<<" and then "S4\n", while 0 counts as forward.
    QTest::newRow("speed fwd") << "ENGINE" << 3 << "SPEED 12" << Entries{"E3\n", ">>", "S12\n"};
    QTest::newRow("speed rev") << "ENGINE" << 3 << "SPEED -4" << Entries{"E3\n", "<<", "S4\n"};
    QTest::newRow("speed 0 is forward")
        << "ENGINE" << 3 << "SPEED 0" << Entries{"E3\n", ">>", "S0\n"};
    QTest::newRow("speed 126") << "ENGINE" << 3 << "SPEED 126" << Entries{"E3\n", ">>", "S126\n"};
    // A speed beyond 126 either way gives no writes, not even the engine selection.
    QTest::newRow("speed 127") << "ENGINE" << 3 << "SPEED 127" << Entries{};
    QTest::newRow("speed -127") << "ENGINE" << 3 << "SPEED -127" << Entries{};
    QTest::newRow("speed text") << "ENGINE" << 3 << "SPEED 1x" << Entries{};
    QTest::newRow("speed empty") << "ENGINE" << 3 << "SPEED " << Entries{};
    // FL is function 0, so "FL ON" becomes "F0=1\n"; F29 and a non-numeric function such as "F5X"
    // send nothing.
    QTest::newRow("FL on") << "ENGINE" << 3 << "FL ON" << Entries{"E3\n", "F0=1\n"};
    QTest::newRow("F28 off") << "ENGINE" << 3 << "F28 OFF" << Entries{"E3\n", "F28=0\n"};
    QTest::newRow("F29") << "ENGINE" << 3 << "F29 ON" << Entries{};
    QTest::newRow("F5x") << "ENGINE" << 3 << "F5X ON" << Entries{};
    // A valid function number without ON or OFF after it still selects the engine but sends no
    // function command.
    QTest::newRow("F5 other state") << "ENGINE" << 3 << "F5 MAYBE" << Entries{"E3\n"};
    QTest::newRow("F5 no blank") << "ENGINE" << 3 << "F5" << Entries{"E3\n"};
    QTest::newRow("stop") << "ENGINE" << 3 << "STOP" << Entries{"E3\n", "00"};
    QTest::newRow("slower") << "ENGINE" << 3 << "SPEED-" << Entries{"E3\n", "-"};
    QTest::newRow("faster") << "ENGINE" << 3 << "SPEED+" << Entries{"E3\n", "+"};
    QTest::newRow("reverse") << "ENGINE" << 3 << "REVERSE" << Entries{"E3\n", "<<"};
    QTest::newRow("forward") << "ENGINE" << 3 << "FORWARD" << Entries{"E3\n", ">>"};
    QTest::newRow("other text") << "ENGINE" << 3 << "WHISTLE" << Entries{"E3\n"};
    // Actions of fewer than two characters give no writes, not even the engine selection.
    QTest::newRow("one character") << "ENGINE" << 3 << "F" << Entries{};
    QTest::newRow("empty action") << "ENGINE" << 3 << "" << Entries{};
    // With engine address 0, only "STOP ALL" sends anything ("H" twice); any other action gives no
    // writes.
    QTest::newRow("stop all") << "ENGINE" << 0 << "STOP ALL" << Entries{"H", "H"};
    QTest::newRow("unknown engine") << "ENGINE" << 0 << "SPEED 5" << Entries{};
    // The address is written in full, so 10239 gives "E10239\n".
    QTest::newRow("address 10239") << "ENGINE" << 10239 << "STOP" << Entries{"E10239\n", "00"};
}

void TestTimetableRules::eventEntries() {
    QFETCH(QString, kind);
    QFETCH(int, address);
    QFETCH(QString, action);
    QFETCH(Entries, entries);
    // A new RunState for each row means no engine or direction is known, so the selection and the
    // direction are sent in full.
    RunState state;
    QCOMPARE(EventEntries(kind, address, action, state), entries);
}

// One RunState is shared across the calls, so "E" is sent only when the engine changes and a
// direction only when it differs from the last one sent.
void TestTimetableRules::engineSelectionAndDirection() {
    RunState s;
    const auto fire = [&s](int address, const char* action) {
        return EventEntries(QStringLiteral("ENGINE"), address, QLatin1String(action), s);
    };
    QCOMPARE(fire(3, "SPEED 12"), (Entries{"E3\n", ">>", "S12\n"}));
    QCOMPARE(fire(3, "SPEED 20"), (Entries{"S20\n"}));
    QCOMPARE(fire(3, "SPEED -4"), (Entries{"<<", "S4\n"}));
    QCOMPARE(s.lastDirection, '<');
    QCOMPARE(fire(3, "SPEED -6"), (Entries{"S6\n"}));
    // Selecting engine 7 records it and clears the direction to ' ', so going back to engine 3
    // sends both "E3\n" and "<<" again.
    QCOMPARE(fire(7, "FL ON"), (Entries{"E7\n", "F0=1\n"}));
    QCOMPARE(s.lastEngine, QStringLiteral("7"));
    QCOMPARE(s.lastDirection, ' ');
    QCOMPARE(fire(3, "SPEED -6"), (Entries{"E3\n", "<<", "S6\n"}));
    // "FORWARD" after a reverse speed sends ">>" alone, and the forward speed that follows needs
    // no direction.
    QCOMPARE(fire(3, "FORWARD"), (Entries{">>"}));
    QCOMPARE(fire(3, "SPEED 1"), (Entries{"S1\n"}));
    // Stop all selects no engine and leaves what the run knows.
    QCOMPARE(fire(0, "STOP ALL"), (Entries{"H", "H"}));
    QCOMPARE(s.lastEngine, QStringLiteral("3"));
    // STOP ALL left engine 3 and its forward direction recorded, so only the speed is sent.
    QCOMPARE(fire(3, "SPEED 2"), (Entries{"S2\n"}));
    // FunctionEntries gives just the function command, with no engine selection, and nothing for a
    // text that is not a function.
    QCOMPARE(FunctionEntries(QStringLiteral("F5 ON")), (Entries{"F5=1\n"}));
    QCOMPARE(FunctionEntries(QStringLiteral("STOP")), (Entries{}));
}

// An event that sends nothing, for an unknown engine or for F99, must also leave the recorded
// engine and direction as they were.
void TestTimetableRules::unknownEngineKeepsRunState() {
    RunState s{QStringLiteral("3"), '>'};
    QCOMPARE(EventEntries(QStringLiteral("ENGINE"), 0, QStringLiteral("SPEED 20"), s), Entries{});
    QCOMPARE(s.lastEngine, QStringLiteral("3"));
    QCOMPARE(s.lastDirection, '>');
    QCOMPARE(EventEntries(QStringLiteral("ENGINE"), 3, QStringLiteral("F99 ON"), s), Entries{});
    QCOMPARE(s.lastDirection, '>');
}

// Names still at their defaults are not written: a points list of 512 defaults writes no [Points]
// section, while [Engines] always carries Max_Engine_Address with the limit passed in; lines end
// in CRLF, with a blank line between sections.
void TestTimetableRules::namesInFile() {
    NameList points;
    points.GrowTo(512);
    NameList engines;
    IniFile ini;
    // An empty engine list counts as default names; so do missing entries.
    WritePointNames(ini, points);
    WriteEngineNames(ini, engines, 127);
    QCOMPARE(ini.ToText(), QByteArray("[Engines]\r\nMax_Engine_Address=127\r\n"));

    engines.GrowTo(127);
    engines.Rename(2, QStringLiteral("Shunter, blue"));
    points.Rename(4, QStringLiteral("Main Jct"));
    IniFile named;
    WritePointNames(named, points);
    WriteEngineNames(named, engines, 10239);
    QCOMPARE(named.ToText(), QByteArray("[Points]\r\nAddress_5=Main Jct\r\n\r\n[Engines]\r\n"
                                        "Max_Engine_Address=10239\r\nAddress_3=Shunter, blue\r\n"));

    // Reading grows the list to the file's size and sets every entry it walks.
    NameList back;
    // The stale name at index 0 must be replaced by the default "1", since the file has no entry
    // for address 1.
    back.GrowTo(5);
    back.Rename(0, QStringLiteral("stale"));
    ReadEngineNames(named, back);
    QCOMPARE(back.size(), 10239);
    QCOMPARE(back.Name(0), QStringLiteral("1"));
    QCOMPARE(back.Name(2), QStringLiteral("Shunter, blue"));
    QCOMPARE(back.Name(10238), QStringLiteral("10239"));
    NameList pointsBack;
    pointsBack.GrowTo(512);
    // The file has no entry for address 8, so reading sets index 7 back to its default "8" instead
    // of keeping "old".
    pointsBack.Rename(7, QStringLiteral("old"));
    ReadPointNames(named, pointsBack);
    QCOMPARE(pointsBack.Name(7), QStringLiteral("8"));
    QCOMPARE(pointsBack.Name(4), QStringLiteral("Main Jct"));
}

// EngineAboveMaximum refuses an engine event whose name leads to an address above the limit of
// 127: "4472" names engine 3 and passes, the name of engine 5000 is refused, and "ALL" or an
// unknown name passes.
void TestTimetableRules::engineLimitOnLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("renamed");   // address given the name, 0: none
    QTest::addColumn<QString>("event"); // the event's name, null: the name
    QTest::addColumn<bool>("refused");
    const QString same;
    QTest::newRow("number naming engine 3") << "4472" << 3 << same << false;
    QTest::newRow("name of engine 5000") << "Big Boy" << 5000 << same << true;
    QTest::newRow("128 with 127 entries") << "128" << 0 << same << true;
    QTest::newRow("127") << "127" << 0 << same << false;
    // Blanks around a number are set aside, so " 128 " counts as 128 and is refused.
    QTest::newRow("128 written as key = value") << " 128 " << 0 << same << true;
    QTest::newRow("127 written as key = value") << " 127" << 0 << same << false;
    QTest::newRow("ALL") << "ALL" << 0 << same << false;
    QTest::newRow("unknown name") << "Ghost" << 0 << same << false;
    QTest::newRow("number with blanks naming engine 5") << " 4472" << 5 << "4472" << false;
    QTest::newRow("name with blanks of engine 5000") << "Big Boy " << 5000 << "Big Boy" << true;
    // Written by hand as "Address_128 = 3" and "Address = 3": engine 3's own name.
    QTest::newRow("engine 128 named 3, both with blanks") << " 3" << 128 << " 3" << false;
}

void TestTimetableRules::engineLimitOnLoad() {
    QFETCH(QString, name);
    QFETCH(int, renamed);
    QFETCH(QString, event);
    QFETCH(bool, refused);
    NameList engines;
    // Renaming address 5000 or 128 needs the list grown past 127 entries, or Rename would be given
    // an index beyond its end.
    engines.GrowTo(renamed > 127 ? 10239 : 127);
    if (renamed > 0)
        engines.Rename(renamed - 1, name);
    // A null event column means the event carries the same name that was given to the engine.
    const TimetableEvent e{QStringLiteral("1.00"), QStringLiteral("ENGINE"),
                           event.isNull() ? name : event, QStringLiteral("STOP"), QString()};
    QCOMPARE(EngineAboveMaximum(e, engines, 127), refused);
    // The same event with a POINTS decoder is never refused: the limit applies to engines only.
    TimetableEvent point = e;
    point.decoder = QStringLiteral("POINTS");
    QVERIFY(!EngineAboveMaximum(point, engines, 127));
}

// A Max_Engine_Address above 10239 is read as 10239, and an Events value that is not a number
// gives 0 events.
void TestTimetableRules::countsFromFile() {
    IniFile ini;
    ini.LoadFromText("[Engines]\nMax_Engine_Address=99999\n[TimeTable]\nEvents=x\n");
    QCOMPARE(ReadMaxEngineAddress(ini), 10239);
    QCOMPARE(ReadEventCount(ini), 0);
    // The second load replaces the first text: with no [Engines] section, the limit falls back to
    // 127.
    ini.LoadFromText("[TimeTable]\nEvents=3\n[Event_2]\nTime=1.00\nDecoder=POINTS\n");
    QCOMPARE(ReadMaxEngineAddress(ini), 127);
    QCOMPARE(ReadEventCount(ini), 3);
    QCOMPARE(ReadEvent(ini, 2).decoder, QStringLiteral("POINTS"));
    // Event 3 has no section in the text, so its time reads as an empty string.
    QCOMPARE(ReadEvent(ini, 3).time, QString());
}

QTEST_GUILESS_MAIN(TestTimetableRules)
#include "tst_timetable_rules.moc"
