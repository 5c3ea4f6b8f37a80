// The tree of a distilled member's main code, as the member carries it.
#ifndef KELVARO_PAK_FORMAT_DISTILLED_TREE_H_
#define KELVARO_PAK_FORMAT_DISTILLED_TREE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace kelvaro::pak::distilled {

struct TreeEntries {
  std::vector<std::uint16_t> entries;  // pairs, the root last
  unsigned width = 0;                  // bits per entry
};

// The entries of the code whose read-order codes are `codes` (first bit
// lowest) with `lengths`. Pairs are numbered children first, so that the
// root comes last and every reference points back to a pair already
// written. The code must be complete.
TreeEntries MakeTreeEntries(std::span<const std::uint8_t> lengths,
                            std::span<const std::uint32_t> codes);

// Bits per entry of the tree of the code with `lengths`.
unsigned TreeWidth(std::span<const std::uint8_t> lengths);

// Bits the tree takes in a member, the 3-byte header included.
std::uint64_t TreeBits(std::span<const std::uint8_t> lengths);

}  // namespace kelvaro::pak::distilled

#endif  // KELVARO_PAK_FORMAT_DISTILLED_TREE_H_
