// The cost of building one packet text, per builder.
#include "track/dcc_packets.h"

#include <QtTest>

// Each slot times one packet builder inside QBENCHMARK, which runs its block as many times as Qt
// Test needs for a stable figure.
class BenchDccPackets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void basicAccessory();
    void extendedAccessory();
    void functionGroup();
    void featureExpansion();
    void withRepeats();
};

// The addresses vary so that nothing is folded away; the lengths are summed
// and checked so that the result is used.
void BenchDccPackets::basicAccessory() {
    qsizetype length = 0;
    quint16 address = 0;
    QBENCHMARK {
        length += BasicAccessoryPacket(address, quint8(address & 7), 1, false).size();
        address = (address + 1) % 512;
    }
    QVERIFY(length > 0);
}

void BenchDccPackets::extendedAccessory() {
    qsizetype length = 0;
    quint16 address = 0;
    QBENCHMARK {
        length += Dcc::ExtendedAccessoryFor(address, 5, false, Dcc::AddressCoding::Method1).size();
        address = (address + 1) % 2044;
    }
    QVERIFY(length > 0);
}

void BenchDccPackets::functionGroup() {
    qsizetype length = 0;
    quint16 address = 1;
    QBENCHMARK {
        length += Dcc::FunctionGroupPacket(address, Dcc::kGroupOne, 0x11, false, true).size();
        address = address % Dcc::kMaxLongAddress + 1;
    }
    QVERIFY(length > 0);
}

void BenchDccPackets::featureExpansion() {
    qsizetype length = 0;
    quint16 address = 1;
    QBENCHMARK {
        length +=
            Dcc::FeatureExpansionPacket(address, Dcc::kExpansionF21, 0x80, false, true).size();
        address = address % Dcc::kMaxLongAddress + 1;
    }
    QVERIFY(length > 0);
}

void BenchDccPackets::withRepeats() {
    qsizetype length = 0;
    const QString packet = QStringLiteral("0A919B");
    int count = 1;
    QBENCHMARK {
        length += Dcc::WithRepeats(packet, count).size();
        count = count % 9 + 1;
    }
    QVERIFY(length > 0);
}

// QTEST_MAIN supplies main(), which runs every private slot in order.
QTEST_MAIN(BenchDccPackets)
#include "bench_dcc_packets.moc"
