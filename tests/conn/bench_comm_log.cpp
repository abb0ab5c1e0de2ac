// The log must keep up with a flood of traffic: adding a line costs the same
// with 200 lines kept (one removed per line added) as with 60,000 kept.
#include "app/windows.h"
#include "link/commdiag.h"

#include <QtTest>

class BenchCommLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void addToLog_data();
    void addToLog();

private:
    QByteArray filledFor;
};

void BenchCommLog::initTestCase() {
    CreateAllWindows();
}

void BenchCommLog::cleanupTestCase() {
    DestroyAllWindows();
}

void BenchCommLog::addToLog_data() {
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("shown");
    QTest::newRow("200 lines, hidden") << 200 << false;
    QTest::newRow("60000 lines, hidden") << 60000 << false;
    QTest::newRow("200 lines, shown") << 200 << true;
    QTest::newRow("60000 lines, shown") << 60000 << true;
}

void BenchCommLog::addToLog() {
    QFETCH(int, kept);
    QFETCH(bool, shown);
    // The benchmark runs this function several times per row; fill the log once.
    if (filledFor != QTest::currentDataTag()) {
        filledFor = QTest::currentDataTag();
        CommDiagForm->close();
        CommDiagForm->pumoClearClick();
        CommDiagForm->KeepAllLines = kept > 200;
        for (int i = 0; i < kept + 10; ++i)
            CommDiagForm->AddToLog("E" + QByteArray::number(i), false);
        if (shown) {
            CommDiagForm->show();
            QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm));
        }
    }
    const int before = CommDiagForm->LineCount();
    QVERIFY(before > kept);
    int added = 0;
    QBENCHMARK {
        CommDiagForm->AddToLog("CST:0:128:L:0:3:0:0:2500:3200:40", false);
        ++added;
    }
    // With the limit the log stays level; without it every line stays.
    QCOMPARE(CommDiagForm->LineCount(), kept > 200 ? before + added : before);
}

QTEST_MAIN(BenchCommLog)
#include "bench_comm_log.moc"
