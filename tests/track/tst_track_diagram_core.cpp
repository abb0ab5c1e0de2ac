// The track diagram's rules without widgets: zoom rounding and its limit, the
// numbers typed for point controls, a new control's defaults, partner values,
// the setup check, and the accessory command texts.
#include "link/commands.h"
#include "track/track_diagram.h"

#include <QRandomGenerator>
#include <QtTest>

// Checks the track diagram's pure helper functions and the accessory command builders through Qt
// Test slots; no widgets are created. Each `_data` slot fills a table of rows, and the slot of the
// same name without the suffix reads one row at a time with QFETCH and compares the helper's
// result. The zoom tests cover single-step rounding, the whole-list step that is refused past the
// coordinate limit, and a repeated zoom that must stop at that limit. The point tests cover typed
// addresses and values, defaults for a new control, partner values, and the duplicate check, which
// is compared against a plain pairwise walk on seeded random lists.
class TestTrackDiagramCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zoom_data();
    void zoom();
    void zoomOutThenIn();
    void zoomRefusedPastLimit();
    void typedAddress_data();
    void typedAddress();
    void typedValue_data();
    void typedValue();
    void newPointDefaults();
    void newPointAfterAddress30();
    void partnerValue_data();
    void partnerValue();
    void setupCheckThreeOfAKind();
    void setupCheckMatchesEveryPairInOrder();
    void accessoryTexts();
};

void TestTrackDiagramCore::zoom_data() {
    QTest::addColumn<int>("v");
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("out");
    // 1.25 -> 1 and 2.5 -> 2: halves go to the even neighbour, not away from zero.
    QTest::newRow("1") << 1 << qint64(1) << qint64(1);
    QTest::newRow("2") << 2 << qint64(2) << qint64(2);
    // The rows match a factor of 1.25 for zooming in and division by 1.25 for zooming out. For
    // example, 6 gives 7.5, which rounds to the even 8 when zooming in, and 4.8, which rounds to 5
    // when zooming out.
    QTest::newRow("6") << 6 << qint64(8) << qint64(5);
    QTest::newRow("10") << 10 << qint64(12) << qint64(8);
    QTest::newRow("-2") << -2 << qint64(-2) << qint64(-2);
    // Negative values mirror the positive ones: -7.5 rounds to the even -8, not away from it.
    QTest::newRow("-6") << -6 << qint64(-8) << qint64(-5);
    QTest::newRow("544") << 544 << qint64(680) << qint64(435);
    QTest::newRow("504") << 504 << qint64(630) << qint64(403);
    QTest::newRow("0") << 0 << qint64(0) << qint64(0);
}

void TestTrackDiagramCore::zoom() {
    QFETCH(int, v);
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QCOMPARE(ZoomedIn(v), in);
    QCOMPARE(ZoomedOut(v), out);
}

void TestTrackDiagramCore::zoomOutThenIn() {
    // Zooming 3 out gives 2.4, which rounds to 2. Zooming 2 back in gives 2.5, which also rounds
    // to 2, so the round trip does not return to 3.
    const std::optional<std::vector<int>> out = ZoomValues({3}, false, kLargestWidgetCoordinate);
    QVERIFY(out);
    QCOMPARE(*out, std::vector<int>{2});
    const std::optional<std::vector<int>> in = ZoomValues(*out, true, kLargestWidgetCoordinate);
    QVERIFY(in);
    QCOMPARE(*in, std::vector<int>{2});
}

void TestTrackDiagramCore::zoomRefusedPastLimit() {
    const qint64 limit = kLargestWidgetCoordinate;
    // 13421772 x 1.25 = 16777215 exactly: still allowed.
    QCOMPARE(ZoomValues({13421772, 5}, true, limit), (std::vector<int>{16777215, 6}));
    // One value past the limit refuses the whole step, even though the 5 beside it could grow.
    // 13421773 × 1.25 = 16777216.25, which lies past the limit.
    QVERIFY(!ZoomValues({5, 13421773}, true, limit));
    // The limit also applies to negative values.
    QVERIFY(!ZoomValues({5, -13421773}, true, limit));
    // Zooming out is never refused, however large the values.
    QCOMPARE(ZoomValues({16777215}, false, limit), (std::vector<int>{13421772}));
    // Repeated zooms stop at the limit instead of overflowing.
    std::vector<int> values{544, 504, 100};
    int steps = 0;
    // The loop ends at the first refused step, when ZoomValues returns no value. The largest
    // value, 544, needs about 46 steps at ×1.25 to get near 16777215.
    while (std::optional<std::vector<int>> next = ZoomValues(values, true, limit)) {
        values = *next;
        ++steps;
    }
    QVERIFY(steps > 40 && steps < 60);
    for (int v : values)
        QVERIFY(v > 0 && v <= limit);
}

// Addresses from 1 to 512 are Valid, and leading zeros are allowed. 0 and 513 to 65535 are
// OutOfRange but still carry the number. Negative text, anything above 65535, non-digits,
// surrounding blanks and empty text are Invalid.
void TestTrackDiagramCore::typedAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::newRow("12") << "12" << int(TypedAddress::Valid) << 12;
    QTest::newRow("1") << "1" << int(TypedAddress::Valid) << 1;
    QTest::newRow("512") << "512" << int(TypedAddress::Valid) << 512;
    QTest::newRow("0012") << "0012" << int(TypedAddress::Valid) << 12;
    QTest::newRow("600") << "600" << int(TypedAddress::OutOfRange) << 600;
    QTest::newRow("0") << "0" << int(TypedAddress::OutOfRange) << 0;
    QTest::newRow("513") << "513" << int(TypedAddress::OutOfRange) << 513;
    QTest::newRow("65535") << "65535" << int(TypedAddress::OutOfRange) << 65535;
    QTest::newRow("-1") << "-1" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("65536") << "65536" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("70000") << "70000" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("x") << "x" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("empty") << "" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("12x") << "12x" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("blank") << " 12" << int(TypedAddress::Invalid) << 0;
    QTest::newRow("beyond 32 bits") << "99999999999" << int(TypedAddress::Invalid) << 0;
}

void TestTrackDiagramCore::typedAddress() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, address);
    const TypedAddress typed = ReadTypedAddress(text);
    QCOMPARE(int(typed.kind), kind);
    // An Invalid result has no meaningful address, so the address is compared only for the other
    // kinds.
    if (typed.kind != TypedAddress::Invalid)
        QCOMPARE(typed.address, address);
}

// Values from 0 to 7 are Valid. Unlike an address, "-1" is OutOfRange here rather than Invalid.
// Text too large for 32 bits is Invalid.
void TestTrackDiagramCore::typedValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("0") << "0" << int(TypedValue::Valid);
    QTest::newRow("7") << "7" << int(TypedValue::Valid);
    QTest::newRow("07") << "07" << int(TypedValue::Valid);
    QTest::newRow("8") << "8" << int(TypedValue::OutOfRange);
    QTest::newRow("-1") << "-1" << int(TypedValue::OutOfRange);
    QTest::newRow("x") << "x" << int(TypedValue::Invalid);
    QTest::newRow("empty") << "" << int(TypedValue::Invalid);
    QTest::newRow("beyond 32 bits") << "4294967296" << int(TypedValue::Invalid);
}

void TestTrackDiagramCore::typedValue() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(ReadTypedValue(text)), kind);
}

// Even positions take the next address with value "0", and odd positions repeat the last address
// with value "1". Starting from n = 0 and last = 0, the first address is 17.
void TestTrackDiagramCore::newPointDefaults() {
    const QList<QPair<int, QString>> expected = {{17, "0"}, {17, "1"}, {18, "0"}, {18, "1"},
                                                 {19, "0"}, {19, "1"}, {20, "0"}, {20, "1"}};
    int last = 0;
    for (qsizetype n = 0; n < expected.size(); ++n) {
        const NewPointDefaults d = DefaultsForNewPoint(n, last);
        QCOMPARE(d.address, expected[n].first);
        QCOMPARE(d.value, expected[n].second);
        last = d.address;
    }
}

// With last = 30, the odd position 3 reuses 30 with value "1", and the even position 4 moves on to
// 31 with value "0".
void TestTrackDiagramCore::newPointAfterAddress30() {
    QCOMPARE(DefaultsForNewPoint(3, 30).address, 30);
    QCOMPARE(DefaultsForNewPoint(3, 30).value, QStringLiteral("1"));
    QCOMPARE(DefaultsForNewPoint(4, 30).address, 31);
    QCOMPARE(DefaultsForNewPoint(4, 30).value, QStringLiteral("0"));
}

void TestTrackDiagramCore::partnerValue_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("partner");
    // Partners pair 0 and 1, 2 and 3, and so on. Only these single-digit texts have a partner:
    // "07", "8", empty text and "x" give an empty partner.
    const char* pairs[][2] = {{"0", "1"}, {"1", "0"}, {"2", "3"}, {"3", "2"},
                              {"4", "5"}, {"5", "4"}, {"6", "7"}, {"7", "6"},
                              {"07", ""}, {"8", ""},  {"", ""},   {"x", ""}};
    for (const auto& p : pairs)
        QTest::newRow(p[0][0] ? p[0] : "empty")
            << QString::fromLatin1(p[0]) << QString::fromLatin1(p[1]);
}

void TestTrackDiagramCore::partnerValue() {
    QFETCH(QString, value);
    QFETCH(QString, partner);
    QCOMPARE(PartnerValue(value), partner);
}

void TestTrackDiagramCore::setupCheckThreeOfAKind() {
    // Entries 0, 2 and 4 are the same (12, "0"). Pair (0,2) marks 2 as a conflict, and pair (2,4)
    // then marks it as a partner. Values are compared as text, so "7" and "07" do not match.
    const QList<PointKey> points = {{12, "0"}, {5, "1"}, {12, "0"}, {12, "1"},
                                    {12, "0"}, {9, "7"}, {9, "07"}};
    const std::vector<SetupMark> expected = {
        SetupMark::Partner,  SetupMark::None, SetupMark::Partner, SetupMark::None,
        SetupMark::Conflict, SetupMark::None, SetupMark::None};
    QCOMPARE(CheckPointSetup(points), expected);
    QCOMPARE(CheckPointSetup({{1, "0"}}), std::vector<SetupMark>{SetupMark::None});
}

// The check walks every pair i < j in order, each pair colouring j red and i
// yellow; the result must match that walk on any list.
void TestTrackDiagramCore::setupCheckMatchesEveryPairInOrder() {
    // The fixed seed makes every run produce the same 200 lists.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        QList<PointKey> points;
        const int n = random.bounded(0, 30);
        for (int i = 0; i < n; ++i)
            points.append({random.bounded(1, 5), QString::number(random.bounded(0, 3))});
        std::vector<SetupMark> walk(size_t(n), SetupMark::None);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (points[i].address == points[j].address && points[i].value == points[j].value) {
                    walk[size_t(j)] = SetupMark::Conflict;
                    // Partner is written after Conflict, so an entry that is both a later
                    // duplicate and an earlier one ends up as a partner.
                    walk[size_t(i)] = SetupMark::Partner;
                }
        QCOMPARE(CheckPointSetup(points), walk);
    }
}

void TestTrackDiagramCore::accessoryTexts() {
    // The value text is sent unchanged, so "07" is not normalised.
    QCOMPARE(Cmd::AccessoryValue(12, "1"), QByteArray("AC12=1\n"));
    QCOMPARE(Cmd::AccessoryValue(12, "07"), QByteArray("AC12=07\n"));
    // A learn sends value 1 and then value 0 for the same address, with the address text kept as
    // given.
    QCOMPARE(Cmd::AccessoryLearn("5"), QByteArray("AC5=1\nAC5=0\n"));
    QCOMPARE(Cmd::AccessoryLearn("005"), QByteArray("AC005=1\nAC005=0\n"));
}

// This runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTrackDiagramCore)
#include "tst_track_diagram_core.moc"
