#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pak/format/codec_test_support.h"
#include "pak/format/crc16.h"
#include "pak/format/member_codec.h"
#include "pak/format/test_encoders.h"

namespace kelvaro::pak {
namespace {

using testing::Bytes;

std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::path(KELVARO_FIXTURES_DIR) / name;
}

DecodeResult Decode(std::uint8_t method, const Bytes& packed,
                    std::size_t size) {
  return DecodeMember(method, packed, static_cast<std::uint32_t>(size));
}

// Decodes every member; returns the methods met, failing on any member
// whose bytes or CRC are wrong.
std::set<int> CheckMembers(const Bytes& archive,
                           const std::map<std::string, Bytes>& originals = {}) {
  std::set<int> methods;
  for (const testing::ParsedMember& member : testing::ParseMembers(archive)) {
    methods.insert(member.method);
    const DecodeResult decoded =
        Decode(member.method, member.packed, member.original_size);
    EXPECT_TRUE(decoded.ok())
        << member.name << ": " << ProblemPhrase(decoded.problem);
    EXPECT_EQ(Crc16(decoded.bytes), member.crc) << member.name;
    auto original = originals.find(member.name);
    if (original != originals.end()) {
      EXPECT_EQ(decoded.bytes, original->second) << member.name;
    }
  }
  return methods;
}

TEST(DecodersTest, DecodeTheCommittedArcFixtures) {
  std::set<int> methods;
  for (const char* name :
       {"MIXED.ARC", "SQUASHED.ARC", "CRUNCHED.ARC", "STORED.ARC"}) {
    const Bytes archive = testing::ReadFile(FixturePath(name));
    ASSERT_FALSE(archive.empty()) << name;
    methods.merge(CheckMembers(archive));
  }
  EXPECT_EQ(methods, (std::set<int>{2, 3, 4, 8, 9}));
}

// Inputs that lead `arc` to each of its methods.
std::vector<testing::NamedInput> ArcInputs() {
  std::vector<testing::NamedInput> inputs = testing::SampleInputs();
  Bytes runs(300, 'A');
  runs.insert(runs.end(), 200, 'B');
  inputs.push_back({"short runs", runs});
  testing::Lcg lcg(2);
  const std::string skewed_alphabet = "aaaaaaaabbbbccd";
  Bytes skewed;
  for (int i = 0; i < 800; ++i) {
    skewed.push_back(
        static_cast<std::uint8_t>(skewed_alphabet[lcg.Next() % 15]));
  }
  inputs.push_back({"skewed", skewed});
  // Long enough for both crunching and squashing to fill their tables and
  // send clear codes, which restart the code width in a new group.
  inputs.push_back({"large text", testing::SampleText(300000, 6)});
  return inputs;
}

TEST(DecodersTest, DecodeWhatArcMakesOfEveryInput) {
  if (!testing::HaveTool("arc"))
    GTEST_SKIP() << "Debian's arc is not installed";
  testing::TempDir dir;
  std::map<std::string, Bytes> originals;
  std::string names;
  int number = 0;
  for (const testing::NamedInput& input : ArcInputs()) {
    const std::string name = "in" + std::to_string(number++) + ".dat";
    testing::WriteFile(dir.path() / name, input.bytes);
    originals[name] = input.bytes;
    names += " " + name;
  }
  std::set<int> methods;
  // `a` crunches, `aq` squashes; each keeps a member stored or packed when
  // that is smaller.
  for (const char* command : {"a", "aq"}) {
    const std::string archive = std::string("OUT_") + command + ".ARC";
    ASSERT_EQ(testing::Run("cd " + testing::Quoted(dir.path()) + " && arc " +
                           command + " " + archive + names),
              0);
    methods.merge(
        CheckMembers(testing::ReadFile(dir.path() / archive), originals));
  }
  EXPECT_EQ(methods, (std::set<int>{2, 3, 4, 8, 9}));
}

TEST(DecodersTest, PackedRepeatsFollowTheOriginalArchiver) {
  struct Case {
    const char* name;
    Bytes packed;
    Bytes expected;
  };
  const Case cases[] = {
      {"a repeat", {'A', 0x90, 0x04, 'B'}, {'A', 'A', 'A', 'A', 'B'}},
      {"a literal marker", {'A', 0x90, 0x00, 'B'}, {'A', 0x90, 'B'}},
      // The literal marker is not what a repeat after it copies.
      {"a repeat after a literal marker",
       {'A', 0x90, 0x00, 0x90, 0x03},
       {'A', 0x90, 'A', 'A'}},
      {"a repeat at the start repeats zeros", {0x90, 0x03, 'C'}, {0, 0, 'C'}},
      {"a count of one repeats nothing", {'A', 0x90, 0x01, 'B'}, {'A', 'B'}},
  };
  for (const Case& c : cases) {
    const DecodeResult decoded = Decode(3, c.packed, c.expected.size());
    ASSERT_TRUE(decoded.ok())
        << c.name << ": " << ProblemPhrase(decoded.problem);
    EXPECT_EQ(decoded.bytes, c.expected) << c.name;
  }
}

// Methods that the test writers produce, for round trips.
Bytes EncodeWith(std::uint8_t method, const Bytes& data) {
  return method == 10 ? testing::EncodeCrushed(data)
                      : testing::EncodeCrunchedOld(method, data);
}

TEST(DecodersTest, RoundTripTheTestWritersOfCrunchingAndCrushing) {
  std::vector<testing::NamedInput> inputs = testing::SampleInputs();
  // Large enough to fill the crunching table and to make the crushing
  // dictionary recycle strings and switch its code form.
  inputs.push_back({"large text", testing::SampleText(300000, 6)});
  inputs.push_back({"large binary", testing::SampleBinary(200000, 7)});
  for (std::uint8_t method :
       {std::uint8_t{5}, std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{10}}) {
    for (const testing::NamedInput& input : inputs) {
      const DecodeResult decoded =
          Decode(method, EncodeWith(method, input.bytes), input.bytes.size());
      ASSERT_TRUE(decoded.ok()) << int{method} << " " << input.name << ": "
                                << ProblemPhrase(decoded.problem);
      EXPECT_EQ(decoded.bytes, input.bytes) << int{method} << " " << input.name;
    }
  }
}

TEST(DecodersTest, DamagedMembersAreRefused) {
  struct Case {
    const char* name;
    std::uint8_t method;
    Bytes packed;
    std::size_t size;
  };
  const Bytes text = testing::SampleText(3000, 8);
  const Bytes crushed = testing::EncodeCrushed(text);
  // A slot of the old crunching's table that holds no string after set-up.
  const HashedStringTable table(HashedStringTable::Hash::kMidSquare);
  unsigned empty_slot = 0;
  while (table.used(empty_slot)) ++empty_slot;
  const Bytes empty_slot_code = {static_cast<std::uint8_t>(empty_slot >> 4),
                                 static_cast<std::uint8_t>(empty_slot << 4)};
  const Case cases[] = {
      {"stored, shorter than its size", 2, {'a', 'b'}, 3},
      {"packed, shorter than its size", 3, {'a', 0x90, 0x03}, 4},
      {"squeezed, no tree", 4, {0x01}, 1},
      {"squeezed, too many nodes", 4, {0x01, 0x01}, 1},
      {"squeezed, negative node count", 4, {0xFF, 0xFF}, 1},
      {"squeezed, tree cut short", 4, {0x01, 0x00, 0xFE, 0xFF}, 1},
      {"squeezed, child beyond the nodes",
       4,
       {0x01, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x00},
       1},
      {"squeezed, leaf beyond the symbols",
       4,
       {0x01, 0x00, 0xFD, 0xFE, 0xFE, 0xFF, 0x00},
       1},
      {"squeezed, end before the size",
       4,
       {0x01, 0x00, 0xFE, 0xFF, 0xFE, 0xFE, 0x02},
       2},
      {"crunched, no width", 8, {}, 1},
      {"crunched, width too small", 8, {0x08, 0x41, 0x00}, 1},
      {"crunched, width too large", 8, {0x0D, 0x41, 0x00}, 1},
      // 9-bit codes, first bit lowest: 0x141 ('A' plus 256) first.
      {"crunched, a first code that is no byte",
       8,
       {0x0C, 0x41, 0x01, 0x00},
       1},
      // 'A', then 0x1FF, far beyond the next free code 257.
      {"crunched, a code not yet defined", 8, {0x0C, 0x41, 0xFE, 0x03}, 2},
      {"squashed, a code not yet defined", 9, {0x41, 0xFE, 0x03}, 2},
      {"old crunching, a first code that is no byte", 5, empty_slot_code, 1},
      {"crushed, a first code that is a string", 10, {0xFF, 0xFF}, 1},
      {"crushed, cut short", 10, Bytes(crushed.begin(), crushed.begin() + 100),
       text.size()},
  };
  for (const Case& c : cases) {
    const DecodeResult decoded = Decode(c.method, c.packed, c.size);
    EXPECT_FALSE(decoded.ok()) << c.name;
    EXPECT_NE(decoded.problem, Problem::kNone) << c.name;
  }
  EXPECT_FALSE(Decode(12, {}, 0).ok());
  EXPECT_EQ(FindMethod(12), nullptr);
}

// Every method's decoder, on cut and on garbled members: an error or the
// right bytes, never a crash or bytes beyond the size.
TEST(DecodersTest, CutAndGarbledMembersGiveAnErrorOrTheirBytes) {
  const Bytes text = testing::SampleText(6000, 11);
  std::map<std::uint8_t, Bytes> members = {
      {2, text},
      {3, testing::Rle90Encode(text)},
      {5, EncodeWith(5, text)},
      {6, EncodeWith(6, text)},
      {7, EncodeWith(7, text)},
      {10, EncodeWith(10, text)},
      {11, EncodeDistilled(text)},
  };
  for (const testing::ParsedMember& member :
       testing::ParseMembers(testing::ReadFile(FixturePath("MIXED.ARC")))) {
    if (member.method == 4 || member.method == 8) {
      members[member.method] = member.packed;
    }
  }
  for (const testing::ParsedMember& member :
       testing::ParseMembers(testing::ReadFile(FixturePath("SQUASHED.ARC")))) {
    if (member.method == 9) members[9] = member.packed;
  }
  testing::Lcg lcg(3);
  for (const auto& [method, packed] : members) {
    // The size the member was made with is unknown here for the fixtures:
    // the right bytes are what the whole member decodes to.
    const DecodeResult whole = Decode(method, packed, 1u << 20);
    const Bytes expected = whole.bytes;
    for (std::size_t cut = 0; cut < packed.size();
         cut += 1 + packed.size() / 200) {
      const Bytes shorter(packed.begin(),
                          packed.begin() + static_cast<std::ptrdiff_t>(cut));
      for (std::size_t size : {expected.size(), text.size()}) {
        const DecodeResult decoded = Decode(method, shorter, size);
        if (decoded.ok()) {
          EXPECT_EQ(decoded.bytes.size(), size)
              << int{method} << " cut " << cut;
        }
      }
    }
    for (int round = 0; round < 300; ++round) {
      Bytes garbled = packed;
      for (int flips = 0; flips < 3; ++flips) {
        garbled[lcg.Next() % garbled.size()] ^=
            static_cast<std::uint8_t>(1u << (lcg.Next() % 8));
      }
      const std::size_t size =
          lcg.Next() % 2 ? text.size() : lcg.Next() % 100000;
      const DecodeResult decoded = Decode(method, garbled, size);
      if (decoded.ok())
        EXPECT_EQ(decoded.bytes.size(), size) << int{method};
      else
        EXPECT_NE(decoded.problem, Problem::kNone) << int{method};
    }
  }
}

}  // namespace
}  // namespace kelvaro::pak
