// Decimal numbers as the user sees and types them, in a decimal-point, a
// decimal-comma and a native-digit locale.
#include "common/user_number.h"

#include <QtTest>

class TestUserNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatFixed_data();
    void formatFixed();
    void formatNumber_data();
    void formatNumber();
    void readDecimal_data();
    void readDecimal();
};

void TestUserNumber::formatFixed_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // A float widened to double is 2.2000000476837158..., so this row shows that one decimal hides
    // the float's extra digits.
    const double version = double(2.2f);
    QTest::newRow("C") << "C" << version << 1 << "2.2";
    QTest::newRow("decimal comma") << "de_DE" << version << 1 << "2,2";
    // Digits stay 0-9 while the separator becomes the locale's own U+066B.
    QTest::newRow("native digits") << "ar_EG" << version << 1 << QStringLiteral("2\u066B2");
    QTest::newRow("Persian") << "fa_IR" << 1234.5 << 1 << QStringLiteral("1234\u066B5");
    QTest::newRow("French") << "fr_FR" << 1234.5 << 2 << "1234,50";
    QTest::newRow("Turkish") << "tr_TR" << 0.5 << 1 << "0,5";
    // German would otherwise group 1234.5 as 1.234,50; the expected text has no group separator.
    QTest::newRow("no group separator") << "de_DE" << 1234.5 << 2 << "1234,50";
    // -0.26 rounds to -0.3 at one decimal, with the sign kept.
    QTest::newRow("negative") << "de_DE" << -0.26 << 1 << "-0,3";
    QTest::newRow("no decimals") << "de_DE" << 12.8 << 0 << "13";
}

void TestUserNumber::formatFixed() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(FormatFixed(value, decimals, QLocale(locale)), text);
}

void TestUserNumber::formatNumber_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("C") << "C" << 0.9975 << "0.9975";
    QTest::newRow("decimal comma") << "de_DE" << 0.9975 << "0,9975";
    QTest::newRow("native digits") << "ar_EG" << 0.9975 << QStringLiteral("0\u066B9975");
    QTest::newRow("whole, native digits") << "ar_EG" << 1.0 << "1";
    QTest::newRow("no group separator") << "ar_EG" << 1234.5 << QStringLiteral("1234\u066B5");
    // With 17 integer digits, more than the 15 significant ones allowed, 'g' switches to exponent
    // form, still with the locale's comma.
    QTest::newRow("exponent") << "de_DE" << 1.5e16 << "1,5e+16";
}

// Shortest form up to 15 significant digits, as the window scale is written.
void TestUserNumber::formatNumber() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(value, 'g', 15, QLocale(locale)), text);
}

void TestUserNumber::readDecimal_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    // The same rows run under C and de_DE: reading does not follow the locale's separator, taking
    // a point or a comma as the decimal mark and neither as thousands.
    for (const char* locale : {"C", "de_DE"}) {
        // Names the row after locale and case, e.g. "de_DE: point", fills the locale column and
        // returns the row so the remaining columns chain on.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", locale, name) << QString::fromLatin1(locale);
        };
        row("point") << "0.3" << true << 0.3;
        row("comma") << "0,3" << true << 0.3;
        row("comma is no thousands") << "1,000" << true << 1.0;
        row("point is no thousands") << "1.000" << true << 1.0;
        row("whole") << "12" << true << 12.0;
        row("blanks around") << " 2,5 " << true << 2.5;
        row("separator last") << "2." << true << 2.0;
        row("two separators") << "1.000,5" << false << 0.0;
        row("separator alone") << "," << false << 0.0;
        row("empty") << "" << false << 0.0;
        row("letters") << "0.3A" << false << 0.0;
        row("inner blank") << "1 5" << false << 0.0;
        // No sign is accepted, so negative numbers are refused.
        row("sign") << "-1" << false << 0.0;
        // Written where the locale has digits of its own: read in every language.
        row("Arabic separator") << QStringLiteral("2\u066B5") << true << 2.5;
        row("Arabic-Indic digits") << QStringLiteral("\u0661\u0662\u066B\u0665") << true << 12.5;
        row("Persian digits") << QStringLiteral("\u06F1\u066B\u06F5") << true << 1.5;
        // Each digit is mapped on its own, so ASCII 1 followed by Arabic-Indic 2 reads as 12.
        row("digits mixed") << QStringLiteral("1\u0662.5") << true << 12.5;
        // Superscript two carries a digit value in Unicode but is not a decimal digit, and is
        // refused.
        row("superscript is no digit") << QStringLiteral("2\u00B2") << false << 0.0;
        // The two marks count together as separators, so one of each is as invalid as 1.000,5.
        row("two separators, one Arabic") << QStringLiteral("1.2\u066B5") << false << 0.0;
    }
    // In ar_EG, ASCII digits with a point are read as well as the locale's own digits and
    // separator.
    QTest::newRow("ar_EG: own separator") << "ar_EG" << QStringLiteral("2\u066B5") << true << 2.5;
    QTest::newRow("ar_EG: 0-9") << "ar_EG"
                                << "2.5" << true << 2.5;
    QTest::newRow("ar_EG: own digits")
        << "ar_EG" << QStringLiteral("\u0662\u066B\u0665") << true << 2.5;
}

void TestUserNumber::readDecimal() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<double> read = ReadDecimal(text, QLocale(locale));
    QCOMPARE(read.has_value(), valid);
    // Rows that fail keep a 0.0 placeholder in value, which is compared only for valid rows.
    if (valid)
        QTEST(*read, "value");
}

QTEST_GUILESS_MAIN(TestUserNumber)
#include "tst_user_number.moc"
