#include "pak/format/squeezed.h"

#include <array>
#include <vector>

#include "pak/format/bit_reader.h"
#include "pak/format/decode_output.h"
#include "pak/format/rle90.h"

namespace kelvaro::pak {
namespace {

// The tree: a 16-bit node count, then two signed 16-bit children per node.
// A child >= 0 is another node; a negative child -(s + 1) is the leaf of
// symbol s, where 256 ends the data.
constexpr int kEndSymbol = 256;
constexpr int kMaxNodes = 256;  // 257 symbols need at most 256 inner nodes

struct Node {
  std::array<int, 2> child;
};

int ReadSigned16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool ReadTree(std::span<const std::uint8_t> packed, std::vector<Node>& nodes,
              std::size_t& tree_end) {
  if (packed.size() < 2) return false;
  int count = ReadSigned16(packed, 0);
  if (count < 0 || count > kMaxNodes) return false;
  tree_end = 2 + 4 * static_cast<std::size_t>(count);
  if (packed.size() < tree_end) return false;
  nodes.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (std::size_t side = 0; side < 2; ++side) {
      int child = ReadSigned16(packed, 2 + 4 * i + 2 * side);
      bool inner_ok = child >= 0 && child < count;
      bool leaf_ok = child < 0 && -(child + 1) <= kEndSymbol;
      if (!inner_ok && !leaf_ok) return false;
      nodes[i].child[side] = child;
    }
  }
  return true;
}

}  // namespace

DecodeResult DecodeSqueezed(std::span<const std::uint8_t> packed,
                            std::uint32_t original_size) {
  std::vector<Node> nodes;
  std::size_t tree_end = 0;
  if (!ReadTree(packed, nodes, tree_end)) {
    return DecodeFailure(Problem::kBadHuffmanTree);
  }
  DecodeOutput output(original_size, packed.size());
  Rle90Expander expander(output);
  // An empty tree holds no symbol at all: the data is empty.
  if (!nodes.empty()) {
    LsbBitReader bits(packed, tree_end);
    int node = 0;
    // Every step consumes a bit, so a tree with a loop cannot hold the
    // decoder longer than the data lasts.
    while (!expander.full()) {
      int child = nodes[static_cast<std::size_t>(node)].child[bits.Read(1)];
      if (bits.overrun()) break;
      if (child >= 0) {
        node = child;
        continue;
      }
      int symbol = -(child + 1);
      if (symbol == kEndSymbol) break;
      expander.Put(static_cast<std::uint8_t>(symbol));
      node = 0;
    }
  }
  return FinishDecode(std::move(output));
}

}  // namespace kelvaro::pak
