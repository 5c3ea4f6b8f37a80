/*
 * Checks Crc16 against fixed results, then checks that a CRC passed back in as the second argument
 * carries on over the next piece.
 */
#include "pak/format/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvaro::pak {
namespace {

std::vector<std::uint8_t> BytesOf(const std::string& text) {
  // The iterators span the string's full length, so a zero byte is kept.
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Crc16Test, MatchesKnownValues) {
  struct Case {
    std::string text;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"", 0x0000},
      {"123456789", 0xBB3D},  // the standard check value of this CRC
      {"A", 0x30C0},
      {std::string(1, '\0'), 0x0000},
      {"x", 0x2200},  // what `arc` stores for a one-byte file "x"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16(BytesOf(c.text)), c.crc) << "\"" << c.text << "\"";
  }
}

TEST(Crc16Test, ContinuesAcrossPieces) {
  const std::vector<std::uint8_t> whole = BytesOf("the member, piece by piece");
  // Both ends are included: at 0 the first piece is empty, at whole.size() the second, which must
  // return the CRC it was given.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::span<const std::uint8_t> bytes(whole);
    EXPECT_EQ(Crc16(bytes.subspan(cut), Crc16(bytes.first(cut))), Crc16(bytes))
        << "cut at " << cut;
  }
}

}  // namespace
}  // namespace kelvaro::pak
