// The service-mode rules that need no window: the maker table, the status
// line, the speed table and its file, the CV file and the batch reply match.
#include "common/atomic_write.h"
#include "link/status_lines.h"
#include "service/maker_table.h"
#include "service/service_format.h"
#include "service/service_rules.h"

#include <QTemporaryDir>
#include <QtTest>

using Lines = QList<QByteArray>;

// QtTest runs these private slots in their order of declaration; each slot ending in _data fills
// rows for the slot of the same name without it, which reads them through QFETCH or QTEST.
class TestServiceRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void makerEntriesLetterForLetter_data();
    void makerEntriesLetterForLetter();
    void makerUnknownIds_data();
    void makerUnknownIds();
    void makerNamedIdsAreThePublishedOnes();
    void statusLine_data();
    void statusLine();
    void userWholeNumber_data();
    void userWholeNumber();
    void linearFill();
    void speedCellValue_data();
    void speedCellValue();
    void checkSpeedCellsNamesFirstBadStep();
    void speedTableFileIsAlways28Lines();
    void speedTableCellOfBlanksKeepsItsRow();
    void speedTableLoad_data();
    void speedTableLoad();
    void splitLines_data();
    void splitLines();
    void cvFileLine_data();
    void cvFileLine();
    void replyMatches_data();
    void replyMatches();
    void atomicWrite();
};

// Each row pairs an id with the exact UTF-8 bytes the table must give, so a dash, an accented
// letter or a trailing blank in an entry is part of the comparison.
void TestServiceRules::makerEntriesLetterForLetter_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("utf8");
    // The id 14 text is split into two literals because a hex escape goes on through every hex
    // digit that follows, and the D after it is one.
    const struct {
        int id;
        const char* text;
    } entries[] = {
        {1, "CML Electronics Limited"},
        {2, "Train Technology "},
        {11, "NCE Corporation"},
        {13, "Public Domain && DIY"},
        {14, "PSI \xE2\x80\x93"
             "Dynatrol"},
        {15, "Ramfixx Technologies"},
        {19, "AMW "},
        {20, "Technology for Trains GmbH"},
        {26, "MBTronik \xE2\x80\x93 PiN GITmBH"},
        {67, "Heller Modenlbahn"},
        {78, "Tehnologistic"},
        {90, "Shourt Line"},
        {106, "Opherline1"},
        {111, "Haber & Koenig Electronics GmbH"},
        {113, "QS Industries"},
        {118, "M\xC3\x9CT GmbH"},
        {120, "csikos-muhely"},
        {126, "M\xC3\xB6llehem G\xC3\xA5rdsproduktion"},
        {130, "cmOS Engineering"},
        {141, "Throttle-Up"},
        {150, "WM. K. Walthers, Inc."},
        {159, "LGB"},
        {161, "Modelleisenbahn GmbH"},
        {173, "Arnold \xE2\x80\x93 Rivarossi"},
        {186, "BRAWA Modellspielwaren GmbH"},
        {225, "Blue Digital"},
    };
    // Rows are named by their id, so a failing row names the entry.
    for (const auto& e : entries)
        QTest::addRow("%d", e.id) << e.id << QByteArray(e.text);
}

// The name is turned back into UTF-8 and compared as bytes with the row, so the escaped characters
// are checked exactly; the lookup takes a quint8, hence the narrowing.
void TestServiceRules::makerEntriesLetterForLetter() {
    QFETCH(int, id);
    QFETCH(QByteArray, utf8);
    QCOMPARE(ManufacturerName(quint8(id)).toUtf8(), utf8);
}

// Ids that fall in the gaps between the named ranges, plus 0 and 255, which have no entry.
void TestServiceRules::makerUnknownIds_data() {
    QTest::addColumn<int>("id");
    for (const int id : {0, 3, 10, 16, 121, 137, 162, 164, 226, 255})
        QTest::addRow("%d", id) << id;
}

// An id without an entry gives "Unknown " and the id in decimal, e.g. 226 gives "Unknown 226".
void TestServiceRules::makerUnknownIds() {
    QFETCH(int, id);
    QCOMPARE(ManufacturerName(quint8(id)), QStringLiteral("Unknown ") + QString::number(id));
}

// Walks every id from 0 to 255, keeps those whose name lacks the unknown prefix, and requires
// exactly the expected ids in ascending order.
void TestServiceRules::makerNamedIdsAreThePublishedOnes() {
    QList<int> expected{1, 2};
    for (int id = 11; id <= 15; ++id)
        expected << id;
    for (int id = 17; id <= 120; ++id)
        expected << id;
    for (int id = 122; id <= 136; ++id)
        expected << id;
    for (int id = 138; id <= 161; ++id)
        expected << id;
    expected << 163 << 165 << 170 << 173 << 186 << 204 << 225;
    QList<int> named;
    for (int id = 0; id <= 255; ++id)
        if (!ManufacturerName(quint8(id)).startsWith(QStringLiteral("Unknown ")))
            named << id;
    // The count is 2 + 5 (11 to 15) + 104 (17 to 120) + 15 (122 to 136) + 24 (138 to 161) + 7
    // single ids = 157; it is checked first so a size mismatch shows before the list diff.
    QCOMPARE(named.size(), 157);
    QCOMPARE(named, expected);
}

// Each row gives a raw line and what ReadServiceStatus must make of it; the last five columns are
// only checked when the line is a status line.
void TestServiceRules::statusLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isStatus");
    QTest::addColumn<bool>("aOn");
    QTest::addColumn<bool>("bOn");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("currentIsText");
    // The digits after the second colon come back without the leading zero and with mA added:
    // "0123" gives "123mA".
    QTest::newRow("both on") << QByteArray("TS:AB:0123") << true << true << true << false << "123mA"
                             << false;
    // Two stars mark an overload and leave both outputs off; this current text is passed through
    // as it is, with currentIsText set.
    QTest::newRow("overload at both")
        << QByteArray("TS:**:NO-INA219") << true << false << false << true << "NO-INA219" << true;
    // An overload needs both flag positions starred; with one star only B counts as on.
    QTest::newRow("one star is no overload")
        << QByteArray("TS:*B:250") << true << false << true << false << "250mA" << false;
    // A current that fails to convert still yields a status, with the fixed text TS ERROR and
    // currentIsText false.
    QTest::newRow("bad current") << QByteArray("TS:AB:12x") << true << true << true << false
                                 << "TS ERROR" << false;
    // A blank may stand where the second colon stood; the trailing CR is not removed, so "150\r"
    // fails to convert.
    QTest::newRow("CR spoils the current")
        << QByteArray("TS:A- 150\r") << true << true << false << false << "TS ERROR" << false;
    // At six characters the line is refused even though its prefix fits.
    QTest::newRow("six characters")
        << QByteArray("TS:AB:") << false << false << false << false << "" << false;
    // Only the TS prefix marks a status line.
    QTest::newRow("not a status line")
        << QByteArray("ES:AB:123") << false << false << false << false << "" << false;
}

// Returns early when no status is expected, so a row for a non-status line only checks has_value.
void TestServiceRules::statusLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, isStatus);
    const std::optional<ServiceStatus> s = ReadServiceStatus(line);
    QCOMPARE(s.has_value(), isStatus);
    if (!s)
        return;
    QTEST(s->aOn, "aOn");
    QTEST(s->bOn, "bOn");
    QTEST(s->overload, "overload");
    QTEST(s->current, "current");
    QTEST(s->currentIsText, "currentIsText");
}

// Leading blanks and a sign are accepted, trailing blanks are not; the value must fit a 32-bit
// int, and 2147483648 is one above its maximum.
void TestServiceRules::userWholeNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -999 = refused
    QTest::newRow("plain") << "40" << 40;
    QTest::newRow("leading zero") << "07" << 7;
    QTest::newRow("leading blank and sign") << " -1" << -1;
    QTest::newRow("trailing blank") << "40 " << -999;
    QTest::newRow("letters") << "abc" << -999;
    QTest::newRow("empty") << "" << -999;
    QTest::newRow("beyond 32 bits") << "2147483648" << -999;
    QTest::newRow("two lines") << "40\n41" << -999;
    // Digits outside ASCII are refused although they are digits in Unicode.
    QTest::newRow("full-width digits") << QString::fromUtf8("\xEF\xBC\x94\xEF\xBC\x90") << -999;
}

// value_or folds the refusal into the same compare as the value.
void TestServiceRules::userWholeNumber() {
    QFETCH(QString, text);
    QFETCH(int, value);
    const std::optional<int> got = UserWholeNumber(text);
    QCOMPARE(got.value_or(-999), value);
}

// Row r holds start + (r - 1) * step for r = 1 to 28, so LinearFill(3, 4) ends at 3 + 27 * 4 =
// 111, and LinearFill(0, 10) at 270.
void TestServiceRules::linearFill() {
    const QStringList fill = LinearFill(3, 4);
    QCOMPARE(fill.size(), 28);
    for (int r = 1; r <= 28; ++r)
        QCOMPARE(fill[r - 1], QString::number(3 + (r - 1) * 4));
    QCOMPARE(fill.last(), QStringLiteral("111"));
    QCOMPARE(LinearFill(0, 10).last(), QStringLiteral("270"));
    // A negative step counts down: 5 + 27 * (-1) = -22.
    QCOMPARE(LinearFill(5, -1).last(), QStringLiteral("-22"));
    // No overflow at the ends of the typed range.
    QCOMPARE(LinearFill(2147483647, 2147483647).last(), QStringLiteral("60129542116"));
    // Likewise -2147483648 * 28 = -60129542144; the LL suffix keeps the argument a 64-bit literal.
    QCOMPARE(LinearFill(-2147483648LL, -2147483648LL).last(), QStringLiteral("-60129542144"));
}

// A cell sent to the decoder must be a whole number from 0 to 255 without a sign; an empty cell
// counts as 0, a cell of blanks alone is refused, and blanks around digits are trimmed.
void TestServiceRules::speedCellValue_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("value"); // -1 = refused
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("plain") << "9" << 9;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("blanks around") << " 12 " << 12;
    QTest::newRow("top") << "255" << 255;
    QTest::newRow("too big") << "256" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("plus sign") << "+5" << -1;
    QTest::newRow("letters") << "1e2" << -1;
    QTest::newRow("blanks only") << "  " << -1;
    // This cell is refused although its value would be 255.
    QTest::newRow("very long") << "0000000000255" << -1;
}

// -1 can stand for refused because no accepted cell gives a negative value.
void TestServiceRules::speedCellValue() {
    QFETCH(QString, cell);
    QFETCH(int, value);
    QCOMPARE(SpeedCellValue(cell).value_or(-1), value);
}

// An emptied cell reads as 0 and the check still passes; badStep 0 means no bad cell was found.
void TestServiceRules::checkSpeedCellsNamesFirstBadStep() {
    QStringList cells = LinearFill(3, 4);
    cells[2].clear();
    SpeedValues v = CheckSpeedCells(cells);
    QCOMPARE(v.badStep, 0);
    QCOMPARE(v.values.size(), 28);
    QCOMPARE(v.values[2], 0);
    QCOMPARE(v.values[27], 111);
    // Two bad cells: badStep names the first one as a 1-based step (index 9 is step 10, ahead of
    // index 20), and values comes back empty.
    cells[9] = QStringLiteral("x");
    cells[20] = QStringLiteral("300");
    v = CheckSpeedCells(cells);
    QCOMPARE(v.badStep, 10);
    QVERIFY(v.values.isEmpty());
}

// The file text has exactly 28 lines, each ended by CR LF, written from each cell's text.
void TestServiceRules::speedTableFileIsAlways28Lines() {
    QByteArray golden;
    for (int v = 3; v <= 111; v += 4)
        golden += QByteArray::number(v) + "\r\n";
    QCOMPARE(SpeedTableFileText(LinearFill(3, 4)), golden);
    // Empty cells are written as "0".
    QCOMPARE(SpeedTableFileText(QStringList(28, QString())), QByteArray("0\r\n").repeated(28));
    QStringList odd = LinearFill(1, 1);
    // A cell's own line ends are removed, "4\r\n5" becoming "45", and text that is no number,
    // "abc", is written as it is, so the line count stays 28 whatever the cells hold.
    odd[0] = QStringLiteral("4\r\n5");
    odd[1] = QStringLiteral("abc");
    const QByteArray text = SpeedTableFileText(odd);
    QCOMPARE(text.count("\r\n"), 28);
    QVERIFY(text.startsWith("45\r\nabc\r\n3\r\n"));
}

// The reader skips blanks, tabs and line ends, so a cell holding nothing else
// is saved as an empty one is: each row comes back in its place.
void TestServiceRules::speedTableCellOfBlanksKeepsItsRow() {
    QStringList cells = LinearFill(1, 1);
    cells[2] = QStringLiteral("   ");
    cells[5] = QStringLiteral(" \t ");
    cells[7] = QStringLiteral("\r\n");
    cells[9] = QStringLiteral(" 12 ");
    const QByteArray text = SpeedTableFileText(cells);
    // Rows 3, 6 and 8 hold only blanks, tabs or line ends and are written as 0; row 10 keeps its
    // blanks, which the reader skips, so it loads back as 12.
    QVERIFY(text.startsWith("1\r\n2\r\n0\r\n4\r\n5\r\n0\r\n7\r\n0\r\n9\r\n 12 \r\n11\r\n"));
    QList<int> rows;
    for (int r = 1; r <= 28; ++r)
        rows << r;
    // The chained assignment zeroes the three blank rows in the expected list, which is otherwise
    // 1 to 28.
    rows[2] = rows[5] = rows[7] = 0;
    rows[9] = 12;
    // value_or with an empty list turns a refused file into a mismatch with the 28 expected rows.
    QCOMPARE(ParseSpeedTableFile(text).value_or(QList<int>()), rows);
}

// A refused file is expected as an empty list, which no accepted file can give, since an accepted
// file always yields 28 rows, padded with zeros when short.
void TestServiceRules::speedTableLoad_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("rows"); // empty = refused
    QList<int> fill;
    QByteArray crlf, lf, cr;
    // The same fill, 3, 7, ... 111, built with each of the three line ends.
    for (int r = 1; r <= 28; ++r) {
        fill << 3 + (r - 1) * 4;
        crlf += QByteArray::number(fill.last()) + "\r\n";
        lf += QByteArray::number(fill.last()) + "\n";
        cr += QByteArray::number(fill.last()) + "\r";
    }
    QTest::newRow("CR LF") << crlf << fill;
    QTest::newRow("LF") << lf << fill;
    QTest::newRow("CR") << cr << fill;
    // Without its last CR LF the file still gives 28 rows: the final line counts without a line
    // end.
    QTest::newRow("no final line end") << crlf.chopped(2) << fill;

    QList<int> ten;
    QByteArray tenLines;
    for (int r = 1; r <= 28; ++r)
        ten << (r <= 10 ? r * 2 : 0);
    for (int r = 1; r <= 10; ++r)
        tenLines += QByteArray::number(r * 2) + "\r\n";
    // Ten lines of 2, 4, ... 20 fill rows 1 to 10 and the other 18 rows are 0.
    QTest::newRow("ten lines, the rest 0") << tenLines << ten;

    QList<int> pair(28, 0);
    pair[0] = 12;
    pair[1] = 7;
    // Only the first number on a line is used, and "007" reads as 7.
    QTest::newRow("second number on a line ignored") << QByteArray("12 15\r\n007\r\n") << pair;
    // Tabs and blanks before and after the first number are skipped, and text after it is ignored
    // once a blank separates them, unlike "12ab" below.
    QTest::newRow("tab and blanks") << QByteArray("\t 12\t15\n  7 x\n") << pair;
    // Empty and whitespace-only lines take no row, so 12 and 7 land in rows 1 and 2.
    QTest::newRow("empty lines use no row") << QByteArray("12\r\n\r\n\n \r\n7\r\n") << pair;
    QList<int> signs(28, 0);
    signs[0] = -5;
    signs[1] = 300;
    // Loading keeps a sign and values outside 0 to 255; the byte range is not part of this parse.
    QTest::newRow("sign and out of byte range") << QByteArray("-5\n+300\n") << signs;
    // An empty file and a file of 28 empty lines both load as 28 zeros.
    QTest::newRow("empty file") << QByteArray() << QList<int>(28, 0);
    QTest::newRow("28 empty lines") << QByteArray("\r\n").repeated(28) << QList<int>(28, 0);

    // One bad line refuses the whole file.
    QTest::newRow("x at row 5") << QByteArray("1\n2\n3\n4\nx\n6\n") << QList<int>();
    QTest::newRow("decimal point") << QByteArray("1.5\n") << QList<int>();
    // A value past the 32-bit int range refuses the file instead of wrapping.
    QTest::newRow("beyond 32 bits") << QByteArray("1\n2147483648\n") << QList<int>();
    QTest::newRow("letters after digits") << QByteArray("12ab\n") << QList<int>();
}

void TestServiceRules::speedTableLoad() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, rows);
    const std::optional<QList<int>> got = ParseSpeedTableFile(file);
    QCOMPARE(got.value_or(QList<int>()), rows);
}

// CR LF, LF and CR each end a line; a CR straight before an LF makes one line end with it, so
// "a\r\r\nb" holds one empty line between a and b.
void TestServiceRules::splitLines_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Lines>("lines");
    QTest::newRow("all three line ends") << QByteArray("a\r\nb\nc\rd") << Lines{"a", "b", "c", "d"};
    // A final line end adds no empty last line, and empty input gives no lines at all.
    QTest::newRow("final line end adds nothing") << QByteArray("a\r\n") << Lines{"a"};
    QTest::newRow("empty line kept") << QByteArray("a\n\nb\n") << Lines{"a", "", "b"};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
    QTest::newRow("empty") << QByteArray() << Lines{};
}

void TestServiceRules::splitLines() {
    QFETCH(QByteArray, data);
    QTEST(SplitLines(data), "lines");
}

// kind is held as an int so the enum can sit in a data column; command is the text to send and
// cvWrite tells whether it is a CV write.
void TestServiceRules::cvFileLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("cvWrite");
    const int skip = CvFileLine::Skip, send = CvFileLine::Send, refused = CvFileLine::Refused;
    // A CV line becomes the controller's write command, CV29=6 becoming WV29=6, with blanks around
    // the line and its parts dropped.
    QTest::newRow("CV write") << QByteArray("CV29=6") << send << QByteArray("WV29=6") << true;
    QTest::newRow("trimmed") << QByteArray("  CV1=3 \t") << send << QByteArray("WV1=3") << true;
    QTest::newRow("blanks round the parts")
        << QByteArray("CV 29 = 6") << send << QByteArray("WV29=6") << true;
    // A line already in WV form is sent unchanged and still counts as a CV write.
    QTest::newRow("WV line") << QByteArray("WV5=1") << send << QByteArray("WV5=1") << true;
    // CV numbers run from 1 to 1024 and values from 0 to 255; both ends pass, and just past them
    // is refused below.
    QTest::newRow("last CV") << QByteArray("CV1024=255") << send << QByteArray("WV1024=255")
                             << true;
    // Other non-empty text goes out as a raw command and does not count as a CV write.
    QTest::newRow("raw command") << QByteArray("PA1") << send << QByteArray("PA1") << false;
    // Empty and blank lines are skipped, not refused.
    QTest::newRow("empty") << QByteArray("") << skip << QByteArray() << false;
    QTest::newRow("blank") << QByteArray(" \t") << skip << QByteArray() << false;
    // A line holding the text CV8= anywhere is skipped, even behind a prefix as in XCV8=1.
    QTest::newRow("CV8") << QByteArray("CV8=145") << skip << QByteArray() << false;
    QTest::newRow("CV8 inside") << QByteArray("XCV8=1") << skip << QByteArray() << false;
    // CV 8 written in any other way, with a leading zero or blanks around the equals sign, is not
    // skipped but refused.
    QTest::newRow("CV8 with zero") << QByteArray("CV08=8") << refused << QByteArray() << false;
    QTest::newRow("CV8 with blanks") << QByteArray("CV8 = 8") << refused << QByteArray() << false;
    QTest::newRow("value too big") << QByteArray("CV1=256") << refused << QByteArray() << false;
    QTest::newRow("negative value") << QByteArray("CV1=-1") << refused << QByteArray() << false;
    QTest::newRow("CV 0") << QByteArray("CV0=1") << refused << QByteArray() << false;
    QTest::newRow("CV 1025") << QByteArray("CV1025=1") << refused << QByteArray() << false;
    // A CV line needs exactly one equals sign and a value made only of digits.
    QTest::newRow("no equals") << QByteArray("CV29") << refused << QByteArray() << false;
    QTest::newRow("junk value") << QByteArray("CV29=6x") << refused << QByteArray() << false;
    QTest::newRow("second equals") << QByteArray("CV29=6=7") << refused << QByteArray() << false;
}

void TestServiceRules::cvFileLine() {
    QFETCH(QByteArray, line);
    const CvFileLine got = ReadCvFileLine(line);
    QTEST(int(got.kind), "kind");
    QTEST(got.command, "command");
    QTEST(got.cvWrite, "cvWrite");
}

// A line matches when it starts with expect, but a longer CV number sharing its first digits does
// not match, while the bare prefix CV matches any CV line.
void TestServiceRules::replyMatches_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expect");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the CV") << QByteArray("CV67=9") << QByteArray("CV67") << true;
    QTest::newRow("a longer CV number") << QByteArray("CV670=5") << QByteArray("CV67") << false;
    // A blank after the number still matches.
    QTest::newRow("blank after number") << QByteArray("CV67 =9") << QByteArray("CV67") << true;
    QTest::newRow("another CV") << QByteArray("CV68=9") << QByteArray("CV67") << false;
    QTest::newRow("any CV") << QByteArray("CV670=5") << QByteArray("CV") << true;
    QTest::newRow("OK") << QByteArray("OK") << QByteArray("OK") << true;
    // Error lines start with "!" and do not match an awaited OK.
    QTest::newRow("error line") << QByteArray("!Out of range") << QByteArray("OK") << false;
    // An empty line matches nothing, not even the bare CV prefix.
    QTest::newRow("empty") << QByteArray() << QByteArray("CV") << false;
}

void TestServiceRules::replyMatches() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expect);
    QTEST(ReplyMatches(line, expect), "matches");
}

// Writes into a fresh temporary directory and reads the bytes back unchanged.
void TestServiceRules::atomicWrite() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.spt"));
    QString error;
    QVERIFY(WriteFileAtomically(path, "1\r\n", &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("1\r\n"));
    file.close();
    // A directory in the file's place: the write fails and says why.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    // The error string is filled in on failure.
    QVERIFY(!WriteFileAtomically(dir.filePath(QStringLiteral("taken")), "x", &error));
    QVERIFY(!error.isEmpty());
    // A path whose directory does not exist fails as well; its error text is not checked here.
    QVERIFY(!WriteFileAtomically(dir.filePath(QStringLiteral("missing/t.spt")), "x", &error));
}

// Runs under a QCoreApplication, since nothing here builds a widget.
QTEST_GUILESS_MAIN(TestServiceRules)
#include "tst_service_rules.moc"
