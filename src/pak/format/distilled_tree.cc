/*
 * Turns a prefix code into the flat pair list a member carries, and works out that list's size
 * without building it. MakeTreeEntries spreads the codes into a trie, numbers its inner nodes so
 * that children precede parents, then writes each node's two children as entries. TreeWidth and
 * TreeBits need only the code lengths, so a code can be priced before its tree is made.
 */
#include "pak/format/distilled_tree.h"

#include <array>
#include <bit>

#include "pak/format/distilled_format.h"

namespace kelvaro::pak::distilled {
namespace {

constexpr int kNoChild = -1;

// A node of the code's trie: a child is another node's index, or, at or
// above kLeafBase, the leaf of symbol `child - kLeafBase`.
constexpr int kLeafBase = 1 << 20;

struct TrieNode {
  std::array<int, 2> child{kNoChild, kNoChild};
};

std::vector<TrieNode> BuildTrie(std::span<const std::uint8_t> lengths,
                                std::span<const std::uint32_t> codes) {
  std::vector<TrieNode> nodes(1);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    unsigned length = lengths[symbol];
    if (length == 0) continue;
    std::size_t node = 0;
    // All bits but the last lead through inner nodes, made on first use; a code of length 1 skips
    // this loop and hangs its leaf on the root.
    for (unsigned bit = 0; bit + 1 < length; ++bit) {
      unsigned side = (codes[symbol] >> bit) & 1u;
      if (nodes[node].child[side] == kNoChild) {
        // The size before the append is the new node's index. Indices stay valid when the vector
        // reallocates, as pointers would not.
        nodes[node].child[side] = static_cast<int>(nodes.size());
        nodes.emplace_back();
      }
      node = static_cast<std::size_t>(nodes[node].child[side]);
    }
    unsigned side = (codes[symbol] >> (length - 1)) & 1u;
    nodes[node].child[side] = kLeafBase + static_cast<int>(symbol);
  }
  return nodes;
}

// Numbers the inner nodes children first (first child before second).
void NumberPairs(const std::vector<TrieNode>& nodes, std::size_t node,
                 std::vector<unsigned>& pair_of, unsigned& next_pair) {
  for (int child : nodes[node].child) {
    if (child >= 0 && child < kLeafBase) {
      NumberPairs(nodes, static_cast<std::size_t>(child), pair_of, next_pair);
    }
  }
  // Numbering after both children gives the root, visited first, the highest pair.
  pair_of[node] = next_pair++;
}

}  // namespace

TreeEntries MakeTreeEntries(std::span<const std::uint8_t> lengths,
                            std::span<const std::uint32_t> codes) {
  std::vector<TrieNode> nodes = BuildTrie(lengths, codes);
  std::vector<unsigned> pair_of(nodes.size(), 0);
  unsigned next_pair = 0;
  NumberPairs(nodes, 0, pair_of, next_pair);
  const unsigned count = 2 * next_pair;
  TreeEntries tree;
  tree.entries.resize(count);
  unsigned largest = 0;
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    for (unsigned side = 0; side < 2; ++side) {
      int child = nodes[node].child[side];
      // With codes 0, 01 and 11 (first bit lowest) for symbols 0, 1 and 256, count is 4 and the
      // entries are 5, 260, 4, 0: the root's second entry names pair 0. A child below kLeafBase
      // must be a real node, hence the need for a complete code.
      unsigned value = child >= kLeafBase
                           ? count + static_cast<unsigned>(child - kLeafBase)
                           : 2 * pair_of[static_cast<std::size_t>(child)];
      tree.entries[2 * pair_of[node] + side] =
          static_cast<std::uint16_t>(value);
      largest = std::max(largest, value);
    }
  }
  tree.width = static_cast<unsigned>(std::bit_width(largest));
  return tree;
}

namespace {

struct TreeShape {
  unsigned count = 0;  // entries
  unsigned width = 0;  // bits per entry
};

TreeShape ShapeOf(std::span<const std::uint8_t> lengths) {
  unsigned leaves = 0;
  unsigned largest_symbol = 0;
  for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] == 0) continue;
    ++leaves;
    largest_symbol = symbol;
  }
  TreeShape shape;
  // A complete binary tree with n leaves has n - 1 inner nodes, each taking two entries.
  shape.count = leaves < 2 ? 0 : 2 * (leaves - 1);
  // References stay below the count, so the largest symbol's leaf sets the width: 4 + 256 = 260
  // takes 9 bits.
  shape.width =
      static_cast<unsigned>(std::bit_width(shape.count + largest_symbol));
  return shape;
}

}  // namespace

unsigned TreeWidth(std::span<const std::uint8_t> lengths) {
  return ShapeOf(lengths).width;
}

std::uint64_t TreeBits(std::span<const std::uint8_t> lengths) {
  const TreeShape shape = ShapeOf(lengths);
  return 8 * kHeaderBytes + std::uint64_t{shape.count} * shape.width;
}

}  // namespace kelvaro::pak::distilled
