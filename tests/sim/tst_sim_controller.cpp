/*
 * Drives SimController directly, with no process or socket: it feeds byte chunks to feed and
 * compares the joined replies. A table-driven test covers framing, version tags, engine state,
 * track status, settings, service-mode CVs, error replies and injected faults. MakeController
 * turns a comma list of option names into a configured controller. Separate tests cover dropping a
 * partial command, the command trace under an injected clock, and delayed output from a slow
 * decoder or periodic potentiometer reports. That delayed output only comes out through nextDueUs
 * and takeDue as the fake clock moves forward.
 */
#include "sim_controller.h"

#include <QtTest>

namespace {

// Options by name, so that a table row says which controller it talks to.
// "overload-A"/"overload-B" trip the output after construction.
SimController MakeController(const QString& names) {
    SimOptions o;
    // SkipEmptyParts lets an empty string give a controller with default options.
    const QStringList list = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The first pass sets options before construction; any unknown name that does not start with
    // overload- stops the run with qFatal, so a misspelt row cannot pass silently on defaults.
    for (const QString& n : list) {
        if (n == QLatin1String("adc3"))
            o.adcSet = '3';
        else if (n == QLatin1String("op1"))
            o.oneOutput = true;
        else if (n == QLatin1String("no-pi06"))
            o.pi06 = false;
        else if (n == QLatin1String("no-ina219"))
            o.ina219 = false;
        else if (n == QLatin1String("locked"))
            o.optionsLocked = true;
        else if (n == QLatin1String("garbage3"))
            o.garbageEvery = 3;
        else if (n == QLatin1String("silent"))
            o.silent = true;
        else if (n == QLatin1String("decoder-silent"))
            o.decoderSilent = true;
        else if (n == QLatin1String("silent-cvs-18-70"))
            o.decoderSilentCvs = {18, 70};
        else if (n == QLatin1String("overload-both"))
            o.overloadBothStars = true;
        else if (!n.startsWith(QLatin1String("overload-")))
            qFatal("unknown option %s", qPrintable(n));
    }
    // Options are fixed at construction, so the overloads are tripped afterwards on the built
    // controller.
    SimController c(o);
    for (const QString& n : list) {
        // The last character of the name is passed as the output letter, A or B.
        if (n.startsWith(QLatin1String("overload-")))
            c.tripOverload(n.back().toLatin1());
    }
    return c;
}

} // namespace

class TestSimController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void feed_data();
    void feed();
    void newStreamForgetsHalfALine();
    void traceRecordsEachCommandWithItsTime();
    void slowDecoderAnswersWhenItsTimeComes();
    void potentiometerReportsSpeedChanges();
};

void TestSimController::feed_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArray>("expected");

    // Rest-state reply for engine 3, which several rows end with.
    const QByteArray es3 = "ES:3:0:0:0:0:0:0:J:0\n";

    // Framing: bare commands complete at once, lines at their LF, in any chunks.
    QTest::newRow("M0 M0 ?VER in one write")
        << "" << QByteArrayList{"M0\nM0\n?VER\n"} << QByteArray("Zorvel DCC Sim V1.0-PI06-\n");
    // E3 ends at its LF, while Q is a bare command that completes at once without one.
    QTest::newRow("select line then Q") << "" << QByteArrayList{"E3\nQ"} << es3;
    // The prefix letter of YQ or JQ comes back as the letter near the end of the reply.
    QTest::newRow("YQ and JQ") << "" << QByteArrayList{"E3\n", "YQ", "JQ"}
                               << QByteArray("ES:3:0:0:0:0:0:0:Y:0\nES:3:0:0:0:0:0:0:J:0\n");
    // After !!!, Q shows the speed from >>S9 back at 0, and !!! itself sends nothing.
    QTest::newRow("!!! stops without a reply")
        << "" << QByteArrayList{"E3\n>>S9\n", "!!!", "Q"} << es3;
    // P1EA=3 ties potentiometer 1 to engine 3, and the last reply field shows its number.
    QTest::newRow("potentiometer line then Q")
        << "" << QByteArrayList{"E3\nP1EA=3\nQ"} << QByteArray("ES:3:0:0:0:0:0:0:J:1\n");
    // Assigning potentiometer 2 moves the engine off 1, and P2EA=0 releases it, so the field goes
    // back to 0.
    QTest::newRow("potentiometer moved and released")
        << "" << QByteArrayList{"E3\nP1EA=3\nP2EA=3\nQP2EA=0\nQ"}
        << QByteArray("ES:3:0:0:0:0:0:0:J:2\n") + es3;
    // A command split at any byte is joined before it runs.
    QTest::newRow("split across writes") << "" << QByteArrayList{"?V", "ER", "\nE", "3", "\n", "Q"}
                                         << QByteArray("Zorvel DCC Sim V1.0-PI06-\n") + es3;
    QTest::newRow("CR before LF tolerated")
        << "" << QByteArrayList{"?TS\r\n"} << QByteArray("TS:-- 0\n");
    QTest::newRow("empty lines ignored")
        << "" << QByteArrayList{"\n\n?TS\n"} << QByteArray("TS:-- 0\n");
    // The 300-byte line gets one error, and reading restarts after its LF, so ?TS still answers.
    QTest::newRow("overlong line refused, next line read")
        << "" << QByteArrayList{QByteArray(300, 'A'), "\n?TS\n"}
        << QByteArray("!Line too long\nTS:-- 0\n");

    // Version tags.
    QTest::newRow("version with ADC set and one output")
        << "adc3,op1" << QByteArrayList{"?VER\n"}
        << QByteArray("Zorvel DCC Sim V1.0-PI06-ADC3-OP1-\n");
    // With pi06 off, the tag reads PI05.
    QTest::newRow("version without PI06")
        << "no-pi06" << QByteArrayList{"?VER\n"} << QByteArray("Zorvel DCC Sim V1.0-PI05-\n");

    // Engines: speed, direction and functions as the status reply shows them.
    QTest::newRow("forward speed, FL F5 F28")
        << "" << QByteArrayList{"E3\n>>S12\nF0=1\nF5=1\nF28=1\nQ"}
        << QByteArray("ES:3:12:16:1:0:128:0:J:0\n");
    // << sets reverse, which the reply shows as a negative speed.
    QTest::newRow("reverse speed, F1 F4 F13 F20")
        << "" << QByteArrayList{"E3\n<<S5\nF1=1\nF4=1\nF13=1\nF20=1\nQ"}
        << QByteArray("ES:3:-5:9:0:129:0:0:J:0\n");
    QTest::newRow("function off again")
        << "" << QByteArrayList{"E3\nF2=1\nF3=1\nF2=0\nQ"} << QByteArray("ES:3:0:4:0:0:0:0:J:0\n");
    // Each + and - is a one-byte command: 5 plus three steps minus one gives 7.
    QTest::newRow("plus and minus step")
        << "" << QByteArrayList{"E3\n>>S5\n+++-Q"} << QByteArray("ES:3:7:0:0:0:0:0:J:0\n");
    // After 00 the reply equals es3, so speed 0 keeps no reverse sign.
    QTest::newRow("00 stops in reverse") << "" << QByteArrayList{"E3\n<<S5\n00Q"} << es3;
    // In 28-step mode, 28 is accepted and 29 refused.
    QTest::newRow("28 steps: 28 is the top")
        << "" << QByteArrayList{"E3\nYS28\nQS29\n"}
        << QByteArray("ES:3:28:0:0:0:0:0:Y:0\n!Out of range: S29\n");
    // Switching a 128-step speed of 100 to 28 steps caps it at 28.
    QTest::newRow("Y clamps a 128-step speed")
        << "" << QByteArrayList{"E3\nS100\nYQ"} << QByteArray("ES:3:28:0:0:0:0:0:Y:0\n");
    QTest::newRow("NSS=28 gives new engines 28 steps")
        << "" << QByteArrayList{"NSS=28\nE4\nQ"} << QByteArray("ES:4:0:0:0:0:0:0:Y:0\n");
    QTest::newRow("volume") << "" << QByteArrayList{"E7\nFV=200\nQ"}
                            << QByteArray("ES:7:0:0:0:0:0:200:J:0\n");
    QTest::newRow("each engine keeps its own state")
        << "" << QByteArrayList{"E3\n>>S4\nE4\nQE3\nQ"}
        << QByteArray("ES:4:0:0:0:0:0:0:J:0\nES:3:4:0:0:0:0:0:J:0\n");
    // H zeroes every engine's speed, but function bits stay, as F0 on engine 3 shows.
    QTest::newRow("H stops all, keeps functions")
        << "" << QByteArrayList{"E3\n>>S4\nF0=1\nE4\n>>S6\nH", "QE3\nQ"}
        << QByteArray("ES:4:0:0:0:0:0:0:J:0\nES:3:0:16:0:0:0:0:J:0\n");
    QTest::newRow("X resets functions too")
        << "" << QByteArrayList{"E3\n>>S4\nF0=1\nX", "Q"} << es3;
    // Engine commands before any E line each get an error that repeats the command.
    QTest::newRow("no engine selected")
        << "" << QByteArrayList{"S5\nQ>"}
        << QByteArray("!No engine selected: S5\n!No engine selected: Q\n!No engine selected: >\n");
    // E0 and E10240 are refused in the default mode; after LAM=0, short addresses top out at 127.
    QTest::newRow("engine address range, short addresses")
        << "" << QByteArrayList{"E0\nE10240\nLAM=0\nE128\nE127\nQ"}
        << QByteArray("!Out of range: E0\n!Out of range: E10240\n!Out of range: E128\n"
                      "ES:127:0:0:0:0:0:0:J:0\n");
    QTest::newRow("function and volume range")
        << "" << QByteArrayList{"E3\nF29=1\nF1=2\nFV=256\nP9EA=3\n"}
        << QByteArray("!Out of range: F29=1\n!Out of range: F1=2\n!Out of range: FV=256\n"
                      "!Out of range: P9EA=3\n");

    // Track status.
    QTest::newRow("TS both off") << "" << QByteArrayList{"?TS\n"} << QByteArray("TS:-- 0\n");
    // Powering both outputs shows A and B and a nonzero sensor figure.
    QTest::newRow("TS both on") << "" << QByteArrayList{"PA1\nPB1\n?TS\n"}
                                << QByteArray("TS:AB 150\n");
    // A moving engine raises the figure compared with the idle row above.
    QTest::newRow("TS with a moving engine")
        << "" << QByteArrayList{"PA1\nE3\n>>S10\n?TS\n"} << QByteArray("TS:A- 190\n");
    QTest::newRow("TS without a sensor")
        << "no-ina219" << QByteArrayList{"PA1\n?TS\n"} << QByteArray("TS:A- NO-INA219\n");
    // The overload stays across queries until OLRST clears it.
    QTest::newRow("TS overload on A until OLRST")
        << "overload-A" << QByteArrayList{"PB1\n?TS\n", "?TS\n", "OLRST\n?TS\n"}
        << QByteArray("TS:*B 150\nTS:*B 150\nTS:-B 150\n");
    QTest::newRow("TS overload on B without a sensor")
        << "overload-B,no-ina219" << QByteArrayList{"?TS\n"} << QByteArray("TS:-* NO-INA219\n");
    // With one output, PB1 has no effect.
    QTest::newRow("one output ignores B")
        << "op1" << QByteArrayList{"PA1\nPB1\n?TS\n"} << QByteArray("TS:A- 150\n");

    // Controller settings.
    QTest::newRow("CST defaults") << "" << QByteArrayList{"?CST\n"}
                                  << QByteArray("CST:0:128:L:0:3:0:0:2500:3200:40\n");
    // Compare field by field with the defaults row: each command changes only its own field.
    QTest::newRow("CST after the settings commands")
        << ""
        << QByteArrayList{"AR=5\nFR=2\nLAM=0\nNSS=28\nENLK=1\nACLK=1\nOLC=1800\nAPO=55\n?CST\n"}
        << QByteArray("CST:0:28:S:2:5:1:1:1800:3200:55\n");
    // Without the sensor, the field that reads 2500 by default reads 0.
    QTest::newRow("CST without a sensor")
        << "no-ina219" << QByteArrayList{"?CST\n"} << QByteArray("CST:0:128:L:0:3:0:0:0:3200:40\n");
    // When locked, LAM, NSS, ENLK and ACLK are ignored with no error, while AR still changes.
    QTest::newRow("CST locked keeps its options")
        << "locked" << QByteArrayList{"LAM=0\nNSS=28\nENLK=1\nACLK=1\nAR=7\n?CST\n"}
        << QByteArray("CST:1:128:L:0:7:0:0:2500:3200:40\n");
    // Each refused setting leaves the defaults in place, as the closing ?CST shows.
    QTest::newRow("settings out of range")
        << "" << QByteArrayList{"AR=0\nFR=10\nOLC=99\nOLC=3201\nNSS=64\nAPO=9\n?CST\n"}
        << QByteArray("!Out of range: AR=0\n!Out of range: FR=10\n!Out of range: OLC=99\n"
                      "!Out of range: OLC=3201\n!Out of range: NSS=64\n!Out of range: APO=9\n"
                      "CST:0:128:L:0:3:0:0:2500:3200:40\n");

    // Service mode.
    QTest::newRow("CV read and write in M2")
        << "" << QByteArrayList{"M2\nRV1\nRV8\nWV1=7\nRV1\nRV29\n"}
        << QByteArray("CV1=3\nCV8=13\nOK\nCV1=7\nCV29=6\n");
    // Writes to CV7 are answered OK but not stored; writing 8 to CV8 restores defaults, so CV1
    // goes from 9 back to 3.
    QTest::newRow("CV7 read-only, 8 to CV8 resets")
        << "" << QByteArrayList{"M2\nWV7=1\nWV1=9\nWV8=8\nRV7\nRV1\n"}
        << QByteArray("OK\nOK\nOK\nCV7=12\nCV1=3\n");
    // CV commands need M2; neither the default mode nor M1 allows them.
    QTest::newRow("CV commands outside M2")
        << "" << QByteArrayList{"RV1\nM1\nWV1=5\n"}
        << QByteArray("!Not in service mode: RV1\n!Not in service mode: WV1=5\n");
    // CVs run from 1 to 1024 and values from 0 to 255; an unwritten CV1024 reads 0.
    QTest::newRow("CV out of range")
        << "" << QByteArrayList{"M2\nRV0\nRV1025\nWV3=256\nRV1024\n"}
        << QByteArray("!Out of range: RV0\n!Out of range: RV1025\n!Out of range: WV3=256\n"
                      "CV1024=0\n");
    // A silent decoder answers no CV command, while other commands still reply.
    QTest::newRow("silent decoder")
        << "decoder-silent" << QByteArrayList{"M2\nRV1\nWV1=4\n?TS\n"} << QByteArray("TS:-- 0\n");
    // Only listed CVs stay quiet, for reads and writes alike.
    QTest::newRow("silent CVs only")
        << "silent-cvs-18-70" << QByteArrayList{"M2\nRV18\nRV17\nWV70=4\nWV71=4\nRV70\n"}
        << QByteArray("CV17=192\nOK\n");
    // After OLRST the overload marks are gone, and output A shows normally.
    QTest::newRow("overload shown at both outputs")
        << "overload-both,overload-A" << QByteArrayList{"?TS\n", "OLRST\nPA1\n?TS\n"}
        << QByteArray("TS:** 0\nTS:A- 150\n");

    // Commands that get no reply, and ones that cannot be carried out.
    QTest::newRow("no reply")
        << ""
        << QByteArrayList{"Z",
                          "AR=3\nAC5=1\nPQFF00FF\nPQ036467*3\nE3\nFV=9\nOLRST\nAPO=040\nM1\nPA0\n"}
        << QByteArray();
    // Each malformed PQ line is repeated in its error reply.
    QTest::newRow("bad packets")
        << "" << QByteArrayList{"PQ036468\nPQ0364\nPQ036467*1\nPQ03a467\n"}
        << QByteArray("!Bad packet: PQ036468\n!Bad packet: PQ0364\n!Bad packet: PQ036467*1\n"
                      "!Bad packet: PQ03a467\n");
    // AC0 and AC513 fall outside the accessory range, and 8 is not an accepted value.
    QTest::newRow("accessory range")
        << "" << QByteArrayList{"AC0=1\nAC513=1\nAC5=8\n"}
        << QByteArray("!Out of range: AC0=1\n!Out of range: AC513=1\n!Out of range: AC5=8\n");
    QTest::newRow("unknown command")
        << "" << QByteArrayList{"FOO\n"} << QByteArray("!Unknown command: FOO\n");
    // Control bytes in the repeated command are shown as ?, so the error stays printable.
    QTest::newRow("unknown command with control bytes")
        << "" << QByteArrayList{QByteArray("W\x01\x7f\n")} << QByteArray("!Unknown command: W??\n");
    QTest::newRow("diagnostic queries") << "adc3" << QByteArrayList{"?LPB\n?ADC\n?AMP\n"}
                                        << QByteArray("LPB:OK\nADC:0:0:0:0:0:0:0:0\nAMP:0\n");

    // Faults.
    QTest::newRow("garbage before every third reply")
        << "garbage3" << QByteArrayList{"?TS\n?TS\n?TS\n?TS\n"}
        << QByteArray("TS:-- 0\nTS:-- 0\n~#%&@*\nTS:-- 0\nTS:-- 0\n");
    // A silent controller sends nothing at all, errors included.
    QTest::newRow("silent controller")
        << "silent" << QByteArrayList{"?VER\nM2\nRV1\nFOO\nE3\nQ"} << QByteArray();
}

// Replies from all chunks are joined before comparing, so a row checks the whole stream, not which
// chunk produced which reply.
void TestSimController::feed() {
    QFETCH(QString, options);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, expected);
    SimController c = MakeController(options);
    QByteArray replies;
    for (const QByteArray& chunk : chunks)
        replies += c.feed(chunk);
    QCOMPARE(replies, expected);
}

void TestSimController::newStreamForgetsHalfALine() {
    SimController c;
    // E3 completes at its LF and selects the engine, while ?T waits for more bytes.
    QCOMPARE(c.feed("E3\n?T"), QByteArray());
    // Discarding ?T lets the following Q run as a new command; the engine chosen before is kept.
    c.dropPartialCommand();
    QCOMPARE(c.feed("Q"), QByteArray("ES:3:0:0:0:0:0:0:J:0\n"));
    QCOMPARE(c.feed(QByteArray(300, 'A')), QByteArray("!Line too long\n"));
    // After an overlong line, dropping the partial state lets ?TS answer as a fresh line.
    c.dropPartialCommand();
    QCOMPARE(c.feed("?TS\n"), QByteArray("TS:-- 0\n"));
}

void TestSimController::traceRecordsEachCommandWithItsTime() {
    qint64 now = 1000;
    SimController c;
    // The lambda reads now by reference, so each assignment to now moves the controller's clock.
    c.setClock([&now] { return now; });
    QVector<SimTraceEntry> sunk;
    c.setTraceSink([&sunk](const SimTraceEntry& e) { sunk.append(e); });

    c.feed("E3\nQ");
    now = 2500;
    c.feed("!!!F1");
    now = 4000; // a line counts when its LF arrives
    c.feed("=1\n");

    const QList<SimTraceEntry> trace = c.trace();
    // Each byte of !!! counts as its own command, so there are six entries in all.
    QCOMPARE(trace.size(), 6);
    const QByteArrayList commands{"E3\n", "Q", "!", "!", "!", "F1=1\n"};
    const QList<qint64> times{1000, 1000, 2500, 2500, 2500, 4000};
    for (int i = 0; i < trace.size(); ++i) {
        QCOMPARE(trace[i].command, commands[i]);
        QCOMPARE(trace[i].us, times[i]);
    }
    QCOMPARE(sunk.size(), 6);
    QCOMPARE(c.commandCount(), quint64(6));
    // A trace line is the time, a space and the command with CR, LF and backslash escaped and
    // other control bytes written as \x and two hex digits.
    QCOMPARE(SimController::formatTraceLine(trace[0]), QByteArray("1000 E3\\n"));
    QCOMPARE(SimController::formatTraceLine(SimTraceEntry{7, "A\r\x01\\\n"}),
             QByteArray("7 A\\r\\x01\\\\\\n"));

    c.clearTrace();
    // With keeping off, trace stays empty, but the sink still gets each command.
    c.setKeepTrace(false);
    c.feed("Q");
    QVERIFY(c.trace().isEmpty());
    QCOMPARE(sunk.size(), 7);
}

void TestSimController::slowDecoderAnswersWhenItsTimeComes() {
    qint64 now = 0;
    SimOptions o;
    // Each CV reply is held 200 ms, which is 200000 in the clock's microsecond units, after its
    // command.
    o.decoderDelayMs = 200;
    SimController c(o);
    c.setClock([&now] { return now; });

    QCOMPARE(c.feed("M2\nRV1\n"), QByteArray());
    now = 50000;
    QCOMPARE(c.feed("WV1=5\n?TS\n"), QByteArray("TS:-- 0\n")); // the status answer is not held up
    // RV1 came at time 0, so its reply is due at 200000.
    QCOMPARE(c.nextDueUs(), qint64(200000));
    now = 199999;
    QCOMPARE(c.takeDue(), QByteArray());
    now = 200000;
    QCOMPARE(c.takeDue(), QByteArray("CV1=3\n"));
    // The write came at 50000, so its OK is due at 250000.
    QCOMPARE(c.nextDueUs(), qint64(250000));
    now = 300000;
    QCOMPARE(c.takeDue(), QByteArray("OK\n"));
    // -1 means nothing is pending.
    QCOMPARE(c.nextDueUs(), qint64(-1));
    QCOMPARE(c.cv(1), 5);
}

void TestSimController::potentiometerReportsSpeedChanges() {
    qint64 now = 0;
    SimOptions o;
    o.potSpeeds = true;
    // Reports come every 1000 ms, the first at 1000000 on the clock.
    o.potPeriodMs = 1000;
    SimController c(o);
    c.setClock([&now] { return now; });

    QCOMPARE(c.nextDueUs(), qint64(-1));
    // Assigning potentiometers sends no immediate reply; reports wait for the period.
    QCOMPARE(c.feed("E3\nYP2EA=3\nE5\nP1EA=5\n"), QByteArray());
    QCOMPARE(c.nextDueUs(), qint64(1000000));
    now = 999999;
    QCOMPARE(c.takeDue(), QByteArray());
    now = 1000000;
    // One line per engine with a potentiometer, engine 5 first, each giving its letter, address
    // and speed.
    QCOMPARE(c.takeDue(), QByteArray("AJ:5:16\nAY:3:4\n"));
    QCOMPARE(c.feed("E3\nQ"), QByteArray("ES:3:4:0:0:0:0:0:Y:2\n"));

    // The knob goes back through zero into reverse.
    QByteArrayList speeds;
    for (int i = 2; i <= 8; ++i) {
        now = qint64(i) * 1000000;
        // value(1) takes the second line, engine 3's, and is empty if the line is missing.
        const QByteArrayList lines = c.takeDue().split('\n');
        speeds << lines.value(1);
    }
    QCOMPARE(speeds, (QByteArrayList{"AY:3:8", "AY:3:12", "AY:3:8", "AY:3:4", "AY:3:0", "AY:3:-4",
                                     "AY:3:-8"}));

    // Releasing both potentiometers stops the periodic reports.
    c.feed("P2EA=0\nP1EA=0\n");
    QCOMPARE(c.nextDueUs(), qint64(-1));
    QCOMPARE(c.potEngine(1), 0);
}

QTEST_APPLESS_MAIN(TestSimController)
#include "tst_sim_controller.moc"
