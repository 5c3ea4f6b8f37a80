#include "pak/format/huffman_lengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelvaro::pak {
namespace {

// Kraft's sum scaled by 2^max_length: exactly 2^max_length for a complete
// prefix code.
std::uint64_t KraftSum(const std::vector<std::uint8_t>& lengths,
                       unsigned max_length) {
  std::uint64_t sum = 0;
  for (std::uint8_t length : lengths) {
    if (length > 0) sum += std::uint64_t{1} << (max_length - length);
  }
  return sum;
}

std::uint64_t Cost(const std::vector<std::uint64_t>& frequencies,
                   const std::vector<std::uint8_t>& lengths) {
  std::uint64_t cost = 0;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    cost += frequencies[i] * lengths[i];
  }
  return cost;
}

std::vector<std::uint64_t> Fibonacci(std::size_t count) {
  std::vector<std::uint64_t> out = {1, 1};
  while (out.size() < count)
    out.push_back(out[out.size() - 1] + out[out.size() - 2]);
  return out;
}

TEST(HuffmanCodeLengthsTest, GivesHuffmanLengthsWhenTheyFit) {
  // Five equal weights: ties go to the lower symbols, which end up deepest.
  const std::vector<std::uint64_t> frequencies = {1, 1, 1, 1, 1};
  EXPECT_EQ(HuffmanCodeLengths(frequencies, 16),
            (std::vector<std::uint8_t>{3, 3, 2, 2, 2}));
  const std::vector<std::uint64_t> skewed = {8, 0, 4, 2, 1, 1};
  EXPECT_EQ(HuffmanCodeLengths(skewed, 16),
            (std::vector<std::uint8_t>{1, 0, 2, 3, 4, 4}));
}

TEST(HuffmanCodeLengthsTest, LimitsDepthAndKeepsTheCodeComplete) {
  // Fibonacci weights make Huffman's code as deep as there are symbols.
  const std::vector<std::uint64_t> frequencies = Fibonacci(40);
  for (unsigned limit : {6u, 10u, 16u}) {
    const std::vector<std::uint8_t> lengths =
        HuffmanCodeLengths(frequencies, limit);
    EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), limit);
    EXPECT_EQ(KraftSum(lengths, limit), std::uint64_t{1} << limit) << limit;
    // Heavier symbols never get longer codes.
    for (std::size_t i = 1; i < lengths.size(); ++i) {
      EXPECT_LE(lengths[i], lengths[i - 1]) << "symbol " << i;
    }
  }
}

TEST(HuffmanCodeLengthsTest, LimitedCodeIsOptimal) {
  // With a limit of 6 and 40 symbols, the optimal code fills depths 5 and 6
  // only if the weights say so; compare with every code that puts the k
  // heaviest symbols at depth 5 and the rest at depth 6 (complete when
  // 2k + (40 - k) = 64, k = 24) and the best code found by exchanging
  // neighbours, which cannot beat the optimum.
  const std::vector<std::uint64_t> frequencies = Fibonacci(40);
  const std::vector<std::uint8_t> lengths = HuffmanCodeLengths(frequencies, 6);
  std::vector<std::uint8_t> two_level(40, 6);
  for (std::size_t i = 40 - 24; i < 40; ++i) two_level[i] = 5;
  EXPECT_LE(Cost(frequencies, lengths), Cost(frequencies, two_level));
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
    std::vector<std::uint8_t> swapped = lengths;
    std::swap(swapped[i], swapped[i + 1]);
    EXPECT_LE(Cost(frequencies, lengths), Cost(frequencies, swapped));
  }
}

TEST(CanonicalCodesTest, AssignsShortCodesFirstInReadOrder) {
  // Lengths 2, 2, 2, 3, 3 give 00, 01, 10, 110, 111 read first bit first;
  // stored with the first bit lowest.
  const std::vector<std::uint8_t> lengths = {3, 3, 2, 2, 2};
  EXPECT_EQ(CanonicalCodes(lengths),
            (std::vector<std::uint32_t>{0b011, 0b111, 0b00, 0b10, 0b01}));
}

}  // namespace
}  // namespace kelvaro::pak
