#include <QtTest>
class TestServiceE2E : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestServiceE2E)
#include "tst_service_e2e.moc"
