// The one reader of every file the program loads: a regular file is read whole
// up to its limit; a directory, a pipe, a device, a file past the limit or one
// that grows past it while read is refused at once, with the reason and
// nothing read.
#include "common/bounded_file.h"

#include "support/hostile_files.h"
#include "support/test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestBoundedFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsWholeUpToTheLimit_data();
    void readsWholeUpToTheLimit();
    void refused_data();
    void refused();
    void growingPastTheLimit();
    void unreadable();

private:
    QTemporaryDir* dir = nullptr;
};

void TestBoundedFile::init() {
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void TestBoundedFile::cleanup() {
    delete dir;
    dir = nullptr;
}

void TestBoundedFile::readsWholeUpToTheLimit_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("below") << QByteArray("12\r\n") << qint64(100);
    QTest::newRow("at the limit") << QByteArray("12\r\n") << qint64(4);
    QByteArray large(200000, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7);
    QTest::newRow("larger than one read") << large << qint64(large.size());
}

void TestBoundedFile::readsWholeUpToTheLimit() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, limit);
    const QString path = dir->filePath(QStringLiteral("file"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();
    QByteArray data("old");
    QString error;
    QVERIFY2(ReadBoundedFile(path, limit, &data, &error), qPrintable(error));
    QCOMPARE(data, content);
    QVERIFY(error.isEmpty());
    // Through a link to it as well.
    const QString link = dir->filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(path, link));
    QVERIFY2(ReadBoundedFile(link, limit, &data, &error), qPrintable(error));
    QCOMPARE(data, content);
}

void TestBoundedFile::refused_data() {
    QTest::addColumn<QString>("name"); // in the test's folder, or a path
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << QString() << QStringLiteral("is a directory");
    QTest::newRow("missing") << QStringLiteral("missing")
                             << QStringLiteral("No such file or directory");
    QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("not a regular file");
    QTest::newRow("link to a pipe")
        << QStringLiteral("pipe link") << QStringLiteral("not a regular file");
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("not a regular file");
    QTest::newRow("one byte past the limit")
        << QStringLiteral("1001") << QStringLiteral("file too large (1001 bytes, at most 1000)");
    QTest::newRow("1 GB") << QStringLiteral("1073741824")
                          << QStringLiteral("file too large (1073741824 bytes, at most 1000)");
}

void TestBoundedFile::refused() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QString path = dir->path();
    if (name.startsWith(u'/')) {
        path = name;
    } else if (name.startsWith(QLatin1String("pipe"))) {
        path = dir->filePath(QStringLiteral("pipe"));
        QVERIFY(MakeFifo(path));
        if (name != QLatin1String("pipe")) {
            QVERIFY(QFile::link(path, dir->filePath(name)));
            path = dir->filePath(name);
        }
    } else if (name == QLatin1String("missing")) {
        path = dir->filePath(name);
    } else if (!name.isEmpty()) {
        path = dir->filePath(QStringLiteral("sparse"));
        QVERIFY(MakeSparseFile(path, name.toLongLong()));
    }
    const FifoRelease release(dir->filePath(QStringLiteral("pipe")), 3000);
    const AddressSpaceCap cap(1024LL * 1024 * 1024);
    QByteArray data("old");
    QString error;
    bool read = true;
    const Cost cost = Measure([&] { read = ReadBoundedFile(path, 1000, &data, &error); });
    QVERIFY(!read);
    QCOMPARE(error, reason);
    QVERIFY(data.isEmpty());
    // A pipe's writer would be waited for until it is released after 3 s; the
    // bound leaves room for a busy machine.
    QVERIFY2(cost.ms < 2000, qPrintable(QString::number(cost.ms)));
    QVERIFY(!release.released());
    QVERIFY2(cost.peakGrowth < 1'000'000, qPrintable(QString::number(cost.peakGrowth)));
}

// A file whose size, as the system reports it, is 0 but which holds more (as
// files under /proc do) stands for one that grew after it was looked at:
// no more than the limit and one byte are ever read from it.
void TestBoundedFile::growingPastTheLimit() {
    const QString path = QStringLiteral("/proc/self/maps");
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), qint64(0));
    QByteArray data;
    QString error;
    QVERIFY2(ReadBoundedFile(path, 1 << 20, &data, &error), qPrintable(error));
    QVERIFY(data.size() > 100);
    const qint64 whole = data.size();
    QVERIFY(!ReadBoundedFile(path, 100, &data, &error));
    QCOMPARE(error, QStringLiteral("file too large (more than 100 bytes)"));
    QVERIFY(data.isEmpty());
    QVERIFY(ReadBoundedFile(path, whole + 4096, &data, &error));

    // One that would not end for gigabytes (eight bytes for every page of
    // the address space, read in multiples of eight) costs no more than its
    // limit.
    const QString endless = QStringLiteral("/proc/self/pagemap");
    QCOMPARE(QFileInfo(endless).size(), qint64(0));
    bool read = true;
    const Cost cost =
        Measure([&] { read = ReadBoundedFile(endless, (1 << 20) - 1, &data, &error); });
    QVERIFY(!read);
    QCOMPARE(error, QStringLiteral("file too large (more than 1048575 bytes)"));
    // On CPU time, which a busy machine does not raise: reading on for gigabytes
    // would take tens of seconds of it.
    QVERIFY2(cost.cpuMs >= 0 && cost.cpuMs < 500, qPrintable(QString::number(cost.cpuMs)));
    QVERIFY2(cost.peakGrowth < 8'000'000, qPrintable(QString::number(cost.peakGrowth)));
}

void TestBoundedFile::unreadable() {
    if (geteuid() == 0)
        QSKIP("root reads a file without read permission");
    const QString path = dir->filePath(QStringLiteral("locked"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    QByteArray data;
    QString error;
    QVERIFY(!ReadBoundedFile(path, 100, &data, &error));
    QCOMPARE(error, QStringLiteral("Permission denied"));
}

QTEST_GUILESS_MAIN(TestBoundedFile)
#include "tst_bounded_file.moc"
