// The in-memory INI text: the exact bytes written, the line ends and byte
// order mark read, values read exactly as written, lookups without regard to case, defaults, a file
// of 300,000 keys and writes that fail.
#include "common/ini_file.h"
#include "support/file_size_limit.h"

#include "support/test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Larger than any file these tests write.
constexpr qint64 kAnySize = 64 * 1024 * 1024;

// True only when the file opens and every byte goes out; a short write counts as a failure, so a
// test that checks this result never goes on with a truncated file.
bool WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each private slot is one test; the `_data` slots fill the rows that the slot of the same name
// without `_data` then reads with QFETCH.
class TestIniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesSectionsAndKeysInFirstWrittenOrder();
    void emptyObjectWritesNothing();
    void lineBreakInValueStoredAsBlank();
    void readsLineEnds_data();
    void readsLineEnds();
    void readsLooseLayout();
    void valuesReadAsWritten_data();
    void valuesReadAsWritten();
    void namesMatchWithoutCase();
    void readInteger_data();
    void readInteger();
    void readStringDefault();
    void eraseSectionAndClear();
    void utf8RoundTrip();
    void largeFileRoundTrip();
    void loadThatFailsLeavesNothing();
    void writeIntoMissingFolderFails();
    void writeIntoReadOnlyFolderFails();
    void failedWriteKeepsOldFile();
};

// Sections come out in the order they were first written, and a key keeps its place and its first
// spelling. "window" lands in [Window], and "WIDTH" overwrites Width where it stands. One blank
// line goes between sections, none after the last, and an empty value is written as "Image=".
void TestIniFile::writesSectionsAndKeysInFirstWrittenOrder() {
    IniFile ini;
    ini.WriteString("Window", "Width", "800");
    ini.WriteInteger("Window", "Height", 600);
    ini.WriteInteger("Eng_1", "Steps", 128);
    ini.WriteInteger("window", "Top", -5);      // back to the first section
    ini.WriteString("Window", "WIDTH", "1024"); // replaced where it stands
    ini.WriteString("Eng_1", "Label", "Shunter, blue");
    ini.WriteString("Track", "Image", "");
    QCOMPARE(ini.ToText(), QByteArray("[Window]\r\n"
                                      "Width=1024\r\n"
                                      "Height=600\r\n"
                                      "Top=-5\r\n"
                                      "\r\n"
                                      "[Eng_1]\r\n"
                                      "Steps=128\r\n"
                                      "Label=Shunter, blue\r\n"
                                      "\r\n"
                                      "[Track]\r\n"
                                      "Image=\r\n"));
}

// With no sections there is no text at all, not even a line end.
void TestIniFile::emptyObjectWritesNothing() {
    QCOMPARE(IniFile().ToText(), QByteArray());
}

// Each CR and each LF becomes one blank: "two\r\nlines\nhere" turns into "two" + two blanks +
// "lines" + one blank + "here", so the value stays on one line.
void TestIniFile::lineBreakInValueStoredAsBlank() {
    IniFile ini;
    ini.WriteString("A", "Label", "two\r\nlines\nhere");
    QCOMPARE(ini.ToText(), QByteArray("[A]\r\nLabel=two  lines here\r\n"));
}

// Every row holds the same six lines, the blank third one included; only the line ends differ.
void TestIniFile::readsLineEnds_data() {
    QTest::addColumn<QByteArray>("text");
    const QByteArray lines[] = {"[Window]", "Width=800", "", "[Eng_1]", "Label=Loco", "Address=3"};
    const auto join = [&lines](const QByteArray& end) {
        QByteArray out;
        for (const QByteArray& line : lines)
            out += line + end;
        return out;
    };
    QTest::newRow("LF") << join("\n");
    QTest::newRow("CR LF") << join("\r\n");
    QTest::newRow("CR") << join("\r");
    // The UTF-8 byte order mark in front has to be skipped, or the first section name would start
    // with it and the Window lookups would return their defaults.
    QTest::newRow("BOM, CR LF") << "\xEF\xBB\xBF" + join("\r\n");
    // The final CR LF is dropped, so the last value ends at the end of the text.
    QTest::newRow("no end after the last line") << join("\r\n").chopped(2);
    // "\n\r\n" is read as two line ends: LF ends the Width line and CR LF ends an empty one.
    QTest::newRow("mixed") << QByteArray(
        "[Window]\rWidth=800\n\r\n[Eng_1]\r\nLabel=Loco\nAddress=3");
}

void TestIniFile::readsLineEnds() {
    QFETCH(QByteArray, text);
    IniFile ini;
    ini.LoadFromText(text);
    QCOMPARE(ini.ReadInteger("Window", "Width", 0), 800);
    QCOMPARE(ini.ReadString("Eng_1", "Label", "?"), QStringLiteral("Loco"));
    QCOMPARE(ini.ReadInteger("Eng_1", "Address", 0), 3);
    // Whatever came in, the text goes out with CR LF and no byte order mark. The blank line that
    // was read is not kept as a line; the one blank line between the sections is the writer's own.
    QCOMPARE(ini.ToText(),
             QByteArray("[Window]\r\nWidth=800\r\n\r\n[Eng_1]\r\nLabel=Loco\r\nAddress=3\r\n"));
}

// A key before any section is dropped. Blanks inside the brackets go, and lines starting with ';'
// or without '=' are skipped. For a repeated key the first value wins. A later "[eng_1]" adds to
// the earlier section and keeps its spelling.
void TestIniFile::readsLooseLayout() {
    IniFile ini;
    ini.LoadFromText("Orphan=1\n"
                     "  [ Eng_1 ]  \n"
                     "; a comment\n"
                     "  Label = Big Boy \n"
                     "Label=second\n"
                     "no equals sign\n"
                     "Empty=\n"
                     "[Eng_2]\n"
                     "Label=x=y\n"
                     "[eng_1]\n"
                     "Address=7\n");
    QVERIFY(!ini.ValueExists("Eng_1", "Orphan"));
    QCOMPARE(ini.ReadString("Eng_1", "Label", "?"), QStringLiteral(" Big Boy "));
    QVERIFY(ini.ValueExists("Eng_1", "Empty"));
    QCOMPARE(ini.ReadString("Eng_1", "Empty", "?"), QString());
    QCOMPARE(ini.ReadString("Eng_2", "Label", "?"), QStringLiteral("x=y"));
    QCOMPARE(ini.ReadInteger("Eng_1", "Address", 0), 7);
    // Orphan, the second Label and the line without '=' are all gone from the text written back.
    QCOMPARE(ini.ToText(), QByteArray("[Eng_1]\r\nLabel= Big Boy \r\nEmpty=\r\nAddress=7\r\n\r\n"
                                      "[Eng_2]\r\nLabel=x=y\r\n"));
}

// Everything between the first '=' and the line end is the value; only the
// line end itself goes.
void TestIniFile::valuesReadAsWritten_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("blanks both sides, CR LF")
        << QByteArray("Label=  Yard entry  \r\n") << "  Yard entry  ";
    QTest::newRow("blank after, LF") << QByteArray("Label=5 \n") << "5 ";
    QTest::newRow("blank before, last line") << QByteArray("Label= Horn") << " Horn";
    QTest::newRow("blanks only") << QByteArray("Label=   \r\n") << "   ";
    QTest::newRow("tabs") << QByteArray("Label=\tBell\t\r\n") << "\tBell\t";
    // Blanks around the key go; those after the '=' stay in the value.
    QTest::newRow("blanks around the key") << QByteArray("  Label = Bell \r\n") << " Bell ";
    QTest::newRow("equals sign in the value") << QByteArray("Label= a = b \r\n") << " a = b ";
}

void TestIniFile::valuesReadAsWritten() {
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    IniFile ini;
    ini.LoadFromText("[Point_1]\r\n" + line);
    QCOMPARE(ini.ReadString("Point_1", "Label", "?"), value);
    // Read as a command or a number, the blanks around it are no part of it.
    QCOMPARE(ini.ReadTrimmedString("Point_1", "Label", "?"), value.trimmed());
    // The section has no Value key, so the default comes back untrimmed as given.
    QCOMPARE(ini.ReadTrimmedString("Point_1", "Value", "0"), QStringLiteral("0"));
    QString seen;
    // The section holds only Label, so the callback runs for that one key and `seen` ends up as
    // its value.
    ini.ForEachValue("Point_1", [&seen](const QString&, const QString& v) { seen = v; });
    QCOMPARE(seen, value);
    // Written back, read again: the same text.
    IniFile again;
    // Values are written without quotes, so blanks at either end survive the trip.
    again.LoadFromText(ini.ToText());
    QCOMPARE(again.ReadString("Point_1", "Label", "?"), value);
    QCOMPARE(again.ToText(), ini.ToText());
}

void TestIniFile::namesMatchWithoutCase() {
    IniFile ini;
    ini.LoadFromText("[Functions]\r\nFL_Label_Eng_3=Light\r\n");
    // Lookups ignore the case of both the section and the key names.
    QCOMPARE(ini.ReadString("FUNCTIONS", "fl_label_eng_3", "FL"), QStringLiteral("Light"));
    QVERIFY(ini.SectionExists("functions"));
    QVERIFY(ini.ValueExists("Functions", "FL_LABEL_ENG_3"));
    // A write under a lower-case name replaces the value but keeps the spelling first read, for
    // the section and the key alike.
    ini.WriteString("functions", "fl_label_eng_3", "Lamp");
    QCOMPARE(ini.ToText(), QByteArray("[Functions]\r\nFL_Label_Eng_3=Lamp\r\n"));
}

// Only decimal numbers are read, with an optional sign and blanks or tabs around them; leading
// zeros do not make a number octal. Anything else gives the default -1 that readInteger passes.
void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive") << QByteArray("128") << 128;
    QTest::newRow("negative") << QByteArray("-50") << -50;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("leading zero is no octal") << QByteArray("010") << 10;
    QTest::newRow("leading zeros, negative") << QByteArray("-0089") << -89;
    QTest::newRow("colour") << QByteArray("12632256") << 12632256;
    // The lowest int is read exactly, while one past the highest (2^31) falls back to the default.
    QTest::newRow("lowest") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("word") << QByteArray("ENG") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    QTest::newRow("trailing text") << QByteArray("12px") << -1;
    QTest::newRow("inner blank") << QByteArray("1 2") << -1;
    QTest::newRow("blanks around") << QByteArray("  640 ") << 640;
    QTest::newRow("tab before, negative") << QByteArray("\t-3") << -3;
    QTest::newRow("blanks only") << QByteArray("   ") << -1;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    IniFile ini;
    // The value goes straight after "Key=", so the blanks in a row reach the reader as written.
    ini.LoadFromText("[S]\nKey=" + value + "\n");
    QCOMPARE(ini.ReadInteger("S", "Key", -1), expected);
}

// The default comes back both for a key missing from a section that exists and for a section that
// is missing, for strings and integers alike.
void TestIniFile::readStringDefault() {
    IniFile ini;
    ini.LoadFromText("[S]\nKey=1\n");
    QCOMPARE(ini.ReadString("S", "Other", "ENG"), QStringLiteral("ENG"));
    QCOMPARE(ini.ReadString("T", "Key", "ENG"), QStringLiteral("ENG"));
    QCOMPARE(ini.ReadInteger("S", "Other", 17), 17);
    QCOMPARE(ini.ReadInteger("T", "Key", 17), 17);
}

void TestIniFile::eraseSectionAndClear() {
    IniFile ini;
    ini.LoadFromText("[A]\nk=1\n[B]\nk=2\n[C]\nk=3\n");
    // EraseSection also ignores case, and the sections after the erased one keep their values.
    ini.EraseSection("b");
    QVERIFY(!ini.SectionExists("B"));
    QCOMPARE(ini.ReadInteger("C", "k", 0), 3);
    // A section written again after erasure goes to the end, not to its old place.
    ini.WriteInteger("B", "k", 4);
    QCOMPARE(ini.ToText(), QByteArray("[A]\r\nk=1\r\n\r\n[C]\r\nk=3\r\n\r\n[B]\r\nk=4\r\n"));
    ini.Clear();
    QCOMPARE(ini.ToText(), QByteArray());
    QVERIFY(!ini.ValueExists("A", "k"));
}

void TestIniFile::utf8RoundTrip() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("utf8.dsf");
    const QString label = QStringLiteral("Lok \u00e4\u00df \u20ac");
    IniFile out;
    out.WriteString("Eng_1", "Label", label);
    QVERIFY(out.SaveToFile(name));
    // The file holds the label's UTF-8 bytes with no byte order mark in front.
    QCOMPARE(ReadAll(name), "[Eng_1]\r\nLabel=" + label.toUtf8() + "\r\n");
    IniFile in;
    QVERIFY(in.LoadFromFile(name, kAnySize));
    QCOMPARE(in.ReadString("eng_1", "label", ""), label);
}

void TestIniFile::largeFileRoundTrip() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("large.dsf");
    constexpr int kKeys = 300000;
    // key(i) is F{i % 29}_Label_Eng_{i / 29 + 1}, e.g. i = 30 gives F1_Label_Eng_2. Each i gives a
    // different pair, so all 300,000 keys are distinct.
    const auto key = [](int i) {
        return QStringLiteral("F%1_Label_Eng_%2").arg(i % 29).arg(i / 29 + 1);
    };
    IniFile out;
    out.WriteInteger("Window", "Width", 800);
    for (int i = 0; i < kKeys; ++i)
        out.WriteString("Functions", key(i), QString::number(i));
    out.WriteInteger("Engine_Forms", "Count", 0);
    QVERIFY(out.SaveToFile(name));

    IniFile in;
    QVERIFY(in.LoadFromFile(name, kAnySize));
    for (int i = 0; i < kKeys; ++i)
        QCOMPARE(in.ReadInteger("functions", key(i).toLower(), -1), i);
    QCOMPARE(in.ReadInteger("Engine_Forms", "Count", -1), 0);
    // Reading the file and writing it back gives the same bytes.
    QCOMPARE(in.ToText(), ReadAll(name));
}

void TestIniFile::loadThatFailsLeavesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini;
    ini.WriteInteger("A", "k", 1);
    QString error;
    // A load that fails also empties what was there before, as the empty text after it shows.
    QVERIFY(!ini.LoadFromFile(dir.filePath("none.dsf"), kAnySize, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(ini.ToText(), QByteArray());

    // One byte past the limit the caller gives is refused, at it is read.
    const QString name = dir.filePath("limit.dsf");
    const QByteArray text = "[A]\r\nk=1\r\n";
    QVERIFY(WriteBytes(name, text));
    ini.WriteInteger("A", "k", 2);
    error.clear();
    // A limit of 9 bytes for a 10-byte file is refused, and the earlier k=2 is dropped with it.
    QVERIFY(!ini.LoadFromFile(name, text.size() - 1, &error));
    QVERIFY2(error.startsWith(QStringLiteral("file too large")), qPrintable(error));
    QCOMPARE(ini.ToText(), QByteArray());
    // A limit equal to the file size is enough.
    QVERIFY(ini.LoadFromFile(name, text.size(), &error));
    QCOMPARE(ini.ReadInteger("A", "k", 0), 1);
}

void TestIniFile::writeIntoMissingFolderFails() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini;
    ini.WriteInteger("A", "k", 1);
    QString error;
    // The folder is not created, so the save fails and leaves no file behind.
    QVERIFY(!ini.SaveToFile(dir.filePath("missing/layout.dsf"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("missing/layout.dsf")));
}

void TestIniFile::writeIntoReadOnlyFolderFails() {
    if (geteuid() == 0)
        QSKIP("folder permissions do not bind root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("layout.dsf");
    QVERIFY(WriteBytes(name, "[Old]\r\nk=1\r\n"));
    // With read and execute only, no new file can be made in the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    IniFile ini;
    ini.WriteInteger("New", "k", 2);
    QString error;
    const bool saved = ini.SaveToFile(name, &error);
    // Write permission is restored before any check, because a failing QVERIFY returns at once and
    // QTemporaryDir could not remove a read-only folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    // The file already there is untouched.
    QCOMPARE(ReadAll(name), QByteArray("[Old]\r\nk=1\r\n"));
}

void TestIniFile::failedWriteKeepsOldFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("layout.dsf");
    const QByteArray old = "[Old]\r\nk=1\r\n";
    QVERIFY(WriteBytes(name, old));
    IniFile ini;
    // The lines "Key_0=0\r\n" to "Key_999=999\r\n" plus "[New]\r\n" come to 12,787 bytes, about
    // three times the 4096-byte limit.
    for (int i = 0; i < 1000; ++i)
        ini.WriteInteger("New", QStringLiteral("Key_%1").arg(i), i);
    QString error;
    bool saved = true;
    {
        // The braces end the limit object's life before the checks below.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        saved = ini.SaveToFile(name, &error);
    }
    QVERIFY(!saved);
    // The error is the system's own text for EFBIG.
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(ReadAll(name), old);
    // Only layout.dsf remains, so nothing written during the failed save is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"layout.dsf"});
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
