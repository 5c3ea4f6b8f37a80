#include "pak/format/crc16.h"

#include <array>

namespace kelvaro::pak {
namespace {

// kTables[0] is the CRC of each byte; kTables[k] that of the byte followed
// by k zero bytes, so that eight bytes take eight look-ups together instead
// of one after the other (the CRC runs over every member three times in a
// conversion).
using Table = std::array<std::uint16_t, 256>;

constexpr std::array<Table, 8> MakeTables() {
  std::array<Table, 8> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint16_t crc = static_cast<std::uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
    tables[0][byte] = crc;
  }
  for (unsigned k = 1; k < 8; ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::uint16_t before = tables[k - 1][byte];
      tables[k][byte] =
          static_cast<std::uint16_t>((before >> 8) ^ tables[0][before & 0xFF]);
    }
  }
  return tables;
}

constexpr std::array<Table, 8> kTables = MakeTables();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  for (; end - at >= 8; at += 8) {
    crc = static_cast<std::uint16_t>(kTables[7][(crc ^ at[0]) & 0xFF] ^
                                     kTables[6][((crc >> 8) ^ at[1]) & 0xFF] ^
                                     kTables[5][at[2]] ^ kTables[4][at[3]] ^
                                     kTables[3][at[4]] ^ kTables[2][at[5]] ^
                                     kTables[1][at[6]] ^ kTables[0][at[7]]);
  }
  for (; end - at >= 4; at += 4) {
    crc = static_cast<std::uint16_t>(kTables[3][(crc ^ at[0]) & 0xFF] ^
                                     kTables[2][((crc >> 8) ^ at[1]) & 0xFF] ^
                                     kTables[1][at[2]] ^ kTables[0][at[3]]);
  }
  for (; at < end; ++at) {
    crc =
        static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ *at) & 0xFF]);
  }
  return crc;
}

}  // namespace kelvaro::pak
