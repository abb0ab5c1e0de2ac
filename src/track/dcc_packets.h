#pragma once

#include <QString>
#include <QtGlobal>

// NMRA DCC packets as packet buttons carry them: every byte as two upper-case
// hexadecimal digits, no separators, the last byte the exclusive OR of all
// the bytes before it. The controller adds preamble and bit framing.

// Basic accessory decoder packet 10AAAAAA 1AAACDDD EEEEEEEE. Address is the
// 0-based decoder address (0..511), Output the DDD bits (0..7), Activate the C
// bit (any value but 0 sets it). Broadcast uses decoder address 511.
QString BasicAccessoryPacket(quint16 Address, quint8 Output, int Activate, bool Broadcast);

// Extended accessory decoder packet 10AAAAAA 0AAA0AA1 000XXXXX EEEEEEEE for the
// 11-bit address 4 * DecoderAddress + Output (Output 0..3, DecoderAddress
// 0..511). The aspect goes in whole, 0..255.
QString ExtendedAccessoryPacket(quint16 Output, quint16 DecoderAddress, quint8 Aspect);

namespace Dcc {

// The NMRA standard's largest aspect; larger ones are sent all the same.
inline constexpr int kStandardMaxAspect = 31;

enum class AddressCoding {
    Method1, // decoder address (a div 4) + 1: NMRA address = user address + 3
    Method2, // decoder address a div 4: NMRA address = user address - 1
};

// The extended accessory packet for the 0-based user address (0..2043) under
// an address coding method; broadcast gives NMRA address 2047 either way.
QString ExtendedAccessoryFor(quint16 Address, quint8 Aspect, bool Broadcast, AddressCoding Coding);

// Function group instructions and feature expansion instructions.
inline constexpr quint8 kGroupOne = 0x80;      // 100DDDDD: FL, F1..F4
inline constexpr quint8 kGroupTwoF5F8 = 0xB0;  // 1011DDDD
inline constexpr quint8 kGroupTwoF9F12 = 0xA0; // 1010DDDD
inline constexpr quint8 kExpansionF13 = 0xDE;  // then F13..F20 in one byte
inline constexpr quint8 kExpansionF21 = 0xDF;  // then F21..F28 in one byte
inline constexpr int kMaxLongAddress = 10234;  // 11AAAAAA AAAAAAAA up to 0xE7FA
inline constexpr int kMaxShortAddress = 127;

// A multi-function address can be sent: broadcast, a short address, or any
// address while the long form is chosen.
bool MultiFunctionAddressOK(int Address, bool Broadcast, bool LongAddress);

// Address part, then the instruction with the function bits in its low bits,
// then the check byte. Broadcast wins over the long form.
QString FunctionGroupPacket(quint16 Address, quint8 Instruction, quint8 Bits, bool Broadcast,
                            bool LongAddress);

// Address part, the instruction, the function bits as a byte of their own,
// then the check byte.
QString FeatureExpansionPacket(quint16 Address, quint8 Instruction, quint8 Bits, bool Broadcast,
                               bool LongAddress);

// The packet text with "*" and the count appended when the controller is to
// send it more than once; nothing is added to an empty text or a count of 1.
QString WithRepeats(const QString& Packet, int Repeats);

} // namespace Dcc
