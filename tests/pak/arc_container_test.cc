/*
 * Checks the parser of ARC archives and their conversion to PAK, on fixture archives and on
 * archives built by hand. Member and Join lay out the bytes, ParseArc lists them, and
 * ConvertArcToPak returns that listing with the converted bytes. An accepted archive comes back
 * unchanged but for a two-byte trailer; a refused one gives a problem, its offset and no bytes.
 * Two parameterized suites carry most of the cases: one runs four tests over each fixture, the
 * other matches each malformed archive to its reason.
 */
#include "arc_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pak {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The path is built from where this source stood when compiled: two parents up from the source,
// then into fixtures. A missing fixture records a failure but does not stop the test; the caller
// then gets empty bytes.
Bytes ReadFixture(const std::string& name) {
  const std::filesystem::path here(__FILE__);
  const std::filesystem::path path =
      here.parent_path().parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Appends the value low byte first: 600, which is 0x258, becomes 58 02 00 00.
void AppendLong(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// One member as an archiver writes it: header, then `data` as stored.
Bytes Member(std::uint8_t method, const std::string& name, const Bytes& data,
             std::uint32_t original_size) {
  Bytes out = {kHeaderMarker, method};
  // Zero padding ends a short name. The copy below has no bound, so a name may have at most
  // kNameFieldSize characters; one of exactly that length leaves no terminator, which the
  // NameWithoutTerminator case relies on.
  Bytes field(kNameFieldSize, 0);
  std::copy(name.begin(), name.end(), field.begin());
  out.insert(out.end(), field.begin(), field.end());
  AppendLong(out, static_cast<std::uint32_t>(data.size()));
  // The same CRC is written whatever the data, so the archives built here parse only because the
  // parser does not hold the CRC against the data.
  out.insert(out.end(), {0xE4, 0x12, 0xBA, 0x74, 0x3D, 0xE6});  // date time crc
  // Method 1 has the short header, which ends before the original size; the argument is then
  // ignored.
  if (method != 1) AppendLong(out, original_size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// 0x1A stands where the next member's marker would be, and 0 where its method would be.
const Bytes kEnd = {0x1A, 0x00};
const Bytes kTrailer = {0xFE, 0x00};

struct ExpectedMember {
  std::uint8_t method;
  std::string name;
  std::uint32_t stored_size;
  std::uint32_t original_size;
};

struct FixtureCase {
  std::string file;
  std::vector<ExpectedMember> members;
};

// GoogleTest allows only letters, digits and underscores in these names, so the extension is cut
// off: MIXED.ARC becomes MIXED.
std::string FixtureName(const ::testing::TestParamInfo<FixtureCase>& param) {
  return param.param.file.substr(0, param.param.file.find('.'));
}

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, ListsEveryMemberAsArcWroteIt) {
  const Bytes bytes = ReadFixture(GetParam().file);
  const ArcListing listing = ParseArc(bytes);
  ASSERT_TRUE(listing.ok()) << DescribeListing(listing);
  // Must stop the test on a mismatch, as the loop indexes both lists with one counter.
  ASSERT_EQ(listing.members.size(), GetParam().members.size());
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const ArcMember& got = listing.members[i];
    const ExpectedMember& want = GetParam().members[i];
    EXPECT_EQ(got.method, want.method) << want.name;
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.stored_size, want.stored_size) << want.name;
    EXPECT_EQ(got.original_size, want.original_size) << want.name;
    // 30 June 1989, 14:37:52 in the DOS date and time words.
    EXPECT_EQ(got.date, (9 << 9) | (6 << 5) | 30) << want.name;
    // The time word counts seconds in twos, so 26 stands for 52.
    EXPECT_EQ(got.time, (14 << 11) | (37 << 5) | 26) << want.name;
  }
  // The end marker is two bytes long, so this says that nothing follows it.
  EXPECT_EQ(listing.end_marker_offset + 2, bytes.size());
}

TEST_P(FixtureTest, ConversionKeepsTheBytesAndAddsTheTrailer) {
  const Bytes bytes = ReadFixture(GetParam().file);
  const PakConversion conversion = ConvertArcToPak(bytes);
  ASSERT_TRUE(conversion.listing.ok());
  EXPECT_EQ(conversion.pak_bytes, Join({bytes, kTrailer}));
}

// Feeds the output of one conversion into the next: the trailer alone tells the two forms apart,
// and it must not be added twice.
TEST_P(FixtureTest, ConvertedArchiveIsRefusedAsAlreadyPak) {
  const PakConversion once = ConvertArcToPak(ReadFixture(GetParam().file));
  const PakConversion twice = ConvertArcToPak(once.pak_bytes);
  EXPECT_EQ(twice.listing.problem, Problem::kAlreadyPak);
  EXPECT_TRUE(twice.pak_bytes.empty());
}

// Tries each proper prefix, from no bytes up to one byte short. The longest still has the first
// byte of the end marker, which must not pass for the whole marker.
TEST_P(FixtureTest, EveryTruncationIsRefused) {
  const Bytes bytes = ReadFixture(GetParam().file);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const Bytes cut(bytes.begin(), bytes.begin() + length);
    const PakConversion conversion = ConvertArcToPak(cut);
    ASSERT_FALSE(conversion.listing.ok()) << "length " << length;
    ASSERT_TRUE(conversion.pak_bytes.empty());
  }
}

// Each member is given as method, name, stored size and original size. Methods 2 have equal sizes,
// while runs.txt shrinks from 515 bytes to 19 or 24 depending on the method.
INSTANTIATE_TEST_SUITE_P(
    ArcFixtures, FixtureTest,
    ::testing::Values(
        FixtureCase{"MIXED.ARC",
                    {{2, "rand.bin", 600, 600},
                     {8, "runs.txt", 19, 515},
                     {4, "skew.bin", 285, 800},
                     {2, "tiny.txt", 1, 1}}},
        FixtureCase{"SQUASHED.ARC",
                    {{3, "runs.txt", 24, 515}, {9, "text.txt", 598, 2510}}},
        FixtureCase{"CRUNCHED.ARC", {{8, "text.txt", 599, 2510}}},
        FixtureCase{"STORED.ARC",
                    {{2, "rand.bin", 600, 600}, {2, "tiny.txt", 1, 1}}}),
    FixtureName);

TEST(ParseArcTest, OldShortHeaderHasNoOriginalSize) {
  const Bytes archive = Join({Member(1, "OLD.TXT", {'a', 'b', 'c'}, 0),
                              Member(2, "NEW.TXT", {'d'}, 1), kEnd});
  const ArcListing listing = ParseArc(archive);
  ASSERT_TRUE(listing.ok()) << DescribeListing(listing);
  ASSERT_EQ(listing.members.size(), 2u);
  EXPECT_EQ(listing.members[0].data_offset, kShortHeaderSize);
  // The header carries no original size, so the parser reports the stored size, 3, in its place.
  EXPECT_EQ(listing.members[0].original_size, 3u);
  // The second member is found only if the first is measured with the short header; taking the
  // long one would overshoot its start.
  EXPECT_EQ(listing.members[1].header_offset, kShortHeaderSize + 3);
  EXPECT_EQ(listing.members[1].name, "NEW.TXT");
}

TEST(ParseArcTest, ArchiveWithoutMembersIsValid) {
  const PakConversion conversion = ConvertArcToPak(kEnd);
  ASSERT_TRUE(conversion.listing.ok());
  // The whole result is four bytes: 1A 00 FE 00.
  EXPECT_EQ(conversion.pak_bytes, Join({kEnd, kTrailer}));
}

TEST(ParseArcTest, EveryArcMethodIsAccepted) {
  for (std::uint8_t method = 1; method <= kLastArcMethod; ++method) {
    const Bytes data = {1, 2, 3, 4};
    // Methods 1 and 2 store data as it is, so method 2 must state equal sizes or be refused as
    // StoredSizeMismatch. For the others 40 is merely a size unlike the 4 stored bytes, which are
    // not valid packed data and need not be: parsing does not unpack them.
    const std::uint32_t original = method <= 2 ? 4 : 40;
    const ArcListing listing =
        ParseArc(Join({Member(method, "A.B", data, original), kEnd}));
    EXPECT_TRUE(listing.ok())
        << "method " << int{method} << ": " << DescribeListing(listing);
  }
}

struct BadCase {
  std::string label;
  Bytes bytes;
  Problem problem;
  // Where the problem lies from the start of the archive: the member's header for a fault in a
  // member, the first byte after the end marker for trailing data.
  std::size_t offset;
};

std::string BadCaseName(const ::testing::TestParamInfo<BadCase>& param) {
  return param.param.label;
}

class BadArchiveTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArchiveTest, IsRefusedWithItsReason) {
  const PakConversion conversion = ConvertArcToPak(GetParam().bytes);
  EXPECT_EQ(conversion.listing.problem, GetParam().problem)
      << DescribeListing(conversion.listing);
  EXPECT_EQ(conversion.listing.problem_offset, GetParam().offset);
  // Holds even when good members come before the fault, as in MethodTen: a refused archive lists
  // none of them.
  EXPECT_TRUE(conversion.listing.members.empty());
  EXPECT_TRUE(conversion.pak_bytes.empty());
}

// A long header of 29 bytes and 2 of data. A second member or the end marker therefore starts at
// offset 31, and whatever follows the end marker at 33; the cases below count on both.
const Bytes kGood = Member(2, "GOOD.TXT", {'g', 'o'}, 2);  // 31 bytes

// Works on its own copy, so kGood stays whole. The count must not exceed the size, or the
// subtraction wraps around.
Bytes WithoutLast(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// The index is not checked and must lie inside the bytes.
Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// Patches at 15 to 18 hit the stored size, which follows the marker, the method and the 13-byte
// name. Setting byte 15 to 0x40 claims 64 bytes where 4 remain; setting 17 and 18 to 0xFF claims
// 0xFFFF0002, close to the 32-bit limit. A trailer counts as PAK only when it is all that follows
// the end marker: one byte more, and it is trailing data.
INSTANTIATE_TEST_SUITE_P(
    HandMade, BadArchiveTest,
    ::testing::Values(
        BadCase{"Empty", {}, Problem::kEmptyFile, 0},
        BadCase{"PlainText", {'h', 'e', 'l', 'l', 'o'}, Problem::kNotArc, 0},
        BadCase{"LoneMarker", {0x1A}, Problem::kMissingEndMarker, 0},
        BadCase{"NoEndMarker", kGood, Problem::kMissingEndMarker, 31},
        BadCase{"HalfEndMarker", Join({kGood, {0x1A}}),
                Problem::kMissingEndMarker, 31},
        BadCase{"TruncatedMember", WithoutLast(Join({kGood}), 1),
                Problem::kDataPastEnd, 0},
        BadCase{"HeaderCutShort", Join({kGood, WithoutLast(kGood, 10)}),
                Problem::kTruncatedHeader, 31},
        BadCase{"SizePastEnd",
                Join({Patched(kGood, 15, 0x40), kEnd}),  // stored size 64
                Problem::kDataPastEnd, 0},
        BadCase{"HugeSize",
                Join({Patched(Patched(kGood, 18, 0xFF), 17, 0xFF), kEnd}),
                Problem::kDataPastEnd, 0},
        BadCase{"MethodTen", Join({kGood, Member(0x0A, "X", {1}, 9), kEnd}),
                Problem::kBadMethod, 31},
        BadCase{"MethodOfPakDistill", Join({Member(0x0B, "X", {1}, 9), kEnd}),
                Problem::kBadMethod, 0},
        BadCase{"TrailingGarbage", Join({kGood, kEnd, {'j', 'u', 'n', 'k'}}),
                Problem::kTrailingData, 33},
        BadCase{"TrailerPlusMore", Join({kGood, kEnd, kTrailer, {0}}),
                Problem::kTrailingData, 33},
        BadCase{"AlreadyPak", Join({kGood, kEnd, kTrailer}),
                Problem::kAlreadyPak, 33},
        BadCase{"NoMarkerBetweenMembers",
                Join({kGood, Patched(kGood, 0, 0x1B), kEnd}),
                Problem::kMissingHeaderMarker, 31},
        BadCase{"NameWithoutTerminator",
                Join({Member(2, "ABCDEFGHIJKLM", {1}, 1), kEnd}),
                Problem::kBadName, 0},
        BadCase{"EmptyName", Join({Member(2, "", {1}, 1), kEnd}),
                Problem::kBadName, 0},
        BadCase{"StoredWithTwoSizes", Join({Member(2, "S", {1, 2}, 7), kEnd}),
                Problem::kStoredSizeMismatch, 0}),
    BadCaseName);

TEST(DescribeListingTest, NamesTheOffsetOfTheFault) {
  const ArcListing listing =
      ParseArc(Join({kGood, Member(0x0A, "X", {1}, 9), kEnd}));
  EXPECT_EQ(DescribeListing(listing),
            "not an ARC archive (unknown method in the member header at "
            "offset 31)");
  // The already converted case is worded apart and names no offset, though the listing holds one.
  EXPECT_EQ(DescribeListing(ParseArc(Join({kGood, kEnd, kTrailer}))),
            "already in PAK form");
}

}  // namespace
}  // namespace pak
