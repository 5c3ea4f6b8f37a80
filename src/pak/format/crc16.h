// The CRC-16 that ARC and PAK members carry over their uncompressed bytes:
// the reflected polynomial 0xA001, starting from 0, with no final xor.
#ifndef KELVARO_PAK_FORMAT_CRC16_H_
#define KELVARO_PAK_FORMAT_CRC16_H_

#include <cstdint>
#include <span>

namespace kelvaro::pak {

// The CRC of `bytes` continued from `crc`, so that a member can be summed
// piece by piece: Crc16(b, Crc16(a)) == Crc16(a then b).
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_CRC16_H_
