// What the layout loader decides without widgets: bounded counts, addresses
// and window scales with a note of each value replaced, positions kept on the
// screen, speed-step letters, the warnings' texts, and files it refuses to read.
#include "common/ini_file.h"
#include "track/eng_cab.h"
#include "track/layout_format.h"

#include "support/hostile_files.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

class TestLayoutLoadCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void count_data();
    void count();
    void engineWindowAddress_data();
    void engineWindowAddress();
    void windowScale_data();
    void windowScale();
    void scaleAcrossLanguages_data();
    void scaleAcrossLanguages();
    void engineButtonAddress();
    void functionLabelKey_data();
    void functionLabelKey();
    void stepModeOfSteps();
    void scaleNumeratorHalvesToEven();
    void clampOntoScreen_data();
    void clampOntoScreen();
    void addressingWarning();
    void replacedKeysWarningCutShort();
    void unreadableFiles();
};

namespace {

IniFile Ini(const QByteArray& text) {
    IniFile ini;
    ini.LoadFromText(text);
    return ini;
}

} // namespace

// Runs registered for a decimal point and a decimal comma name the separator
// their locale must give.
void TestLayoutLoadCore::initTestCase() {
    const QString point = qEnvironmentVariable("VANTREL_EXPECT_DECIMAL_POINT");
    if (!point.isEmpty())
        QCOMPARE(QLocale::system().decimalPoint(), point);
}

void TestLayoutLoadCore::count_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("note");
    QTest::newRow("missing") << QByteArray("[Engine]\r\n") << 0 << "";
    QTest::newRow("in range") << QByteArray("[Engine]\r\nCount=25\r\n") << 25 << "";
    QTest::newRow("cap") << QByteArray("[Engine]\r\nCount=1024\r\n") << 1024 << "";
    QTest::newRow("no number") << QByteArray("[Engine]\r\nCount=many\r\n") << 0 << "";
    QTest::newRow("negative") << QByteArray("[Engine]\r\nCount=-5\r\n") << 0
                              << "[Engine] Count=-5 read as 0";
    QTest::newRow("one above cap")
        << QByteArray("[Engine]\r\nCount=1025\r\n") << 1024 << "[Engine] Count=1025 read as 1024";
    QTest::newRow("above cap") << QByteArray("[Engine]\r\nCount=2000000000\r\n") << 1024
                               << "[Engine] Count=2000000000 read as 1024";
}

void TestLayoutLoadCore::count() {
    QFETCH(QByteArray, text);
    QFETCH(int, read);
    QFETCH(QString, note);
    const IniFile ini = Ini(text);
    LayoutReader reader(ini);
    QCOMPARE(reader.Count("Engine", "Count", kMaxEngineButtons), read);
    QCOMPARE(reader.Replaced(), note.isEmpty() ? QStringList() : QStringList{note});
}

void TestLayoutLoadCore::engineWindowAddress_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("noted");
    QTest::newRow("missing") << QByteArray() << 3 << false;
    QTest::newRow("first") << QByteArray("1") << 1 << false;
    QTest::newRow("last") << QByteArray("10239") << 10239 << false;
    QTest::newRow("zero") << QByteArray("0") << 3 << true;
    QTest::newRow("past the table") << QByteArray("10240") << 3 << true;
    QTest::newRow("past 16 bits") << QByteArray("65539") << 3 << true;
    QTest::newRow("negative") << QByteArray("-1") << 3 << true;
}

void TestLayoutLoadCore::engineWindowAddress() {
    QFETCH(QByteArray, value);
    QFETCH(int, read);
    QFETCH(bool, noted);
    const IniFile ini = Ini("[Engine_Window_0]\r\n" +
                            (value.isEmpty() ? QByteArray() : "Address=" + value + "\r\n"));
    LayoutReader reader(ini);
    QCOMPARE(reader.EngineWindowAddress("Engine_Window_0"), read);
    QCOMPARE(reader.Replaced(),
             noted ? QStringList{"[Engine_Window_0] Address=" + value + " read as 3"}
                   : QStringList());
}

void TestLayoutLoadCore::windowScale_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("read");
    QTest::addColumn<QString>("readAs"); // empty when the value is not replaced
    QTest::newRow("missing") << QString() << 1.0 << "";
    QTest::newRow("point") << "1.5" << 1.5 << "";
    QTest::newRow("comma") << "1,5" << 1.5 << "";
    QTest::newRow("two steps down") << "0.9025" << 0.9025 << "";
    QTest::newRow("largest") << "4" << 4.0 << "";
    QTest::newRow("past the largest") << "4.01" << 4.0 << "4";
    QTest::newRow("twenty") << "20" << 4.0 << "4";
    QTest::newRow("past 32 bits") << "21474837" << 4.0 << "4";
    QTest::newRow("huge") << "1e300" << 4.0 << "4";
    QTest::newRow("no number") << "big" << 1.0 << "";
    QTest::newRow("zero") << "0" << 1.0 << "1";
    // Whichever separator is the user's, a negative scale is named.
    QTest::newRow("negative, point") << "-1.5" << 1.0 << "1";
    QTest::newRow("negative, comma") << "-1,5" << 1.0 << "1";
    QTest::newRow("negative whole") << "-2" << 1.0 << "1";
    QTest::newRow("minus alone") << "-" << 1.0 << "";
    QTest::newRow("two minus signs") << "--1.5" << 1.0 << "";
    QTest::newRow("rounds to nothing") << "0.004" << 1.0 << "1";
    QTest::newRow("infinite") << "inf" << 1.0 << "1";
    QTest::newRow("nan") << "nan" << 1.0 << "1";
    // Written in Arabic: by this program, and by older builds with the
    // locale's own digits.
    QTest::newRow("Arabic separator") << QStringLiteral("1\u066B5") << 1.5 << "";
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u066B\u0665") << 1.5 << "";
    QTest::newRow("Arabic-Indic, past the largest")
        << QStringLiteral("\u0664\u066B\u0660\u0661") << 4.0 << QStringLiteral("4");
}

void TestLayoutLoadCore::windowScale() {
    QFETCH(QString, value);
    QFETCH(double, read);
    QFETCH(QString, readAs);
    const IniFile ini =
        Ini("[W]\r\n" + (value.isNull() ? QByteArray() : "WindowScale=" + value.toUtf8() + "\r\n"));
    LayoutReader reader(ini);
    QCOMPARE(reader.WindowScale("W"), read);
    QCOMPARE(reader.Replaced(),
             readAs.isEmpty() ? QStringList()
                              : QStringList{"[W] WindowScale=" + value + " read as " + readAs});
}

void TestLayoutLoadCore::scaleAcrossLanguages_data() {
    QTest::addColumn<QString>("text"); // as saved
    QTest::addColumn<QString>("loadedIn");
    QTest::addColumn<double>("scale");
    const QStringList languages{"C", "en_US", "de_DE", "fr_FR", "tr_TR", "ar_EG", "fa_IR"};
    for (const double scale : {1.5, 0.9025}) {
        for (const char* savedIn : {"ar_EG", "de_DE", "C"}) {
            const QString text = WindowScaleText(scale, QLocale(QLatin1String(savedIn)));
            for (const QString& loadedIn : languages)
                QTest::addRow("%g saved in %s, loaded in %s", scale, savedIn, qPrintable(loadedIn))
                    << text << loadedIn << scale;
        }
    }
    // An older build wrote the locale's own digits.
    for (const QString& loadedIn : languages)
        QTest::addRow("Arabic-Indic digits loaded in %s", qPrintable(loadedIn))
            << QStringLiteral("\u0661\u066B\u0665") << loadedIn << 1.5;
}

// A layout keeps its window scales, without a note, when the file or the
// user's language moves.
void TestLayoutLoadCore::scaleAcrossLanguages() {
    QFETCH(QString, text);
    QFETCH(QString, loadedIn);
    QFETCH(double, scale);
    const IniFile ini = Ini("[W]\r\nWindowScale=" + text.toUtf8() + "\r\n");
    LayoutReader reader(ini, QLocale(loadedIn));
    QCOMPARE(reader.WindowScale("W"), scale);
    QCOMPARE(reader.Replaced(), QStringList());
}

void TestLayoutLoadCore::engineButtonAddress() {
    QCOMPARE(EngineButtonAddress(1), 1);
    QCOMPARE(EngineButtonAddress(10239), 10239);
    QCOMPARE(EngineButtonAddress(0), 3);
    QCOMPARE(EngineButtonAddress(10240), 3);
    QCOMPARE(EngineButtonAddress(-7), 3);
    QVERIFY(EngineAddressOutOfRange(128, 127));
    QVERIFY(!EngineAddressOutOfRange(127, 127));
    QVERIFY(!EngineAddressOutOfRange(10239, 10239));
    QVERIFY(EngineAddressOutOfRange(10240, 10239));
    QVERIFY(EngineAddressOutOfRange(0, 10239));
}

void TestLayoutLoadCore::functionLabelKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("address"); // 0: no label key
    QTest::addColumn<int>("function");
    QTest::newRow("FL") << "FL_Label_Eng_7" << 7 << 0;
    QTest::newRow("F1") << "F1_Label_Eng_1" << 1 << 1;
    QTest::newRow("F28 last") << "F28_Label_Eng_10239" << 10239 << 28;
    QTest::newRow("any case") << "f5_LABEL_eng_42" << 42 << 5;
    QTest::newRow("fl any case") << "fL_label_Eng_3" << 3 << 0;
    QTest::newRow("F0") << "F0_Label_Eng_7" << 0 << 0;
    QTest::newRow("F29") << "F29_Label_Eng_7" << 0 << 0;
    QTest::newRow("leading zero function") << "F05_Label_Eng_7" << 0 << 0;
    QTest::newRow("leading zero address") << "F5_Label_Eng_07" << 0 << 0;
    QTest::newRow("address 0") << "F5_Label_Eng_0" << 0 << 0;
    QTest::newRow("address past the table") << "F5_Label_Eng_10240" << 0 << 0;
    QTest::newRow("huge address") << "F5_Label_Eng_99999999999" << 0 << 0;
    QTest::newRow("signed") << "F5_Label_Eng_+7" << 0 << 0;
    QTest::newRow("colour") << "F5_Colour" << 0 << 0;
    QTest::newRow("panel") << "PanelSize" << 0 << 0;
    QTest::newRow("no function") << "F_Label_Eng_7" << 0 << 0;
    QTest::newRow("trailing") << "F5_Label_Eng_7x" << 0 << 0;
    QTest::newRow("other digits") << QString::fromUtf8("F5_Label_Eng_٧") << 0 << 0;
}

void TestLayoutLoadCore::functionLabelKey() {
    QFETCH(QString, key);
    QFETCH(int, address);
    QFETCH(int, function);
    const std::optional<LabelKey> label = FunctionLabelKey(key);
    QCOMPARE(label.has_value(), address != 0);
    if (label) {
        QCOMPARE(label->address, address);
        QCOMPARE(label->function, function);
    }
}

void TestLayoutLoadCore::stepModeOfSteps() {
    QCOMPARE(StepModeOfSteps(28), 'y');
    QCOMPARE(StepModeOfSteps(128), 'j');
    QCOMPARE(StepModeOfSteps(0), '\0');
    QCOMPARE(StepModeOfSteps(14), '\0');
    QCOMPARE(StepModeOfSteps(126), '\0');
}

void TestLayoutLoadCore::scaleNumeratorHalvesToEven() {
    QCOMPARE(ScaleNumerator(1.5), 150);
    QCOMPARE(ScaleNumerator(1.05), 105);
    QCOMPARE(ScaleNumerator(0.125), 12);
    QCOMPARE(ScaleNumerator(0.375), 38);
    QCOMPARE(ScaleNumerator(0.9975), 100);
}

void TestLayoutLoadCore::clampOntoScreen_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");
    QTest::newRow("inside") << 100 << 131 << 100;
    QTest::newRow("above the top") << -50 << 131 << 0;
    QTest::newRow("past the edge") << 750 << 131 << 669;
    QTest::newRow("at the edge") << 669 << 131 << 669;
    QTest::newRow("far past") << std::numeric_limits<int>::max() << 131 << 669;
    QTest::newRow("far before") << std::numeric_limits<int>::min() << 131 << 0;
    QTest::newRow("larger than the screen") << 10 << 900 << 0;
}

void TestLayoutLoadCore::clampOntoScreen() {
    QFETCH(int, position);
    QFETCH(int, size);
    QFETCH(int, expected);
    QCOMPARE(ClampOntoScreen(position, size, 800), expected);
}

void TestLayoutLoadCore::addressingWarning() {
    QCOMPARE(AddressingWarning("Shunter ENG ", 127),
             QStringLiteral("The controller is set for 7 bit addressing.\r\n"
                            "There are addresses loaded outside this range:\r\nShunter ENG"));
    QCOMPARE(AddressingWarning(" Shunter ENG ", 10239),
             QStringLiteral("The controller is set for 14 bit addressing.\r\n"
                            "There are addresses loaded outside this range:\r\n Shunter ENG "));
}

void TestLayoutLoadCore::replacedKeysWarningCutShort() {
    QCOMPARE(ReplacedKeysWarning({}), QString());
    QCOMPARE(ReplacedKeysWarning({"[A] B=0 read as 3"}),
             QStringLiteral("Values outside their range were replaced:\r\n[A] B=0 read as 3"));
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << QStringLiteral("[E%1] Address=0 read as 3").arg(i);
    const QString text = ReplacedKeysWarning(many);
    QCOMPARE(text.count(QStringLiteral("\r\n")), 21);
    QVERIFY(text.contains(QStringLiteral("[E19] Address=0")));
    QVERIFY(!text.contains(QStringLiteral("[E20] Address=0")));
    QVERIFY(text.endsWith(QStringLiteral("\r\nand 5 more.")));
}

void TestLayoutLoadCore::unreadableFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini;
    QString error;
    QVERIFY(!ReadLayoutFile(dir.path(), ini, &error));
    QVERIFY2(error.contains(QStringLiteral("directory")), qPrintable(error));
    error.clear();
    QVERIFY(!ReadLayoutFile(dir.filePath("none.dsf"), ini, &error));
    QVERIFY(!error.isEmpty());

    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.dsf"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    error.clear();
    const FifoRelease release(dir.filePath("pipe.dsf"), 3000);
    QVERIFY(!ReadLayoutFile(dir.filePath("pipe.dsf"), ini, &error));
    QVERIFY(!release.released());
    QCOMPARE(error, QStringLiteral("not a regular file"));

    QFile big(dir.filePath("big.dsf"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(kMaxLayoutFileBytes + 1)); // sparse: takes no disk space
    big.close();
    error.clear();
    QVERIFY(!ReadLayoutFile(big.fileName(), ini, &error));
    QVERIFY2(error.startsWith(QStringLiteral("file too large")), qPrintable(error));

    QFile good(dir.filePath("good.dsf"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("[Engine]\r\nCount=2\r\n");
    good.close();
    QVERIFY(ReadLayoutFile(good.fileName(), ini, &error));
    QCOMPARE(ini.ReadInteger("Engine", "Count", 0), 2);

    if (geteuid() != 0) {
        QVERIFY(good.setPermissions(QFileDevice::WriteOwner));
        QVERIFY(!ReadLayoutFile(good.fileName(), ini, &error));
        QVERIFY(!error.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestLayoutLoadCore)
#include "tst_layout_load_core.moc"
