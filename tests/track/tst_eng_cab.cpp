// What an engine window decides without widgets: the command a slider
// position becomes, the position a status reply asks for, typed addresses
// and the scale arithmetic.
#include "track/eng_cab.h"

#include <QLocale>
#include <QtTest>
#include <climits>

class TestEngCab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void speedCommands_data();
    void speedCommands();
    void statusPositions_data();
    void statusPositions();
    void typedAddresses_data();
    void typedAddresses();
    void mulDiv_data();
    void mulDiv();
    void scaleText();
};

void TestEngCab::speedCommands_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<char>("last");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("force");
    QTest::addColumn<char>("direction");
    // A negative position means forward and a positive one reverse, with the speed being the
    // magnitude. The first command after none or a stop, or after a change of direction, doubles
    // the direction character in front, so -3 from none gives ">>S3\n".
    QTest::newRow("forward from none") << -3 << char(0) << QByteArray(">>S3\n") << false << '>';
    QTest::newRow("forward again") << -4 << '>' << QByteArray("S4\n") << false << '>';
    QTest::newRow("reverse after forward") << 2 << '>' << QByteArray("<<S2\n") << false << '<';
    QTest::newRow("reverse again") << 28 << '<' << QByteArray("S28\n") << false << '<';
    // Position 0 gives "00", sent with force set and the direction cleared to 0, so the next
    // forward command carries ">>" again.
    QTest::newRow("stop") << 0 << '<' << QByteArray("00") << true << char(0);
    QTest::newRow("forward after stop") << -1 << char(0) << QByteArray(">>S1\n") << false << '>';
}

void TestEngCab::speedCommands() {
    QFETCH(int, position);
    QFETCH(char, last);
    const CabSpeedCommand command = CabSpeedCommandFor(position, last);
    QTEST(command.text, "text");
    QTEST(command.force, "force");
    QTEST(command.direction, "direction");
}

void TestEngCab::statusPositions_data() {
    QTest::addColumn<QByteArray>("reply"); // after "ES:"
    QTest::addColumn<int>("position");     // 1000: nothing changes
    // The second field is the speed, negated into a slider position and clamped to 28 steps either
    // way. So 100 gives -28, and even the lowest int gives 28.
    QTest::newRow("forward 10") << QByteArray("7:10:0:0:0:0:0:Y:0") << -10;
    QTest::newRow("reverse 10") << QByteArray("7:-10:0:0:0:0:0:Y:0") << 10;
    QTest::newRow("beyond 28") << QByteArray("7:100:0:0:0:0:0:J:0") << -28;
    QTest::newRow("beyond -28") << QByteArray("7:-100:0:0:0:0:0:J:0") << 28;
    QTest::newRow("lowest integer") << QByteArray("7:-2147483648:0:0:0:0:0:J:0") << 28;
    QTest::newRow("highest integer") << QByteArray("7:2147483647:0:0:0:0:0:J:0") << -28;
    QTest::newRow("stopped") << QByteArray("7:0:0:0:0:0:0:Y:0") << 0;
    // Three fields are enough. Two fields, a speed that is not a plain number, or a speed with a
    // trailing CR give no position.
    QTest::newRow("three fields") << QByteArray("7:5:0") << -5;
    QTest::newRow("not a number") << QByteArray("7:fast:0:0:0:0:0:Y:0") << 1000;
    QTest::newRow("CR after speed") << QByteArray("7:5\r:0") << 1000;
    QTest::newRow("two fields") << QByteArray("7:5") << 1000;
}

void TestEngCab::statusPositions() {
    QFETCH(QByteArray, reply);
    QFETCH(int, position);
    const std::optional<int> got = CabStatusPosition(reply.split(':'));
    // value_or(1000) lets the table express an empty result, since no clamped position can equal
    // 1000.
    QCOMPARE(got.value_or(1000), position);
}

void TestEngCab::typedAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address"); // 0: refused
    // Accepted addresses run from 1 to 10239, and leading zeros are allowed. Zero, 10240,
    // negatives, letters, empty text and numbers past 32 bits are all refused, and value_or(0)
    // turns a refusal into 0.
    QTest::newRow("200") << "200" << 200;
    QTest::newRow("leading zero") << "034" << 34;
    QTest::newRow("highest") << "10239" << 10239;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("10240") << "10240" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("text") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("beyond 32 bits") << "99999999999" << 0;
}

void TestEngCab::typedAddresses() {
    QFETCH(QString, text);
    QTEST(ReadEngineAddress(text).value_or(0), "address");
}

void TestEngCab::mulDiv_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("result");
    // Results are rounded half away from zero: 131 * 105 / 100 = 137.55 gives 138, 10.5 gives 11
    // and -10.5 gives -11. A zero divisor returns a unchanged, and an overflowing result stays at
    // INT_MAX.
    QTest::newRow("131 larger") << 131 << 105 << 100 << 138; // 137.55
    QTest::newRow("143 larger") << 143 << 105 << 100 << 150; // 150.15
    QTest::newRow("half up") << 10 << 105 << 100 << 11;      // 10.5
    QTest::newRow("smaller") << 64 << 95 << 100 << 61;       // 60.8
    QTest::newRow("negative half") << -10 << 105 << 100 << -11;
    QTest::newRow("no divisor") << 7 << 3 << 0 << 7;
    QTest::newRow("saturates") << INT_MAX << 105 << 100 << INT_MAX;
}

void TestEngCab::mulDiv() {
    QFETCH(int, a);
    QFETCH(int, m);
    QFETCH(int, d);
    QTEST(MulDiv(a, m, d), "result");
}

void TestEngCab::scaleText() {
    // Runs registered for a language name the separator it must give.
    const QString point = QLocale::system().decimalPoint();
    // When the variable is set, the system locale's decimal separator must match it; the expected
    // scale texts below are built from that separator either way.
    if (qEnvironmentVariableIsSet("VANTREL_EXPECT_DECIMAL_POINT"))
        QCOMPARE(point, qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT"));
    // Whole values show no fraction and trailing zeros are dropped, while 1.05 * 0.95 = 0.9975 and
    // 1.05 * 1.05 = 1.1025 show that four places are kept.
    QCOMPARE(WindowScaleText(1.0), QStringLiteral("1"));
    QCOMPARE(WindowScaleText(1.05 * 0.95), QStringLiteral("0") + point + QStringLiteral("9975"));
    QCOMPARE(WindowScaleText(1.05 * 1.05), QStringLiteral("1") + point + QStringLiteral("1025"));
    QCOMPARE(WindowScaleText(1234.5), QStringLiteral("1234") + point + QStringLiteral("5"));
}

QTEST_GUILESS_MAIN(TestEngCab)
#include "tst_eng_cab.moc"
