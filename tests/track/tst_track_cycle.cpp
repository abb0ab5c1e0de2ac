// The track window's GUI-free decisions: queue slots, tick writes, tables and
// how replies are read.
#include "link/status_lines.h"
#include "track/track_cycle.h"

#include <QTest>

using Writes = QList<QByteArray>;

// Qt Test cases for TrackCycle's slot queue, engine selection, speed and poll writes, and for the
// free functions that build speed hints and function labels and read track, engine and analog
// status lines. No widget is made, so the cases run under QTEST_APPLESS_MAIN.
class TestTrackCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slotsFillInOrderAndEmptyTogether();
    void selectionEntriesWithPendingStepMode();
    void engineCommandEntry();
    void requestOrPoll_data();
    void requestOrPoll();
    void pollEveryTenthTick();
    void selectIfNone_data();
    void selectIfNone();
    void selectIfNoneKeepsEntriesOnTheirEngine();
    void speedWritesSequence();
    void speedWritesSelectShownEngineFirst();
    void hints();
    void labelTable();
    void trackStatus_data();
    void trackStatus();
    void engineStatus_data();
    void engineStatus();
    void analogStatus_data();
    void analogStatus();
    void functionBits();
};

// There are two slots, A at index 0 and B at index 1. FillSlot returns false once both hold an
// entry and overwrites nothing. TakeSlot hands back an entry and empties its slot; an empty slot
// or an index past B gives an empty optional.
void TestTrackCycle::slotsFillInOrderAndEmptyTogether() {
    TrackCycle c;
    QVERIFY(c.FillSlot("a"));
    QVERIFY(!c.SlotsFull());
    QVERIFY(c.FillSlot("b"));
    QVERIFY(c.SlotsFull());
    // Both slots hold entries, so the third entry is refused and "a" and "b" stay in place.
    QVERIFY(!c.FillSlot("c"));
    QCOMPARE(c.TakeSlot(0).value(), QByteArray("a"));
    // A free slot A is taken before B, even while B is still full.
    QVERIFY(c.FillSlot("c"));
    QCOMPARE(c.CommandSlots[0], QByteArray("c"));
    QCOMPARE(c.TakeSlot(0).value(), QByteArray("c"));
    QCOMPARE(c.TakeSlot(1).value(), QByteArray("b"));
    // Slot B was emptied by the take before it, so a second take finds nothing; index 2 is past
    // the two slots and gives no value rather than failing.
    QVERIFY(!c.TakeSlot(1).has_value());
    QVERIFY(!c.TakeSlot(2).has_value());
}

// SelectionEntries writes "E<n>\n" only when n differs from SelectedEngine, then records n as
// selected. A pending step mode is stored in lower case. It is sent as its upper-case letter
// followed by "Q" and stored upper case afterwards, so it goes out once. For example, 'j' on
// engine 5 gives {"E5\n", "JQ"} and leaves 'J'.
void TestTrackCycle::selectionEntriesWithPendingStepMode() {
    TrackCycle c;
    c.SelectedEngine = 3;
    c.StepModes[5] = 'j';
    QCOMPARE(c.SelectionEntries(5), (Writes{"E5\n", "JQ"}));
    QCOMPARE(c.StepModes[5], 'J');
    QCOMPARE(c.SelectedEngine, quint16(5));
    // Engine 5 is already selected, so nothing is written, even though the step mode was just
    // sent.
    QCOMPARE(c.SelectionEntries(5), Writes{});
    c.StepModes[6] = 'y';
    QCOMPARE(c.SelectionEntries(6), (Writes{"E6\n", "YQ"}));
    c.StepModes[7] = 'J';
    // An upper-case 'J' counts as already sent, so only the selection goes out.
    QCOMPARE(c.SelectionEntries(7), (Writes{"E7\n"}));
}

// EngineCommandEntry joins the selection and the command into one entry, "E7\nF1=1\n", and marks 7
// as selected. Unlike SelectionEntries, it leaves a pending step mode for later. Once engine 7 is
// selected, a command goes out unchanged.
void TestTrackCycle::engineCommandEntry() {
    TrackCycle c;
    c.SelectedEngine = 3;
    c.StepModes[7] = 'j';
    QCOMPARE(c.EngineCommandEntry(7, "F1=1\n"), QByteArray("E7\nF1=1\n"));
    QCOMPARE(c.SelectedEngine, quint16(7));
    QCOMPARE(c.StepModes[7], 'j'); // not sent on this path
    QCOMPARE(c.EngineCommandEntry(7, "Q"), QByteArray("Q"));
}

// Each request tag produces its one-letter command twice as separate writes, for example "!" then
// "!" for the emergency stop.
void TestTrackCycle::requestOrPoll_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("emergency stop") << kEmergencyStopRequest << Writes{"!", "!"};
    QTest::newRow("stop all") << kStopAllRequest << Writes{"H", "H"};
    QTest::newRow("dcc reset") << kDccResetRequest << Writes{"X", "X"};
}

void TestTrackCycle::requestOrPoll() {
    QFETCH(int, tag);
    QFETCH(Writes, writes);
    TrackCycle c;
    // At 9, one more counting tick would reach the tenth and poll. The assertion below shows the
    // request tick does not take that step.
    c.PollTick = 9;
    const TrackCycle::PollStep step = c.RequestOrPoll(tag);
    QVERIFY(step.request);
    QCOMPARE(step.writes, writes);
    QCOMPARE(c.PollTick, 9); // a request tick does not count towards the poll
}

// Tag 5 is no request, so every call counts towards the poll. Starting from a fresh TrackCycle,
// "?TS\n" goes out on ticks 10, 20 and 30 only, and the other ticks write nothing.
void TestTrackCycle::pollEveryTenthTick() {
    TrackCycle c;
    for (int tick = 1; tick <= 30; ++tick) {
        const TrackCycle::PollStep step = c.RequestOrPoll(5);
        QVERIFY(!step.request);
        QCOMPARE(step.writes, tick % 10 == 0 ? Writes{"?TS\n"} : Writes{});
    }
}

// 'X' stands for a step mode not set, so only the selection and "Q" go out. A pending lower-case
// mode goes out as its own upper-case write before "Q" and is stored upper case. An upper-case
// mode is treated as sent and is skipped. Here the letter and "Q" are separate writes, unlike the
// single "JQ" entry from SelectionEntries.
void TestTrackCycle::selectIfNone_data() {
    QTest::addColumn<char>("mode");
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<char>("after");
    QTest::newRow("not set") << 'X' << Writes{"E12\n", "Q"} << 'X';
    QTest::newRow("pending 128") << 'j' << Writes{"E12\n", "J", "Q"} << 'J';
    QTest::newRow("pending 28") << 'y' << Writes{"E12\n", "Y", "Q"} << 'Y';
    QTest::newRow("sent 28") << 'Y' << Writes{"E12\n", "Q"} << 'Y';
}

// Entries queued before the tick's own selection of a newly shown engine (4),
// while engine 9 was selected.
void TestTrackCycle::selectIfNoneKeepsEntriesOnTheirEngine() {
    TrackCycle c;
    c.SelectedEngine = 9;
    c.StatusOwed = true;
    QVERIFY(c.FillSlot("00"));
    // The third argument ties the entry to engine 9, which was selected when it was queued. The
    // entry "00" above is queued with no engine.
    QVERIFY(c.FillSlot("F6=1\n", 0, 9));
    QCOMPARE(c.SelectIfNone(4), (Writes{"E4\n", "Q"}));
    // The entry queued without an engine comes out exactly as queued.
    QCOMPARE(c.TakeSlot(0), std::optional<QByteArray>("00"));
    // SelectIfNone(4) selects engine 4 ahead of the queued entries. The entry tied to engine 9 is
    // therefore given its own "E9\n", so F6 still reaches engine 9.
    QCOMPARE(c.TakeSlot(1), std::optional<QByteArray>("E9\nF6=1\n"));
    // The rewritten entry selects engine 9 again after "E4\n", so SelectedEngine ends at 9 rather
    // than 4.
    QCOMPARE(c.SelectedEngine, quint16(9));

    // Already selected again by an entry before it, or meant for the shown
    // engine: unchanged.
    c.StatusOwed = true;
    // Here the second argument says the entry itself selects engine 9, so the entry after it needs
    // no prefix.
    QVERIFY(c.FillSlot("E9\nS4\n", 9, 9));
    QVERIFY(c.FillSlot("F6=1\n", 0, 9));
    c.SelectIfNone(4);
    QCOMPARE(c.TakeSlot(0), std::optional<QByteArray>("E9\nS4\n"));
    QCOMPARE(c.TakeSlot(1), std::optional<QByteArray>("F6=1\n"));
    c.StatusOwed = true;
    // An entry tied to engine 4, the engine being shown, needs no selection of its own and stays
    // as queued.
    QVERIFY(c.FillSlot("F6=1\n", 0, 4));
    c.SelectIfNone(4);
    QCOMPARE(c.TakeSlot(0), std::optional<QByteArray>("F6=1\n"));
    QCOMPARE(c.SelectedEngine, quint16(4));
}

// After the first call selects engine 12, the second call writes nothing, because SelectIfNone
// only acts when the engine is not already selected.
void TestTrackCycle::selectIfNone() {
    QFETCH(char, mode);
    QFETCH(Writes, writes);
    QFETCH(char, after);
    TrackCycle c;
    c.StepModes[12] = mode;
    QCOMPARE(c.SelectIfNone(12), writes);
    QCOMPARE(c.StepModes[12], after);
    QCOMPARE(c.SelectedEngine, quint16(12));
    QCOMPARE(c.SelectIfNone(12), Writes{});
}

// A change of direction writes the direction letter twice and then "S" with the magnitude: 5 gives
// ">", ">", "S5\n". The same direction writes only the speed. Zero writes "0" twice and sets
// LastDirection to 'x'. The next nonzero speed therefore always sends its direction: -3 gives "<",
// "<", "S3\n", and -126 afterwards gives only "S126\n".
void TestTrackCycle::speedWritesSequence() {
    TrackCycle c;
    c.SelectedEngine = 3;
    QCOMPARE(c.SpeedWrites(3, 5), (Writes{">", ">", "S5\n"}));
    QCOMPARE(c.SpeedWrites(3, 6), (Writes{"S6\n"}));
    QCOMPARE(c.SpeedWrites(3, 0), (Writes{"0", "0"}));
    QCOMPARE(c.LastDirection, 'x');
    QCOMPARE(c.SpeedWrites(3, -3), (Writes{"<", "<", "S3\n"}));
    QCOMPARE(c.LastDirection, '<');
    QCOMPARE(c.SpeedWrites(3, -126), (Writes{"S126\n"}));
}

// Engine 4 is not selected, so its selection and pending step mode ("E4\n", "YQ") come first. The
// direction and speed writes follow, and engine 4 becomes the selected one.
void TestTrackCycle::speedWritesSelectShownEngineFirst() {
    TrackCycle c;
    c.SelectedEngine = 9;
    c.StepModes[4] = 'y';
    QCOMPARE(c.SpeedWrites(4, 2), (Writes{"E4\n", "YQ", ">", ">", "S2\n"}));
    QCOMPARE(c.SelectedEngine, quint16(4));
}

// Both hints show the speed's magnitude. TickSpeedHint shows 126 as "STEPS 128" and 28 as "STEPS
// 28". StepModeSpeedHint picks 128 or 28 from its flag. The INT_MIN case expects "2147483648", a
// magnitude one past the largest int.
void TestTrackCycle::hints() {
    QCOMPARE(TickSpeedHint(-7, 126), QStringLiteral("SPEED 7, STEPS 128"));
    QCOMPARE(TickSpeedHint(5, 28), QStringLiteral("SPEED 5, STEPS 28"));
    QCOMPARE(StepModeSpeedHint(-60, true), QStringLiteral("SPEED 60, 128 STEPS"));
    QCOMPARE(StepModeSpeedHint(3, false), QStringLiteral("SPEED 3, 28 STEPS"));
    QCOMPARE(StepModeSpeedHint(std::numeric_limits<int>::min(), false),
             QStringLiteral("SPEED 2147483648, 28 STEPS"));
}

// Labels default to "FL" for function 0 and "F<n>" otherwise, for addresses up to 10239.
// SetLabelForAll changes the label of every address, and SetLabel then overrides one address. An
// empty label is kept as empty instead of falling back to the default. Addresses 0 and 10240 are
// not stored, so 10240 still reads "F1".
void TestTrackCycle::labelTable() {
    FunctionLabelTable t;
    QCOMPARE(t.Label(1, 0), QStringLiteral("FL"));
    QCOMPARE(t.Label(10239, 28), QStringLiteral("F28"));
    t.SetLabelForAll(5, QStringLiteral("Horn"));
    t.SetLabel(12, 5, QStringLiteral("Bell"));
    QCOMPARE(t.Label(12, 5), QStringLiteral("Bell"));
    QCOMPARE(t.Label(11, 5), QStringLiteral("Horn"));
    QCOMPARE(t.Label(10239, 5), QStringLiteral("Horn"));
    t.SetLabel(3, 1, QString());
    QCOMPARE(t.Label(3, 1), QString());
    t.SetLabel(0, 1, QStringLiteral("x"));
    t.SetLabel(10240, 1, QStringLiteral("x"));
    QCOMPARE(t.Label(10240, 1), QStringLiteral("F1"));
}

// A line is "TS:", one character for output A, one for output B, one more character, and then the
// current. The current field is read from the seventh character onward, and the sixth character is
// not checked, as "TS:xyz7" shows. 'A' and 'B' mean on and '*' means overload with that output
// off. Digits become milliamperes without leading zeros ("0150" gives "150mA"). Text not starting
// with a digit is shown as it is. A digit followed by anything else, a carriage return included,
// gives "TS ERROR".
void TestTrackCycle::trackStatus_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("aOn");
    QTest::addColumn<bool>("bOn");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("text");
    QTest::newRow("six characters")
        << QByteArray("TS:AB:") << false << false << false << false << QString() << false;
    QTest::newRow("both on") << QByteArray("TS:AB:0150") << true << true << true << false << "150mA"
                             << false;
    QTest::newRow("overload A") << QByteArray("TS:*B 20") << true << false << true << true << "20mA"
                                << false;
    QTest::newRow("overload B") << QByteArray("TS:A*:20") << true << true << false << true << "20mA"
                                << false;
    QTest::newRow("text") << QByteArray("TS:--:NO-INA219") << true << false << false << false
                          << "NO-INA219" << true;
    QTest::newRow("digit then letters")
        << QByteArray("TS:AB:12ab") << true << true << true << false << "TS ERROR" << false;
    QTest::newRow("carriage return")
        << QByteArray("TS:AB:12\r") << true << true << true << false << "TS ERROR" << false;
    QTest::newRow("seven characters")
        << QByteArray("TS:xyz7") << true << false << false << false << "7mA" << false;
    // Milliamperes stay milliamperes at any size, without group separators.
    const QList<QByteArray> currents{"900",  "0950",  "999",   "1000",      "9000",
                                     "9999", "12800", "65536", "2147483647"};
    // The expected text is built from the number itself, so "0950" expects "950mA" and
    // "2147483647" expects "2147483647mA", with no leading zeros and no separators.
    for (const QByteArray& current : currents) {
        const QString shown = QString::number(current.toLongLong()) + QStringLiteral("mA");
        QTest::addRow("%s mA", current.constData())
            << QByteArray("TS:AB " + current) << true << true << true << false << shown << false;
    }
}

void TestTrackCycle::trackStatus() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    const std::optional<TrackStatusReading> r = ReadTrackStatusLine(line);
    QCOMPARE(r.has_value(), valid);
    if (!valid)
        return;
    QTEST(r->aOn, "aOn");
    QTEST(r->bOn, "bOn");
    QTEST(r->overload, "overload");
    QTEST(r->current, "current");
    QTEST(r->currentIsText, "text");
}

// "ES:" is followed by nine colon-separated fields: address, speed, four function bytes, volume,
// step letter and pot. Fewer than nine fields, or an address outside 1..10239, rejects the whole
// line. A speed, byte or volume that does not parse, or a byte outside 0..255, is left empty while
// the rest is still read. A pot that does not parse, or 256, reads as 0.
void TestTrackCycle::engineStatus_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("speed");        // 9999: not converted
    QTest::addColumn<QList<int>>("bytes"); // -1: skipped
    QTest::addColumn<int>("volume");       // -1: skipped
    QTest::addColumn<int>("pot");
    QTest::newRow("eight fields") << QByteArray("ES:3:0:0:0:0:0:0:Y") << false << 0 << QList<int>{}
                                  << 0 << 0;
    QTest::newRow("address 0") << QByteArray("ES:0:0:0:0:0:0:0:Y:0") << false << 0 << QList<int>{}
                               << 0 << 0;
    QTest::newRow("address 10240")
        << QByteArray("ES:10240:0:0:0:0:0:0:Y:0") << false << 0 << QList<int>{} << 0 << 0;
    QTest::newRow("full") << QByteArray("ES:12:-5:17:1:128:255:40:J:3") << true << -5
                          << QList<int>{17, 1, 128, 255} << 40 << 3;
    QTest::newRow("bad fields") << QByteArray("ES:12:x:17:300:-1:7:vol:J:pot") << true << 9999
                                << QList<int>{17, -1, -1, 7} << -1 << 0;
    QTest::newRow("pot out of range")
        << QByteArray("ES:1:0:0:0:0:0:0:Y:256") << true << 0 << QList<int>{0, 0, 0, 0} << 0 << 0;
}

void TestTrackCycle::engineStatus() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    const std::optional<EngineStatusReading> r = ReadEngineStatusLine(line);
    QCOMPARE(r.has_value(), valid);
    if (!valid)
        return;
    QFETCH(int, speed);
    QFETCH(QList<int>, bytes);
    QFETCH(int, volume);
    // 9999 is what an unconverted speed turns into here, so it must never appear as a real speed
    // in the rows.
    QCOMPARE(r->speed.value_or(9999), speed);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(r->functionBytes[size_t(i)] ? int(*r->functionBytes[size_t(i)]) : -1, bytes[i]);
    QCOMPARE(r->volume ? int(*r->volume) : -1, volume);
    QTEST(int(r->pot), "pot");
    // The split fields are kept on the reading, nine of them for every valid row.
    QCOMPARE(r->fields.size(), 9);
}

// "A" is followed by the step letter, the address and a signed speed. Both numbers must parse, and
// both fields must be present, or the line is rejected.
void TestTrackCycle::analogStatus_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("speed");
    QTest::newRow("28 steps") << QByteArray("AY:7:-12") << true << 'Y' << 7 << -12;
    QTest::newRow("128 steps") << QByteArray("AJ:40:100") << true << 'J' << 40 << 100;
    QTest::newRow("one field") << QByteArray("AY:7") << false << 'Y' << 0 << 0;
    QTest::newRow("bad speed") << QByteArray("AY:7:fast") << false << 'Y' << 0 << 0;
    QTest::newRow("bad address") << QByteArray("AJ:x:5") << false << 'J' << 0 << 0;
}

void TestTrackCycle::analogStatus() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    const std::optional<AnalogStatusReading> r = ReadAnalogStatusLine(line);
    QCOMPARE(r.has_value(), valid);
    if (!valid)
        return;
    QTEST(r->letter, "letter");
    QTEST(r->address, "address");
    QTEST(r->speed, "speed");
}

// Each case pairs a function byte with a function number. FL is bit 0x10, F4 is 0x08, F5 is 0x01
// and F12 is 0x80 of their bytes. F13 starts again at 0x01 and F28 is 0x80. 0x0F leaves FL clear,
// and 0x7F leaves F28 clear.
void TestTrackCycle::functionBits() {
    QVERIFY(FunctionBitSet(0x10, 0));
    QVERIFY(!FunctionBitSet(0x0F, 0));
    QVERIFY(FunctionBitSet(0x08, 4));
    QVERIFY(FunctionBitSet(0x01, 5));
    QVERIFY(FunctionBitSet(0x80, 12));
    QVERIFY(FunctionBitSet(0x01, 13));
    QVERIFY(FunctionBitSet(0x80, 28));
    QVERIFY(!FunctionBitSet(0x7F, 28));
}

// No QApplication is created, which is enough because nothing here makes a widget.
QTEST_APPLESS_MAIN(TestTrackCycle)
#include "tst_track_cycle.moc"
