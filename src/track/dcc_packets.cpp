/*
 * Builds the hexadecimal packet texts described in the header. Each public builder fills a
 * PacketBytes with address and instruction bytes, and PacketBytes::text writes them as digit pairs
 * followed by their XOR check byte. The two accessory builders share HighAddressBits for the
 * inverted upper address bits. The multi-function builders share AddMultiFunctionAddress for the
 * broadcast, short or long address prefix. ExtendedAccessoryFor maps a user address to an output
 * and a decoder address before building, and WithRepeats only decorates a finished text.
 */
#include "track/dcc_packets.h"

#include <array>

namespace {

// Up to five bytes; the check byte is appended on writing.
class PacketBytes {
public:
    // Callers here add at most four bytes: a long address, an instruction and one data byte.
    void add(int byte) { bytes_[size_t(count_++)] = quint8(byte); }

    QString text() const {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // Room for five data bytes plus the check byte, at two digits each.
        std::array<char, 2 * 6> out{};
        quint8 check = 0;
        int n = 0;
        for (int i = 0; i < count_; ++i) {
            const quint8 b = bytes_[size_t(i)];
            // The check byte is the running XOR of every byte added. For example, 0x81 and 0xFA
            // give check 0x7B and the text "81FA7B".
            check ^= b;
            out[size_t(n++)] = kDigits[b >> 4];
            out[size_t(n++)] = kDigits[b & 0x0F];
        }
        out[size_t(n++)] = kDigits[check >> 4];
        out[size_t(n++)] = kDigits[check & 0x0F];
        return QString::fromLatin1(out.data(), n);
    }

private:
    std::array<quint8, 5> bytes_{};
    int count_ = 0;
};

// Bits 8..6 of a 9-bit decoder address, inverted, in bits 6..4.
int HighAddressBits(int Address) {
    // Address 0 gives 0x70 and address 511 gives 0, because the three upper bits are sent
    // inverted.
    return ((~(Address >> 6)) & 0x07) << 4;
}

void AddMultiFunctionAddress(PacketBytes& packet, quint16 Address, bool Broadcast,
                             bool LongAddress) {
    // Broadcast wins: the address byte is 0x00 whatever LongAddress says.
    if (Broadcast) {
        packet.add(0x00);
    } else if (LongAddress) {
        // The long form keeps 14 bits. For example, 1000 (0x3E8) becomes C3 E8.
        packet.add(0xC0 | ((Address >> 8) & 0x3F));
        packet.add(Address & 0xFF);
    } else {
        // Only the low byte is sent, so a larger address loses its upper bits;
        // MultiFunctionAddressOK tells which addresses fit.
        packet.add(Address & 0xFF);
    }
}

} // namespace

QString BasicAccessoryPacket(quint16 Address, quint8 Output, int Activate, bool Broadcast) {
    // Broadcast replaces the address with 511, whose inverted high bits are 000.
    const int address = Broadcast ? 511 : Address;
    PacketBytes packet;
    packet.add(0x80 | (address & 0x3F));
    // Address 1, output 2, activated gives 0x81 and then 0x80 | 0x70 | 0x08 | 0x02 = 0xFA.
    packet.add(0x80 | HighAddressBits(address) | (Activate != 0 ? 0x08 : 0) | (Output & 0x07));
    return packet.text();
}

QString ExtendedAccessoryPacket(quint16 Output, quint16 DecoderAddress, quint8 Aspect) {
    PacketBytes packet;
    packet.add(0x80 | (DecoderAddress & 0x3F));
    // Bit 7 is left clear and bit 0 is set, as the extended form requires; the output's two bits
    // go to bits 2..1.
    packet.add(HighAddressBits(DecoderAddress) | ((Output & 0x03) << 1) | 0x01);
    packet.add(Aspect);
    return packet.text();
}

namespace Dcc {

QString ExtendedAccessoryFor(quint16 Address, quint8 Aspect, bool Broadcast, AddressCoding Coding) {
    if (Broadcast)
        return ExtendedAccessoryPacket(3, 511, Aspect);
    // User address 5 gives output 1 and decoder 2 under Method1, or decoder 1 under Method2.
    const quint16 output = Address % 4;
    const quint16 decoder = Address / 4 + (Coding == AddressCoding::Method1 ? 1 : 0);
    return ExtendedAccessoryPacket(output, decoder, Aspect);
}

bool MultiFunctionAddressOK(int Address, bool Broadcast, bool LongAddress) {
    return Broadcast || Address <= kMaxShortAddress || LongAddress;
}

QString FunctionGroupPacket(quint16 Address, quint8 Instruction, quint8 Bits, bool Broadcast,
                            bool LongAddress) {
    PacketBytes packet;
    AddMultiFunctionAddress(packet, Address, Broadcast, LongAddress);
    // Bits beyond the instruction's data field would turn it into another one.
    const int data = (Instruction & 0xE0) == kGroupOne ? 0x1F : 0x0F;
    packet.add(Instruction | (Bits & data));
    return packet.text();
}

QString FeatureExpansionPacket(quint16 Address, quint8 Instruction, quint8 Bits, bool Broadcast,
                               bool LongAddress) {
    PacketBytes packet;
    AddMultiFunctionAddress(packet, Address, Broadcast, LongAddress);
    packet.add(Instruction);
    packet.add(Bits);
    return packet.text();
}

QString WithRepeats(const QString& Packet, int Repeats) {
    // A count of 0 or below is treated like 1.
    if (Packet.isEmpty() || Repeats <= 1)
        return Packet;
    return Packet + QLatin1Char('*') + QString::number(Repeats);
}

} // namespace Dcc
