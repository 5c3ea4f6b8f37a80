#include "pak/format/huffman_lengths.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <numeric>

namespace kelvaro::pak {
namespace {

struct Leaf {
  std::uint64_t weight;
  unsigned symbol;
};

// The used symbols, lightest first, the lower symbol first among equals.
std::vector<Leaf> SortedLeaves(std::span<const std::uint64_t> frequencies) {
  std::vector<Leaf> leaves;
  for (unsigned symbol = 0; symbol < frequencies.size(); ++symbol) {
    if (frequencies[symbol] > 0)
      leaves.push_back({frequencies[symbol], symbol});
  }
  // Symbols are distinct: ordering by weight, then symbol, is the stable
  // order by weight, without the buffer a stable sort takes.
  std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
  });
  return leaves;
}

// Huffman's construction with two queues: the sorted leaves, and the inner
// nodes in the order they are made (their weights never decrease). On equal
// weights a leaf goes first.
std::vector<unsigned> HuffmanDepths(const std::vector<Leaf>& leaves) {
  const std::size_t n = leaves.size();
  // Nodes 0..n-1 are the leaves, n.. the inner nodes.
  std::vector<std::uint64_t> weight(2 * n - 1);
  std::vector<std::size_t> parent(2 * n - 1, 0);
  for (std::size_t i = 0; i < n; ++i) weight[i] = leaves[i].weight;
  std::size_t next_leaf = 0;
  std::size_t next_inner = n;
  std::size_t made = n;
  auto take = [&]() {
    bool leaf = next_leaf < n &&
                (next_inner == made || weight[next_leaf] <= weight[next_inner]);
    return leaf ? next_leaf++ : next_inner++;
  };
  while (made < 2 * n - 1) {
    std::size_t first = take();
    std::size_t second = take();
    weight[made] = weight[first] + weight[second];
    parent[first] = made;
    parent[second] = made;
    ++made;
  }
  // Parents are made after their children: depths follow from the root
  // down.
  std::vector<unsigned> depth(2 * n - 1, 0);
  for (std::size_t node = 2 * n - 2; node-- > 0;) {
    depth[node] = depth[parent[node]] + 1;
  }
  depth.resize(n);
  return depth;
}

// Package-merge: the optimal code lengths of at most `max_length` bits.
// Each level's list holds the leaves and the pairs packaged from the level
// below, lightest first; a leaf's length is the number of times it is used
// by the first 2n - 2 items of the top list.
std::vector<unsigned> LimitedDepths(const std::vector<Leaf>& leaves,
                                    unsigned max_length) {
  struct Item {
    std::uint64_t weight;
    int leaf;          // index into leaves, or -1 for a package
    std::size_t left;  // packages: the two items of the level below
  };
  const std::size_t n = leaves.size();
  std::vector<std::vector<Item>> levels(max_length);
  for (unsigned level = 0; level < max_length; ++level) {
    std::vector<Item> packages;
    if (level > 0) {
      const std::vector<Item>& below = levels[level - 1];
      for (std::size_t i = 0; i + 1 < below.size(); i += 2) {
        packages.push_back({below[i].weight + below[i + 1].weight, -1, i});
      }
    }
    std::vector<Item>& items = levels[level];
    std::size_t p = 0;
    for (std::size_t l = 0; l < n || p < packages.size();) {
      bool leaf = l < n && (p == packages.size() ||
                            leaves[l].weight <= packages[p].weight);
      if (leaf) {
        items.push_back({leaves[l].weight, static_cast<int>(l), 0});
        ++l;
      } else {
        items.push_back(packages[p++]);
      }
    }
  }
  std::vector<unsigned> depth(n, 0);
  // Counts the leaves under the chosen items, level by level downwards:
  // `take[i]` tells whether item i of the current level is used.
  std::vector<bool> take(levels.back().size(), false);
  std::fill_n(take.begin(), 2 * n - 2, true);
  for (unsigned level = max_length; level-- > 0;) {
    const std::vector<Item>& items = levels[level];
    std::vector<bool> below(level > 0 ? levels[level - 1].size() : 0, false);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!take[i]) continue;
      if (items[i].leaf >= 0) {
        ++depth[static_cast<std::size_t>(items[i].leaf)];
      } else {
        below[items[i].left] = true;
        below[items[i].left + 1] = true;
      }
    }
    take = std::move(below);
  }
  return depth;
}

}  // namespace

std::vector<std::uint8_t> HuffmanCodeLengths(
    std::span<const std::uint64_t> frequencies, unsigned max_length) {
  std::vector<Leaf> leaves = SortedLeaves(frequencies);
  assert(leaves.size() >= 2 && leaves.size() <= (std::size_t{1} << max_length));
  std::vector<unsigned> depth = HuffmanDepths(leaves);
  if (*std::max_element(depth.begin(), depth.end()) > max_length) {
    depth = LimitedDepths(leaves, max_length);
  }
  std::vector<std::uint8_t> lengths(frequencies.size(), 0);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    lengths[leaves[i].symbol] = static_cast<std::uint8_t>(depth[i]);
  }
  return lengths;
}

std::vector<std::uint32_t> CanonicalCodes(
    std::span<const std::uint8_t> lengths) {
  // The first code of each length follows from how many codes are shorter;
  // codes of one length go to their symbols in order.
  std::array<std::uint32_t, 33> count{};
  for (std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::array<std::uint32_t, 33> next{};
  for (unsigned length = 1; length < next.size(); ++length) {
    next[length] = (next[length - 1] + count[length - 1]) << 1;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    // The canonical value has its first bit highest; reversed, the first
    // bit is the lowest, as the writer sends it.
    const std::uint32_t value = next[length]++;
    std::uint32_t reversed = 0;
    for (unsigned bit = 0; bit < length; ++bit) {
      reversed |= ((value >> (length - 1 - bit)) & 1u) << bit;
    }
    codes[symbol] = reversed;
  }
  return codes;
}

}  // namespace kelvaro::pak
