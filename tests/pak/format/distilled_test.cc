#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pak/format/codec_test_support.h"
#include "pak/format/member_codec.h"

namespace kelvaro::pak {
namespace {

using testing::Bytes;

constexpr std::uint8_t kDistilled = 11;

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

DecodeResult Decode(const Bytes& packed, std::size_t size) {
  return DecodeMember(kDistilled, packed, static_cast<std::uint32_t>(size));
}

// "abcabcabc" as a, b, c, a match of 6 at distance 3, the end; code
// lengths c 2, END 2, length 6 2, a 3, b 3; a zero byte of padding at the
// end.
const Bytes kWorkedExample = {0x08, 0x00, 0x09, 0x6b, 0x10, 0xa6, 0x51, 0xc3,
                              0x50, 0x00, 0x00, 0x02, 0x3b, 0x91, 0x00};

TEST(DistilledTest, WorkedExampleDecodes) {
  const Bytes data = BytesOf("abcabcabc");
  const DecodeResult decoded = Decode(kWorkedExample, data.size());
  ASSERT_TRUE(decoded.ok()) << ProblemPhrase(decoded.problem);
  EXPECT_EQ(decoded.bytes, data);
}

// The match costs the example a leaf of its tree (two entries of 9 bits)
// and more than the three literals it saves: the encoder, which prices the
// table, writes the nine letters as literals and comes out smaller.
TEST(DistilledTest, EncoderPricesTheTableOfTheWorkedExample) {
  const Bytes data = BytesOf("abcabcabc");
  const Bytes packed = EncodeDistilled(data);
  EXPECT_LT(packed.size(), kWorkedExample.size());
  EXPECT_EQ(packed[0] | packed[1] << 8, 6);  // a, b, c and the end
  const DecodeResult decoded = Decode(packed, data.size());
  ASSERT_TRUE(decoded.ok()) << ProblemPhrase(decoded.problem);
  EXPECT_EQ(decoded.bytes, data);
}

TEST(DistilledTest, RoundTripsEveryInput) {
  for (const testing::NamedInput& input : testing::SampleInputs()) {
    const Bytes packed = EncodeDistilled(input.bytes);
    const DecodeResult decoded = Decode(packed, input.bytes.size());
    ASSERT_TRUE(decoded.ok())
        << input.name << ": " << ProblemPhrase(decoded.problem);
    EXPECT_EQ(decoded.bytes, input.bytes) << input.name;
  }
}

TEST(DistilledTest, CompressesAsAnOptimalParseShould) {
  // Bounds a little above what the encoder achieves: a parse or a code gone
  // wrong still round-trips but lands far above them.
  struct Case {
    const char* name;
    Bytes data;
    std::size_t at_most;
  };
  const Case cases[] = {
      {"text", testing::SampleText(40000, 1), 40000 * 26 / 100},
      {"long run", Bytes(100000, 'a'), 2400},
      // Random bytes cost their tree of 256 leaves and little more.
      {"random", testing::RandomBytes(20000, 3), 20000 + 700},
  };
  for (const Case& c : cases) {
    EXPECT_LE(EncodeDistilled(c.data).size(), c.at_most) << c.name;
  }
}

TEST(DistilledTest, MatchesReachTheWholeWindow) {
  // The repeat of 200 random bytes 8192 bytes back costs a few bytes only
  // if the match of distance 8192 is taken.
  const Bytes far = testing::FarthestMatch();
  const Bytes without_repeat(far.begin(), far.begin() + 8192);
  EXPECT_LT(EncodeDistilled(far).size(),
            EncodeDistilled(without_repeat).size() + 30);
}

TEST(DistilledTest, SameBytesWhateverTheThreads) {
  // Several parts, so that the threads do share the work.
  Bytes data = testing::SampleText(700000, 9);
  const Bytes binary = testing::SampleBinary(200000, 10);
  data.insert(data.end(), binary.begin(), binary.end());
  const Bytes one_thread = EncodeDistilled(data, {1});
  for (unsigned threads : {2u, 3u, 8u}) {
    EXPECT_EQ(EncodeDistilled(data, {threads}), one_thread) << threads;
  }
  const DecodeResult decoded = Decode(one_thread, data.size());
  ASSERT_TRUE(decoded.ok()) << ProblemPhrase(decoded.problem);
  EXPECT_EQ(decoded.bytes, data);
}

// The tree's entries of a member, for tests that look at the code.
struct Tree {
  unsigned count;
  unsigned width;
  std::vector<unsigned> entries;
};

Tree ReadTree(const Bytes& member) {
  Tree tree{static_cast<unsigned>(member[0] | member[1] << 8), member[2], {}};
  std::size_t bit = 24;
  for (unsigned i = 0; i < tree.count; ++i) {
    unsigned value = 0;
    for (unsigned b = 0; b < tree.width; ++b, ++bit) {
      value |= ((member[bit / 8] >> (bit % 8)) & 1u) << b;
    }
    tree.entries.push_back(value);
  }
  return tree;
}

unsigned Depth(const Tree& tree, unsigned pair) {
  unsigned deepest = 0;
  for (unsigned side = 0; side < 2; ++side) {
    unsigned entry = tree.entries[pair + side];
    deepest = std::max(deepest, entry < tree.count ? Depth(tree, entry) : 0u);
  }
  return deepest + 1;
}

TEST(DistilledTest, CodeStaysWithinSixteenBitsAndNarrowEntries) {
  // Byte frequencies growing like Fibonacci's numbers would give a Huffman
  // code 25 deep.
  Bytes data;
  std::uint64_t a = 1;
  std::uint64_t b = 1;
  for (int symbol = 0; symbol < 26; ++symbol) {
    for (std::uint64_t i = 0; i < a; ++i) {
      data.push_back(static_cast<std::uint8_t>('A' + symbol));
    }
    std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  // Shuffled, so that matches do not swallow the runs.
  testing::Lcg lcg(5);
  for (std::size_t i = data.size() - 1; i > 0; --i) {
    std::swap(data[i], data[lcg.Next() % (i + 1)]);
  }
  const Bytes packed = EncodeDistilled(data);
  const Tree tree = ReadTree(packed);
  EXPECT_LE(Depth(tree, tree.count - 2), 16u);
  unsigned largest =
      *std::max_element(tree.entries.begin(), tree.entries.end());
  EXPECT_EQ(tree.width, std::bit_width(largest));
  const DecodeResult decoded = Decode(packed, data.size());
  ASSERT_TRUE(decoded.ok()) << ProblemPhrase(decoded.problem);
  EXPECT_EQ(decoded.bytes, data);
}

TEST(DistilledTest, EmptyMemberHoldsATreeAndTheEnd) {
  const Bytes packed = EncodeDistilled({});
  const Tree tree = ReadTree(packed);
  EXPECT_EQ(tree.count, 2u);
  const DecodeResult decoded = Decode(packed, 0);
  ASSERT_TRUE(decoded.ok()) << ProblemPhrase(decoded.problem);
  EXPECT_TRUE(decoded.bytes.empty());
}

TEST(DistilledTest, DamagedMembersAreRefused) {
  const Bytes& good = kWorkedExample;
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes damaged = good;
    damaged[at] = value;
    return damaged;
  };
  // Entries of the worked example's tree, rewritten one at a time.
  auto with_entries = [&](std::vector<unsigned> entries) {
    Bytes member = {0x08, 0x00, 0x09};
    std::uint64_t buffer = 0;
    unsigned filled = 0;
    for (unsigned entry : entries) {
      buffer |= std::uint64_t{entry} << filled;
      filled += 9;
      while (filled >= 8) {
        member.push_back(static_cast<std::uint8_t>(buffer));
        buffer >>= 8;
        filled -= 8;
      }
    }
    if (filled > 0) member.push_back(static_cast<std::uint8_t>(buffer));
    member.insert(member.end(), good.begin() + 12, good.end());
    return member;
  };
  struct Case {
    const char* name;
    Bytes packed;
    std::size_t size;
  };
  const Case cases[] = {
      {"no header", {0x08, 0x00}, 9},
      {"odd entry count", with(0, 0x07), 9},
      {"too many entries", with(1, 0x03), 9},
      {"entries of width zero", with(2, 0), 9},
      {"entries wider than 16 bits", with(2, 17), 9},
      {"tree cut short", Bytes(good.begin(), good.begin() + 6), 9},
      {"leaf beyond the alphabet",
       with_entries({107, 264, 105, 106, 8 + 315, 2, 0, 4}), 9},
      {"pair reference not at a pair",
       with_entries({107, 264, 105, 106, 268, 3, 0, 4}), 9},
      {"pair reached twice", with_entries({107, 264, 105, 106, 268, 0, 0, 4}),
       9},
      {"tree with a loop", with_entries({107, 264, 105, 106, 268, 4, 0, 4}), 9},
      {"data cut short", Bytes(good.begin(), good.begin() + 13), 9},
      {"size beyond the data", good, 10},
      // The match's high part rewritten from 2 to 12 (code 101000 in read
      // order): distance 13 from position 3.
      {"match before the start", with(13, 0x15), 9},
  };
  for (const Case& c : cases) {
    const DecodeResult decoded = Decode(c.packed, c.size);
    EXPECT_FALSE(decoded.ok()) << c.name;
    EXPECT_NE(decoded.problem, Problem::kNone) << c.name;
  }
}

TEST(DistilledTest, DecodingStopsAtTheMembersSize) {
  // A smaller size in the header yields that many bytes and no more.
  const Bytes data = testing::SampleText(5000, 12);
  const DecodeResult decoded = Decode(EncodeDistilled(data), 1234);
  ASSERT_TRUE(decoded.ok()) << ProblemPhrase(decoded.problem);
  EXPECT_EQ(decoded.bytes, Bytes(data.begin(), data.begin() + 1234));
}

}  // namespace
}  // namespace kelvaro::pak
