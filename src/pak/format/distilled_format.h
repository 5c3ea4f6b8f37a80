// The parts of the distilled method (11) that its writer and its reader
// share: the alphabet of the main code, the fixed code of the distances'
// high parts, and how many raw distance bits follow at each position.
//
// A member is a 16-bit count of tree entries, one byte giving the entries'
// width in bits, the entries, then the codes, all bits least significant
// first. Entries come in pairs; the last pair is the root; bit 0 takes the
// first entry of a pair and bit 1 the second. An entry below the count
// names the pair that starts there, any other is the leaf of the symbol
// `entry - count`.
#ifndef KELVARO_PAK_FORMAT_DISTILLED_FORMAT_H_
#define KELVARO_PAK_FORMAT_DISTILLED_FORMAT_H_

#include <array>
#include <bit>
#include <cstdint>

namespace kelvaro::pak::distilled {

// Symbols 0..255 are literals, 256 ends the data and 257..314 are matches
// of 3..60 bytes.
inline constexpr unsigned kSymbolCount = 315;
inline constexpr unsigned kEndSymbol = 256;
inline constexpr unsigned kFirstLengthSymbol = 257;
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 60;
inline constexpr unsigned kWindow = 8192;
inline constexpr unsigned kMaxTreeEntries = 2 * (kSymbolCount - 1);
inline constexpr unsigned kHeaderBytes = 3;

constexpr unsigned LengthSymbol(unsigned length) {
  return length - kMinMatch + kFirstLengthSymbol;
}
constexpr unsigned SymbolLength(unsigned symbol) {
  return symbol - kFirstLengthSymbol + kMinMatch;
}

// A distance d is sent as h = (d - 1) >> k in the fixed code below, then the
// low k bits of d - 1; k grows with the bytes already written, so that near
// the start of a member short distances cost little.
constexpr unsigned RawDistanceBits(std::uint64_t position) {
  unsigned log2 = static_cast<unsigned>(std::bit_width(position + 60)) - 1;
  if (log2 <= 5) return 0;
  return log2 - 5 > 7 ? 7 : log2 - 5;
}

// The farthest a match starting at `position` can reach: the code's range,
// and never before the member's first byte.
constexpr std::uint64_t MaxDistance(std::uint64_t position) {
  std::uint64_t reach = std::uint64_t{64} << RawDistanceBits(position);
  return reach < position ? reach : position;
}

inline constexpr unsigned kDistanceHighCount = 64;

struct PrefixCode {
  std::uint8_t bits;  // as written, first bit in the lowest place
  std::uint8_t length;
};

inline constexpr std::array<std::uint8_t, kDistanceHighCount>
    kDistanceHighBits = {
        0x00, 0x02, 0x04, 0x0c, 0x01, 0x06, 0x0a, 0x0e, 0x11, 0x16, 0x1a,
        0x1e, 0x05, 0x09, 0x0d, 0x15, 0x19, 0x1d, 0x25, 0x29, 0x2d, 0x35,
        0x39, 0x3d, 0x03, 0x07, 0x0b, 0x13, 0x17, 0x1b, 0x23, 0x27, 0x2b,
        0x33, 0x37, 0x3b, 0x43, 0x47, 0x4b, 0x53, 0x57, 0x5b, 0x63, 0x67,
        0x6b, 0x73, 0x77, 0x7b, 0x0f, 0x1f, 0x2f, 0x3f, 0x4f, 0x5f, 0x6f,
        0x7f, 0x8f, 0x9f, 0xaf, 0xbf, 0xcf, 0xdf, 0xef, 0xff};

constexpr unsigned DistanceHighLength(unsigned high) {
  if (high == 0) return 3;
  if (high < 4) return 4;
  if (high < 12) return 5;
  if (high < 24) return 6;
  if (high < 48) return 7;
  return 8;
}

constexpr PrefixCode DistanceHighCode(unsigned high) {
  return {kDistanceHighBits[high],
          static_cast<std::uint8_t>(DistanceHighLength(high))};
}

inline constexpr unsigned kLongestDistanceHighCode = 8;

}  // namespace kelvaro::pak::distilled

#endif  // KELVARO_PAK_FORMAT_DISTILLED_FORMAT_H_
