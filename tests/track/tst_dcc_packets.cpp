// The packet builders: exact bytes for known packets, then every address of
// each range decoded back per the NMRA bit layouts.
#include "track/dcc_packets.h"

#include <QtTest>

namespace {

// The bytes of a packet text, check byte included; empty when the text is
// not pairs of upper-case hexadecimal digits.
QList<int> Bytes(const QString& text) {
    // Text is read two characters at a time, high digit first, so "0A919B" gives {0x0A, 0x91,
    // 0x9B}; an odd length, or any character outside 0-9 and A-F (lower case included), yields an
    // empty list, which the size checks in the tests then reject.
    QList<int> out;
    if (text.size() % 2 != 0)
        return {};
    for (qsizetype i = 0; i < text.size(); i += 2) {
        int byte = 0;
        for (QChar c : text.mid(i, 2)) {
            const int digit = c >= u'0' && c <= u'9'   ? c.unicode() - '0'
                              : c >= u'A' && c <= u'F' ? c.unicode() - 'A' + 10
                                                       : -1;
            if (digit < 0)
                return {};
            byte = byte * 16 + digit;
        }
        out << byte;
    }
    return out;
}

// A well-formed packet XORs to zero because its last byte is the XOR of all the others: for
// "0A919B", 0x0A ^ 0x91 = 0x9B, which is the check byte.
int Xor(const QList<int>& bytes) {
    int x = 0;
    for (int b : bytes)
        x ^= b;
    return x;
}

// Bits 8..6 of a 9-bit accessory address, stored inverted in bits 6..4.
int HighBits(int byte2) {
    // For "BF8837", byte 2 is 0x88; inverting it and shifting gives 7 in the low three bits, moved
    // up to 448. With the low six bits 0x3F of byte 1 that makes 511, the index of user accessory
    // 512.
    return ((~byte2 >> 4) & 0x07) << 6;
}

struct MultiFunction {
    int address = -1; // 0 broadcast
    bool longForm = false;
    QList<int> rest; // instruction bytes without the check byte
};

MultiFunction DecodeMultiFunction(const QList<int>& bytes) {
    MultiFunction m;
    // Fewer than three bytes leaves the address at -1, so a truncated or unreadable packet never
    // matches a real address.
    if (bytes.size() < 3)
        return m;
    // When the top two bits of the first byte are set, the address takes two bytes. For "C3E880AB"
    // it is (0x03 << 8) | 0xE8 = 1000, and rest is {0x80}. Otherwise the first byte alone is the
    // address: 0x0A = 10 for "0A919B". In both cases rest drops the check byte.
    if ((bytes[0] & 0xC0) == 0xC0) {
        m.longForm = true;
        m.address = ((bytes[0] & 0x3F) << 8) | bytes[1];
        m.rest = bytes.mid(2, bytes.size() - 3);
    } else {
        m.address = bytes[0];
        m.rest = bytes.mid(1, bytes.size() - 2);
    }
    return m;
}

} // namespace

class TestDccPackets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownPackets_data();
    void knownPackets();
    void repeats_data();
    void repeats();
    void multiFunctionAddressOK_data();
    void multiFunctionAddressOK();
    void extraBitsKeepTheInstruction();
    void basicAccessoryEveryAddress();
    void extendedAccessoryEveryAddress_data();
    void extendedAccessoryEveryAddress();
    void shortAddressesEveryInstruction();
    void longAddressesEveryInstruction();
};

void TestDccPackets::knownPackets_data() {
    using Dcc::AddressCoding;
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QString>("expected");
    const auto m1 = AddressCoding::Method1;
    const auto m2 = AddressCoding::Method2;
    QTest::newRow("basic 1 out 0 C1") << BasicAccessoryPacket(0, 0, 1, false) << "80F878";
    QTest::newRow("basic 1 out 0 C0") << BasicAccessoryPacket(0, 0, 0, false) << "80F070";
    QTest::newRow("basic 2 out 5 C1") << BasicAccessoryPacket(1, 5, 1, false) << "81FD7C";
    QTest::newRow("basic 512") << BasicAccessoryPacket(511, 0, 1, false) << "BF8837";
    // Broadcast ignores the given address and produces exactly the packet of index 511.
    QTest::newRow("basic broadcast") << BasicAccessoryPacket(17, 0, 1, true) << "BF8837";
    // Any non-zero C sets the single C bit, so 7 gives the same bytes as 1.
    QTest::newRow("basic C any non-zero") << BasicAccessoryPacket(0, 0, 7, false) << "80F878";
    // Index 0 gives decoder 1 with Method1 (first byte 0x81) and decoder 0 with Method2 (first
    // byte 0x80).
    QTest::newRow("ext 1 method 1") << Dcc::ExtendedAccessoryFor(0, 0, false, m1) << "817100F0";
    QTest::newRow("ext 1 method 2") << Dcc::ExtendedAccessoryFor(0, 0, false, m2) << "807100F1";
    QTest::newRow("ext 2044 method 1")
        << Dcc::ExtendedAccessoryFor(2043, 0, false, m1) << "BF0700B8";
    QTest::newRow("ext 2044 method 2")
        << Dcc::ExtendedAccessoryFor(2043, 0, false, m2) << "BE0700B9";
    QTest::newRow("ext broadcast method 1")
        << Dcc::ExtendedAccessoryFor(99, 5, true, m1) << "BF0705BD";
    // With broadcast both codings give the same bytes, because the decoder and pair fields come
    // out all ones whatever the method.
    QTest::newRow("ext broadcast method 2")
        << Dcc::ExtendedAccessoryFor(99, 5, true, m2) << "BF0705BD";
    QTest::newRow("ext aspect 255") << Dcc::ExtendedAccessoryFor(0, 255, false, m1) << "8171FF0F";
    QTest::newRow("ext plain") << ExtendedAccessoryPacket(1, 2, 3) << "827303F2";
    QTest::newRow("short FL F1") << Dcc::FunctionGroupPacket(10, Dcc::kGroupOne, 0x11, false, false)
                                 << "0A919B";
    QTest::newRow("short nothing")
        << Dcc::FunctionGroupPacket(10, Dcc::kGroupOne, 0, false, false) << "0A808A";
    QTest::newRow("short F5") << Dcc::FunctionGroupPacket(10, Dcc::kGroupTwoF5F8, 0x01, false,
                                                          false)
                              << "0AB1BB";
    QTest::newRow("short F12") << Dcc::FunctionGroupPacket(10, Dcc::kGroupTwoF9F12, 0x08, false,
                                                           false)
                               << "0AA8A2";
    QTest::newRow("broadcast FL") << Dcc::FunctionGroupPacket(10, Dcc::kGroupOne, 0x10, true, false)
                                  << "009090";
    QTest::newRow("long 1000") << Dcc::FunctionGroupPacket(1000, Dcc::kGroupOne, 0, false, true)
                               << "C3E880AB";
    QTest::newRow("long 3") << Dcc::FunctionGroupPacket(3, Dcc::kGroupOne, 0, false, true)
                            << "C0038043";
    // Broadcast uses the single address byte 0x00 even when the long form is asked for, so the
    // packet stays three bytes.
    QTest::newRow("broadcast wins over long")
        << Dcc::FunctionGroupPacket(1000, Dcc::kGroupOne, 0x10, true, true) << "009090";
    QTest::newRow("F13") << Dcc::FeatureExpansionPacket(10, Dcc::kExpansionF13, 0x01, false, false)
                         << "0ADE01D5";
    QTest::newRow("F13..F20") << Dcc::FeatureExpansionPacket(10, Dcc::kExpansionF13, 0xFF, false,
                                                             false)
                              << "0ADEFF2B";
    // Long address 10234 is (0x27 << 8) | 0xFA, which gives first byte 0xE7, the highest value the
    // long-address range check further down allows.
    QTest::newRow("F28 long 10234")
        << Dcc::FeatureExpansionPacket(10234, Dcc::kExpansionF21, 0x80, false, true)
        << "E7FADF8042";
    QTest::newRow("F21 broadcast")
        << Dcc::FeatureExpansionPacket(10, Dcc::kExpansionF21, 0x01, true, false) << "00DF01DE";
}

void TestDccPackets::knownPackets() {
    QFETCH(QString, packet);
    QFETCH(QString, expected);
    QCOMPARE(packet, expected);
}

void TestDccPackets::repeats_data() {
    QTest::addColumn<QString>("packet");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3") << "0A919B" << 3 << "0A919B*3";
    QTest::newRow("9") << "0A919B" << 9 << "0A919B*9";
    // A count above 1 appends "*" and the count; a count of 1 leaves the packet as it is, and an
    // empty packet gets no suffix.
    QTest::newRow("1 adds nothing") << "0A919B" << 1 << "0A919B";
    QTest::newRow("empty stays empty") << "" << 3 << "";
}

void TestDccPackets::repeats() {
    QFETCH(QString, packet);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(Dcc::WithRepeats(packet, count), expected);
}

void TestDccPackets::multiFunctionAddressOK_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<bool>("longForm");
    QTest::addColumn<bool>("ok");
    // The short form tops out at 127; 128 needs the long form, while broadcast accepts the address
    // whatever the form.
    QTest::newRow("127 short") << 127 << false << false << true;
    QTest::newRow("128 short") << 128 << false << false << false;
    QTest::newRow("128 long") << 128 << false << true << true;
    QTest::newRow("128 broadcast") << 128 << true << false << true;
    QTest::newRow("10234 short") << 10234 << false << false << false;
}

void TestDccPackets::multiFunctionAddressOK() {
    QFETCH(int, address);
    QFETCH(bool, broadcast);
    QFETCH(bool, longForm);
    QFETCH(bool, ok);
    QCOMPARE(Dcc::MultiFunctionAddressOK(address, broadcast, longForm), ok);
}

void TestDccPackets::extraBitsKeepTheInstruction() {
    // Only the bits that fit the group survive. For the first group 0xFF becomes 0x80 | 0x1F =
    // 0x9F, with check 0x0A ^ 0x9F = 0x95; the other two groups give 0xBF and 0xAF.
    QCOMPARE(Dcc::FunctionGroupPacket(10, Dcc::kGroupOne, 0xFF, false, false), "0A9F95");
    QCOMPARE(Dcc::FunctionGroupPacket(10, Dcc::kGroupTwoF5F8, 0xFF, false, false), "0ABFB5");
    QCOMPARE(Dcc::FunctionGroupPacket(10, Dcc::kGroupTwoF9F12, 0xFF, false, false), "0AAFA5");
}

// Covers all 512 user addresses, eight outputs and both C values, 8192 packets in all, each
// decoded field by field back to its inputs; user n is passed as index n - 1.
void TestDccPackets::basicAccessoryEveryAddress() {
    for (int user = 1; user <= 512; ++user)
        for (int output = 0; output < 8; ++output)
            for (int c = 0; c < 2; ++c) {
                const QString text =
                    BasicAccessoryPacket(quint16(user - 1), quint8(output), c, false);
                const QList<int> b = Bytes(text);
                QCOMPARE(b.size(), 3);
                QCOMPARE(Xor(b), 0);
                QCOMPARE(b[0] & 0xC0, 0x80); // 10AAAAAA
                QCOMPARE(b[1] & 0x80, 0x80); // 1AAACDDD
                QCOMPARE((b[0] & 0x3F) | HighBits(b[1]), user - 1);
                QCOMPARE((b[1] >> 3) & 1, c);
                QCOMPARE(b[1] & 0x07, output);
            }
}

void TestDccPackets::extendedAccessoryEveryAddress_data() {
    QTest::addColumn<Dcc::AddressCoding>("coding");
    QTest::addColumn<int>("offset"); // NMRA address - user address
    QTest::newRow("method 1") << Dcc::AddressCoding::Method1 << 3;
    QTest::newRow("method 2") << Dcc::AddressCoding::Method2 << -1;
}

void TestDccPackets::extendedAccessoryEveryAddress() {
    QFETCH(Dcc::AddressCoding, coding);
    QFETCH(int, offset);
    for (int user = 1; user <= 2044; ++user) {
        // Multiplying by 37 and keeping the low byte gives neighbouring addresses different
        // aspects, so the third byte is checked against varying values.
        const int aspect = (user * 37) & 0xFF;
        const QString text =
            Dcc::ExtendedAccessoryFor(quint16(user - 1), quint8(aspect), false, coding);
        const QList<int> b = Bytes(text);
        QCOMPARE(b.size(), 4);
        QCOMPARE(Xor(b), 0);
        QCOMPARE(b[0] & 0xC0, 0x80); // 10AAAAAA
        QCOMPARE(b[1] & 0x89, 0x01); // 0AAA0AA1
        const int decoder = (b[0] & 0x3F) | HighBits(b[1]);
        // The NMRA address is four per decoder plus the pair held in bits 2..1 of byte 2. For
        // "817100F0" that is 4 * 1 + 0 = 4, user 1 plus offset 3 (Method1); "807100F1" gives 0,
        // user 1 minus 1 (Method2).
        QCOMPARE(4 * decoder + ((b[1] >> 1) & 0x03), user + offset);
        QCOMPARE(b[2], aspect);
    }
}

void TestDccPackets::shortAddressesEveryInstruction() {
    for (int address = 1; address <= 127; ++address) {
        // bits varies the function pattern per address. Each packet masks it to the width its
        // group takes: five bits for the first group and four for the next two, while the
        // expansion packets take all eight.
        const int bits = (address * 11) & 0xFF;
        const QList<QList<int>> packets = {
            Bytes(Dcc::FunctionGroupPacket(quint16(address), Dcc::kGroupOne, quint8(bits & 0x1F),
                                           false, false)),
            Bytes(Dcc::FunctionGroupPacket(quint16(address), Dcc::kGroupTwoF5F8,
                                           quint8(bits & 0x0F), false, false)),
            Bytes(Dcc::FunctionGroupPacket(quint16(address), Dcc::kGroupTwoF9F12,
                                           quint8(bits & 0x0F), false, false)),
            Bytes(Dcc::FeatureExpansionPacket(quint16(address), Dcc::kExpansionF13, quint8(bits),
                                              false, false)),
            Bytes(Dcc::FeatureExpansionPacket(quint16(address), Dcc::kExpansionF21, quint8(bits),
                                              false, false)),
        };
        // These are the expected instruction bytes after the address: prefixes 0x80, 0xB0 and 0xA0
        // for the three groups, then 0xDE or 0xDF followed by the whole byte for the two expansion
        // groups.
        const QList<QList<int>> expectedRest = {{0x80 | (bits & 0x1F)},
                                                {0xB0 | (bits & 0x0F)},
                                                {0xA0 | (bits & 0x0F)},
                                                {0xDE, bits},
                                                {0xDF, bits}};
        for (qsizetype i = 0; i < packets.size(); ++i) {
            QCOMPARE(Xor(packets[i]), 0);
            const MultiFunction m = DecodeMultiFunction(packets[i]);
            QVERIFY(!m.longForm);
            QCOMPARE(m.address, address);
            QCOMPARE(m.rest, expectedRest[i]);
        }
    }
}

void TestDccPackets::longAddressesEveryInstruction() {
    // Runs every long address up to Dcc::kMaxLongAddress through one function-group packet and one
    // expansion packet. Each is checked for size, check byte, first-byte range and decoded
    // address.
    for (int address = 1; address <= Dcc::kMaxLongAddress; ++address) {
        const int bits = (address * 13) & 0xFF;
        const QList<int> group = Bytes(Dcc::FunctionGroupPacket(
            quint16(address), Dcc::kGroupTwoF5F8, quint8(bits & 0x0F), false, true));
        const QList<int> expansion = Bytes(Dcc::FeatureExpansionPacket(
            quint16(address), Dcc::kExpansionF21, quint8(bits), false, true));
        // Four bytes are two address bytes, the instruction and the check; the expansion packet
        // carries one more data byte.
        QCOMPARE(group.size(), 4);
        QCOMPARE(expansion.size(), 5);
        for (const QList<int>& b : {group, expansion}) {
            QCOMPARE(Xor(b), 0);
            // 11AAAAAA below the reserved 0xE8..0xFE.
            QVERIFY(b[0] >= 0xC0 && b[0] <= 0xE7);
            const MultiFunction m = DecodeMultiFunction(b);
            QVERIFY(m.longForm);
            QCOMPARE(m.address, address);
        }
        QCOMPARE(DecodeMultiFunction(group).rest, QList<int>{0xB0 | (bits & 0x0F)});
        QCOMPARE(DecodeMultiFunction(expansion).rest, (QList<int>{0xDF, bits}));
    }
}

QTEST_MAIN(TestDccPackets)
#include "tst_dcc_packets.moc"
