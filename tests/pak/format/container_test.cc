/*
 * Checks how ReadLayout turns the bytes of an archive into members, directories and trailer
 * records, and that WritePakArchive produces bytes which read back the same. Small builders
 * (Member, Record, Subdirectory, SparkMember) assemble archives by hand, Join strings them
 * together, and Patched or WithoutLast damage them at known offsets. Strict reading refuses a
 * damaged archive with a problem and an offset and gives no members; salvage reading succeeds and
 * lists the damages instead. Expected offsets are sums of header and data sizes, so a change to a
 * builder or to a shared sample moves the numbers in the tables.
 */
#include "pak/format/container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace kelvaro::pak {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(KELVARO_FIXTURES_DIR) / name;
  std::ifstream in(path, std::ios::binary);
  // EXPECT and not ASSERT, because a function that returns a value cannot use the latter. A
  // missing fixture gives empty bytes, and the caller fails on those next.
  EXPECT_TRUE(in) << "missing fixture " << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads in the default mode, the strict one; Salvaged() further down is its counterpart.
LayoutResult Layout(const Bytes& bytes) {
  return ReadLayout(MemoryBytes(bytes));
}

// Least significant byte first: 0x0000E63D becomes 3D E6 00 00.
void AppendLong(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// One member as an archiver writes it: header, then `data` as packed.
Bytes Member(std::uint8_t method, const std::string& name, const Bytes& data,
             std::uint32_t original_size) {
  // The size fields are taken from the arguments unchecked, which lets the tables below build
  // headers that contradict themselves. The name may have at most kNameFieldSize characters, or
  // the copy runs past the field; exactly that many leave no room for the NUL.
  Bytes out = {kHeaderMarker, method};
  Bytes field(kNameFieldSize, 0);
  std::copy(name.begin(), name.end(), field.begin());
  out.insert(out.end(), field.begin(), field.end());
  AppendLong(out, static_cast<std::uint32_t>(data.size()));
  // Low bytes first, so these are the words 0x12E4, 0x74BA and 0xE63D. The CRC is the same
  // whatever the data, which does no harm here because reading a layout does not compare it.
  out.insert(out.end(), {0xE4, 0x12, 0xBA, 0x74, 0x3D, 0xE6});  // date time crc
  // Method 1 has the short header, which ends before this field; original_size is ignored for it.
  if (method != 1) AppendLong(out, original_size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A record is eight bytes of header (marker, type, two bytes of member number, four of length) and
// then its data, so a remark of one letter takes nine bytes. Member number 0 means the archive
// itself.
Bytes Record(std::uint8_t type, std::uint16_t member, const std::string& data) {
  Bytes out = {kRecordMarker, type, static_cast<std::uint8_t>(member),
               static_cast<std::uint8_t>(member >> 8)};
  AppendLong(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

const Bytes kEnd = {0x1A, 0x00};
const Bytes kTrailerEnd = {0xFE, 0x00};
// Nearly all the offsets expected below rest on this length: 29 bytes of header and two of data
// put whatever follows it at 31.
const Bytes kGood = Member(2, "GOOD.TXT", {'g', 'o'}, 2);  // 31 bytes

struct ExpectedMember {
  std::uint8_t method;
  std::string name;
  std::uint32_t packed_size;
  std::uint32_t original_size;
};

struct FixtureCase {
  std::string file;
  std::vector<ExpectedMember> members;
};

// GoogleTest finds this by its name and argument type and prints it when a case fails, in place of
// the raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* out) {
  *out << c.file << " with " << c.members.size() << " members";
}

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, ReadsEveryMemberAsArcWroteIt) {
  const Bytes bytes = ReadFixture(GetParam().file);
  const LayoutResult result = Layout(bytes);
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  const ArchiveLayout& layout = result.layout;
  ASSERT_EQ(layout.members.size(), GetParam().members.size());
  // Follows the file as the members are checked: each header must begin where the data before it
  // ended. For MIXED.ARC it goes 0, 629, 677, 991 and ends at 1021, where the end marker stands.
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < layout.members.size(); ++i) {
    const MemberEntry& got = layout.members[i];
    const ExpectedMember& want = GetParam().members[i];
    EXPECT_EQ(got.header.method, want.method) << want.name;
    EXPECT_EQ(got.header.name, want.name);
    EXPECT_EQ(got.header.packed_size, want.packed_size) << want.name;
    EXPECT_EQ(got.header.original_size, want.original_size) << want.name;
    // 30 June 1989, 14:37:52 in the DOS date and time words.
    EXPECT_EQ(got.header.date, (9 << 9) | (6 << 5) | 30) << want.name;
    // DOS time counts seconds in twos, so 26 stands for 52.
    EXPECT_EQ(got.header.time, (14 << 11) | (37 << 5) | 26) << want.name;
    EXPECT_EQ(got.header_offset, at);
    EXPECT_EQ(got.data_offset, at + kLongHeaderSize);
    at = got.data_offset + got.header.packed_size;
  }
  EXPECT_EQ(layout.end_marker_offset, at);
  // The marker's two bytes are the last of the file; these fixtures have no extended trailer.
  EXPECT_EQ(layout.end_marker_offset + 2, bytes.size());
  EXPECT_FALSE(layout.has_trailer);
}

// Every cut of a real archive short of its end is refused, never read as
// an archive with fewer members.
TEST_P(FixtureTest, EveryTruncationIsRefused) {
  const Bytes bytes = ReadFixture(GetParam().file);
  // Length 0 is included and the full length is not. For MIXED.ARC that makes 1023 cuts, among
  // them those which fall exactly between two members, where the missing end marker alone gives
  // the cut away.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const Bytes cut(bytes.begin(), bytes.begin() + length);
    const LayoutResult result = Layout(cut);
    ASSERT_FALSE(result.ok()) << "length " << length;
    ASSERT_TRUE(result.layout.members.empty());
  }
}

// Each member is given as method, name, packed size and original size. In the stored ones, method
// 2, the two sizes agree.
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
    [](const auto& param) {
      // GoogleTest allows letters, digits and underscores in a case name, so the extension goes,
      // dot included: MIXED.ARC becomes MIXED.
      return param.param.file.substr(0, param.param.file.find('.'));
    });

TEST(ReadLayoutTest, OldShortHeaderHasNoOriginalSize) {
  // The 0 passed for OLD.TXT is never written, since its header has no such field; the reader has
  // to report the packed size, 3, as the original one.
  const Bytes archive = Join({Member(1, "OLD.TXT", {'a', 'b', 'c'}, 0),
                              Member(2, "NEW.TXT", {'d'}, 1), kEnd});
  const LayoutResult result = Layout(archive);
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  ASSERT_EQ(result.layout.members.size(), 2u);
  EXPECT_EQ(result.layout.members[0].data_offset, kShortHeaderSize);
  EXPECT_EQ(result.layout.members[0].header.original_size, 3u);
  // A reader that assumed the long header for each member would look four bytes too far on and
  // miss this one.
  EXPECT_EQ(result.layout.members[1].header_offset, kShortHeaderSize + 3);
  EXPECT_EQ(result.layout.members[1].header.name, "NEW.TXT");
}

TEST(ReadLayoutTest, EndMarkerAloneIsAnArchiveWithoutMembers) {
  for (const Bytes& bytes : {kEnd, Join({kEnd, kTrailerEnd})}) {
    const LayoutResult result = Layout(bytes);
    ASSERT_TRUE(result.ok()) << DescribeProblem(result);
    EXPECT_TRUE(result.layout.members.empty());
    // The four-byte variant is the one that has FE 00 behind the end marker.
    EXPECT_EQ(result.layout.has_trailer, bytes.size() == 4);
  }
}

TEST(ReadLayoutTest, EveryMethodFromOneToElevenIsRead) {
  for (std::uint8_t method = 1; method <= 11; ++method) {
    const Bytes data = {1, 2, 3, 4};
    // Methods 1 and 2 store their data, so the sizes must agree. For the others 40 is an original
    // size that four packed bytes can plausibly give; the bytes need not be valid packed data,
    // because the layout is read without unpacking.
    const std::uint32_t original = method <= 2 ? 4 : 40;
    const LayoutResult result =
        Layout(Join({Member(method, "A.B", data, original), kEnd}));
    EXPECT_TRUE(result.ok())
        << "method " << int{method} << ": " << DescribeProblem(result);
  }
}

TEST(ReadLayoutTest, ExtendedRecordsAreReadAndKeptInOrder) {
  const Bytes archive =
      Join({kGood, Member(11, "B.TXT", {9, 9, 9}, 7), kEnd,
            Record(1, 0, "archive remark"), Record(2, 2, "SUB\\DIR\\"),
            Record(1, 1, "file remark"), kTrailerEnd});
  const LayoutResult result = Layout(archive);
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  const ArchiveLayout& layout = result.layout;
  EXPECT_TRUE(layout.has_trailer);
  // The second member takes 29 + 3 = 32 bytes, so the end marker is at 63 and the first record at
  // 65.
  EXPECT_EQ(layout.end_marker_offset, 31u + 32u);
  ASSERT_EQ(layout.records.size(), 3u);
  EXPECT_EQ(layout.records[0].type, 1);
  EXPECT_EQ(layout.records[0].member, 0);
  EXPECT_EQ(
      std::string(layout.records[0].data.begin(), layout.records[0].data.end()),
      "archive remark");
  EXPECT_EQ(layout.records[0].offset, layout.end_marker_offset + 2);
  EXPECT_EQ(layout.records[1].type, 2);
  // Member numbers count from 1, so this path belongs to B.TXT.
  EXPECT_EQ(layout.records[1].member, 2);
  EXPECT_EQ(
      std::string(layout.records[1].data.begin(), layout.records[1].data.end()),
      "SUB\\DIR\\");
  EXPECT_EQ(layout.records[2].member, 1);
}

// What an archiver left behind the end marker when it rewrote an archive
// without cutting the file short is no part of the archive.
TEST(ReadLayoutTest, BytesAfterTheEndMarkerThatAreNoRecordsAreNoPartOfIt) {
  // The bytes begin with no record marker, so the FE 00 further on is not searched for, and all
  // six bytes count as left over.
  const LayoutResult result =
      Layout(Join({kGood, kEnd, {'j', 'u', 'n', 'k', 0xFE, 0x00}}));
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  EXPECT_EQ(result.layout.members.size(), 1u);
  EXPECT_FALSE(result.layout.has_trailer);
  EXPECT_TRUE(result.layout.records.empty());
  EXPECT_EQ(result.layout.bytes_after_end, 6u);
}

struct BadCase {
  std::string label;
  Bytes bytes;
  // The first fault met in reading order is the one reported, with the offset of the header or
  // marker concerned rather than of the field in it.
  Problem problem;
  std::uint64_t offset;
};

void PrintTo(const BadCase& c, std::ostream* out) {
  *out << c.label << ": " << c.bytes.size() << " bytes, refused at offset "
       << c.offset;
}

class BadArchiveTest : public ::testing::TestWithParam<BadCase> {};

// Besides reason and place, the layout must come back empty, so that a caller who overlooks the
// problem finds no half-read members. MethodTwelve, for one, has a good member before the fault
// and must still give none.
TEST_P(BadArchiveTest, IsRefusedWithItsReasonAndOffset) {
  const LayoutResult result = Layout(GetParam().bytes);
  EXPECT_EQ(result.problem, GetParam().problem) << DescribeProblem(result);
  EXPECT_EQ(result.offset, GetParam().offset) << DescribeProblem(result);
  EXPECT_TRUE(result.layout.members.empty());
  EXPECT_TRUE(result.layout.records.empty());
  // The description names the offset of the fault.
  if (result.problem != Problem::kEmpty) {
    EXPECT_NE(DescribeProblem(result).find("offset " +
                                           std::to_string(GetParam().offset)),
              std::string::npos)
        << DescribeProblem(result);
  }
}

// Takes its own copy, so shared samples such as kGood stay whole. count must not exceed the size,
// or the subtraction wraps round.
Bytes WithoutLast(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The stored member's sizes both set to `size`.
Bytes StoredClaiming(std::uint32_t size) {
  Bytes bytes = kGood;
  // Offset 15 holds the packed size and 25 the original one. Both are changed together because a
  // stored member whose sizes differ is refused for that reason, and the check against the file's
  // end would not be reached. With 5, the data would run from 29 to 34 in a file of 33 bytes.
  for (std::size_t at : {15u, 25u}) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes[at + static_cast<std::size_t>(shift / 8)] =
          static_cast<std::uint8_t>(size >> shift);
    }
  }
  return bytes;
}

// Some offsets and limits: SubdirectoryNeverClosed has 31 + 29 bytes of headers and data, then an
// end marker that does not close the directory, so the end is missed at 62. Three packed bytes may
// stand for 3 * 128 = 384 original ones, and the case asks for 385. The 13 data bytes of
// HighBitUnknownMethod cover the longer header that the high bit announces, so the method is
// refused and not a cut header.
INSTANTIATE_TEST_SUITE_P(
    HandMade, BadArchiveTest,
    ::testing::Values(
        BadCase{"Empty", {}, Problem::kEmpty, 0},
        BadCase{
            "PlainText", {'h', 'e', 'l', 'l', 'o'}, Problem::kNotAnArchive, 0},
        BadCase{"LoneMarker", {0x1A}, Problem::kMissingEndMarker, 0},
        BadCase{"NoEndMarker", kGood, Problem::kMissingEndMarker, 31},
        BadCase{"HalfEndMarker", Join({kGood, {0x1A}}),
                Problem::kMissingEndMarker, 31},
        BadCase{"TruncatedMember", WithoutLast(kGood, 1), Problem::kDataPastEnd,
                0},
        BadCase{"HeaderCutShort", Join({kGood, WithoutLast(kGood, 10)}),
                Problem::kTruncatedHeader, 31},
        BadCase{"HugeSizes", Join({StoredClaiming(0xFFFFFFFF), kEnd}),
                Problem::kDataPastEnd, 0},
        BadCase{"SizeOneBeyondTheFile", Join({StoredClaiming(5), kEnd}),
                Problem::kDataPastEnd, 0},
        BadCase{"OriginalBeyondWhatThePackedBytesHold",
                Join({kGood, Member(11, "X", {1, 2, 3}, 3 * 128 + 1), kEnd}),
                Problem::kImpossibleSize, 31},
        BadCase{"MethodTwelve", Join({kGood, Member(12, "X", {1}, 9), kEnd}),
                Problem::kUnknownMethod, 31},
        BadCase{"HighBitUnknownMethod",
                Join({Member(0x8C, "X", Bytes(13, 1), 1), kEnd}),
                Problem::kUnknownMethod, 0},
        BadCase{"SubdirectoryNeverClosed",
                Join({kGood, Member(0x1E, "DIR", {}, 0), kEnd}),
                Problem::kMissingEndMarker, 62},
        BadCase{"SubdirectoryEndAtTheTop", Join({kGood, {0x1A, 0x1F}, kEnd}),
                Problem::kMissingHeader, 31},
        BadCase{"NoMarkerBetweenMembers",
                Join({kGood, Patched(kGood, 0, 0x1B), kEnd}),
                Problem::kMissingHeader, 31},
        BadCase{"NameWithoutTerminator",
                Join({Member(2, "ABCDEFGHIJKLM", {1}, 1), kEnd}),
                Problem::kBadName, 0},
        BadCase{"EmptyName", Join({Member(2, "", {1}, 1), kEnd}),
                Problem::kBadName, 0},
        BadCase{"StoredWithTwoSizes", Join({Member(2, "S", {1, 2}, 7), kEnd}),
                Problem::kStoredSizesDiffer, 0}),
    [](const auto& param) { return param.param.label; });

// Bytes after the end marker that do not read as records up to FE 00 are
// no part of the archive, as other readers take them; what follows FE 00
// is not either.
struct TrailerCase {
  std::string label;
  // Placed directly behind the end marker of an archive with kGood as its one member.
  Bytes after_end;
  std::size_t records;
  // Counts what lies behind the part that was accepted: behind FE 00 if the trailer was good,
  // otherwise from the end marker on.
  std::uint64_t bytes_after_end;
  bool has_trailer = false;
};

class TrailerTest : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(TrailerTest, RecordsOrBytesThatAreNoPartOfTheArchive) {
  const LayoutResult result = Layout(Join({kGood, kEnd, GetParam().after_end}));
  // Whatever follows the end marker, the archive itself stays readable.
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  EXPECT_EQ(result.layout.records.size(), GetParam().records);
  EXPECT_EQ(result.layout.has_trailer, GetParam().has_trailer);
  EXPECT_EQ(result.layout.bytes_after_end, GetParam().bytes_after_end);
}

// A trailer counts whole or not at all: in NoRecordAfterARecord the good remark is dropped with
// the stray byte, 9 + 1 = 10 bytes. OfNoMember names member 2 where there is one, so 8 + 4 + 2 =
// 14 bytes are left over. In PastTheEnd the remark lacks its last byte, 14 - 1 = 13. AfterFeZero
// keeps its trailer and counts the three bytes behind it.
INSTANTIATE_TEST_SUITE_P(
    HandMade, TrailerTest,
    ::testing::Values(
        TrailerCase{"TrailerAlone", kTrailerEnd, 0, 0, true},
        TrailerCase{"ARemark", Join({Record(1, 0, "r"), kTrailerEnd}), 1, 0,
                    true},
        TrailerCase{"NoRecordAfterARecord", Join({Record(1, 0, "r"), {'x'}}), 0,
                    10},
        TrailerCase{"AfterFeZero", Join({kTrailerEnd, {0, 1, 2}}), 0, 3, true},
        TrailerCase{"NotClosed", Record(1, 0, "remark"), 0, 14},
        TrailerCase{"HeaderCutShort", WithoutLast(Record(1, 0, ""), 2), 0, 6},
        TrailerCase{"PastTheEnd", WithoutLast(Record(1, 0, "remark"), 1), 0,
                    13},
        TrailerCase{"OfNoMember", Join({Record(2, 2, "SUB\\"), kTrailerEnd}), 0,
                    14},
        TrailerCase{
            "LeftOverBytesBeginningWithFe", {0xFE, 0x41, 0x52, 0x43}, 0, 4}),
    [](const auto& param) { return param.param.label; });

LayoutResult Salvaged(const Bytes& bytes) {
  return ReadLayout(MemoryBytes(bytes), ReadMode::kSalvage);
}

std::vector<std::string> NamesOf(const ArchiveLayout& layout) {
  std::vector<std::string> names;
  for (const MemberEntry& entry : layout.members) {
    names.push_back(entry.header.name);
  }
  return names;
}

const Bytes kFirst = Member(2, "FIRST.TXT", {'1', '1', '1'}, 3);       // 32
const Bytes kSecond = Member(2, "SECOND.TXT", {'2', '2', '2'}, 3);     // 32
const Bytes kThird = Member(2, "THIRD.TXT", {'3', '3', '3', '3'}, 4);  // 33
// Built from the three above, which must stay defined before it, as objects at this level are
// initialised in order. The headers lie at 0, 32 and 64 and the end marker at 97, 99 bytes in all.
const Bytes kThree = Join({kFirst, kSecond, kThird, kEnd});

// Salvaging: every member that lies whole in the file, and each damage
// with where reading went on.
struct SalvageCase {
  std::string label;
  Bytes archive;
  std::vector<std::string> names;
  // In the order in which reading meets them; resumed_at is the next header found, or the end of
  // the file if there is none.
  std::vector<Damage> damages;
};

class SalvageTest : public ::testing::TestWithParam<SalvageCase> {};

TEST_P(SalvageTest, GivesEveryWholeMemberAndNamesTheDamage) {
  const LayoutResult result = Salvaged(GetParam().archive);
  // Damage does not make a salvage fail: the problem stays unset and the faults are listed in the
  // layout.
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  EXPECT_EQ(NamesOf(result.layout), GetParam().names);
  ASSERT_EQ(result.layout.damages.size(), GetParam().damages.size());
  for (std::size_t index = 0; index < GetParam().damages.size(); ++index) {
    const Damage& got = result.layout.damages[index];
    const Damage& wanted = GetParam().damages[index];
    EXPECT_EQ(got.problem, wanted.problem) << DescribeDamage(got);
    EXPECT_EQ(got.offset, wanted.offset) << DescribeDamage(got);
    EXPECT_EQ(got.resumed_at, wanted.resumed_at) << DescribeDamage(got);
  }
}

// CutInTheThirdMember leaves 95 bytes, so two of the four data bytes from 93 on are there, and
// reading stops at the end, 95. PackedSizeTooLarge claims 10 bytes from 29, finds no marker at 39
// and goes back to the header at 32, so its resumed_at is smaller than its offset.
// UnknownMethodSkipped steps over a member of 30 bytes, from 32 to 62. Names that strict reading
// refuses are passed on here without a damage, for the caller to deal with.
INSTANTIATE_TEST_SUITE_P(
    HandMade, SalvageTest,
    ::testing::Values(
        SalvageCase{
            "Whole", kThree, {"FIRST.TXT", "SECOND.TXT", "THIRD.TXT"}, {}},
        SalvageCase{"CutInTheThirdMember",
                    WithoutLast(kThree, 4),
                    {"FIRST.TXT", "SECOND.TXT"},
                    {{Problem::kDataPastEnd, 64, 4, 95}}},
        SalvageCase{"CutInTheSecondHeader",
                    Bytes(kThree.begin(), kThree.begin() + 40),
                    {"FIRST.TXT"},
                    {{Problem::kTruncatedHeader, 32, 0, 40}}},
        SalvageCase{"SecondMarkerDamaged",
                    Patched(kThree, 32, 0x1B),
                    {"FIRST.TXT", "THIRD.TXT"},
                    {{Problem::kMissingHeader, 32, 0, 64}}},
        SalvageCase{"StoredSizeDamaged",
                    Patched(kThree, 15, 10),
                    {"SECOND.TXT", "THIRD.TXT"},
                    {{Problem::kStoredSizesDiffer, 0, 0, 32}}},
        // Packed with a size too large: the next header lies inside the
        // data the first claims, and is found there.
        SalvageCase{"PackedSizeTooLarge",
                    Patched(Join({Member(3, "FIRST.TXT", {'1', '1', '1'}, 3),
                                  kSecond, kThird, kEnd}),
                            15, 10),
                    {"FIRST.TXT", "SECOND.TXT", "THIRD.TXT"},
                    {{Problem::kMissingHeader, 39, 0, 32}}},
        SalvageCase{"JunkBetweenMembers",
                    Join({kFirst, {'j', 'u', 'n', 'k'}, kSecond, kThird, kEnd}),
                    {"FIRST.TXT", "SECOND.TXT", "THIRD.TXT"},
                    {{Problem::kMissingHeader, 32, 0, 36}}},
        SalvageCase{"UnknownMethodSkipped",
                    Join({kFirst, Member(0x55, "ODD", {'x'}, 1), kThird, kEnd}),
                    {"FIRST.TXT", "THIRD.TXT"},
                    {{Problem::kUnknownMethod, 32, 0x55, 62}}},
        SalvageCase{"NameWithoutNulAndEmptyName",
                    Join({Member(2, "ABCDEFGHIJKLM", {'a'}, 1),
                          Member(2, "", {'b'}, 1), kThird, kEnd}),
                    {"ABCDEFGHIJKLM", "", "THIRD.TXT"},
                    {}},
        SalvageCase{"NoEndMarker",
                    Join({kFirst, kSecond}),
                    {"FIRST.TXT", "SECOND.TXT"},
                    {{Problem::kMissingEndMarker, 64, 0, 64}}}),
    [](const auto& param) { return param.param.label; });

TEST(SalvageTest, NoHeaderAtTheStartIsNoArchiveStill) {
  // Salvage does not search for a first header: the end marker at offset 4 does not turn the text
  // into an archive.
  EXPECT_EQ(Salvaged({'t', 'e', 'x', 't', 0x1A, 0x00}).problem,
            Problem::kNotAnArchive);
}

// A member with another packed size in its header.
Bytes WithPackedSize(Bytes member, std::uint32_t size) {
  // Offset 15 is the packed size. The data are not touched, so the caller has to append as many
  // bytes as the header now claims.
  for (int shift = 0; shift < 32; shift += 8) {
    member[15 + static_cast<std::size_t>(shift / 8)] =
        static_cast<std::uint8_t>(size >> shift);
  }
  return member;
}

// An ARC 6 subdirectory: a header of method 0x1E whose data is the archive
// of what it holds, closed by 1A 1F.
Bytes Subdirectory(const std::string& name, const Bytes& contents) {
  // The packed size covers the contents and the closing marker, so even an empty directory claims
  // two bytes. The header is built with no data and patched, since its data are appended after it.
  const Bytes inside = Join({contents, {0x1A, 0x1F}});
  return Join({WithPackedSize(Member(0x1E, name, {}, 0),
                              static_cast<std::uint32_t>(inside.size())),
               inside});
}

TEST(SubdirectoryTest, MembersLieInTheSubdirectoriesAroundThem) {
  // Built from the inside out: DEEP claims 33 + 2 bytes and takes 64 with its header, SUB claims
  // 32 + 64 + 2 = 98.
  const Bytes deep = Subdirectory("DEEP", kThird);
  const Bytes sub = Subdirectory("SUB", Join({kSecond, deep}));
  const Bytes archive = Join({kFirst, sub, kEnd});
  // The archive is undamaged, so both modes must agree and salvage must report nothing.
  for (ReadMode mode : {ReadMode::kStrict, ReadMode::kSalvage}) {
    const LayoutResult result = ReadLayout(MemoryBytes(archive), mode);
    ASSERT_TRUE(result.ok()) << DescribeProblem(result);
    ASSERT_EQ(
        NamesOf(result.layout),
        (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT", "THIRD.TXT"}));
    EXPECT_EQ(result.layout.members[0].directory, "");
    // The path joins the names of the enclosing directories, each followed by a backslash.
    // Directories have a list of their own, outer before inner, and do not appear among the
    // members.
    EXPECT_EQ(result.layout.members[1].directory, "SUB\\");
    EXPECT_EQ(result.layout.members[2].directory, "SUB\\DEEP\\");
    ASSERT_EQ(result.layout.directories.size(), 2u);
    EXPECT_EQ(result.layout.directories[0].path, "SUB\\");
    EXPECT_EQ(result.layout.directories[1].path, "SUB\\DEEP\\");
    EXPECT_TRUE(result.layout.damages.empty());
  }
}

TEST(SubdirectoryTest, NestedTooDeepIsDamage) {
  Bytes nested = kThird;
  // Each round wraps the previous bytes once more, adding 29 + 2 bytes. The entries are well
  // formed, so the depth is the one thing that can be refused.
  for (int depth = 0; depth < 30; ++depth) nested = Subdirectory("D", nested);
  const LayoutResult result = Layout(Join({nested, kEnd}));
  EXPECT_EQ(result.problem, Problem::kTooDeep);
}

// A Spark header: the method with the high bit, then load address,
// execution address and attributes after the original size.
Bytes SparkMember(std::uint8_t method, const std::string& name,
                  const Bytes& data, std::uint32_t load) {
  // Passed without data because Member would put them directly behind the original size, where the
  // three extra words belong. The size is patched in and the data go last, behind a header of 29 +
  // 12 = 41 bytes.
  Bytes member =
      Member(method | 0x80, name, {}, static_cast<std::uint32_t>(data.size()));
  member = WithPackedSize(member, static_cast<std::uint32_t>(data.size()));
  AppendLong(member, load);
  AppendLong(member, 0);
  AppendLong(member, 0x33);
  member.insert(member.end(), data.begin(), data.end());
  return member;
}

TEST(SparkTest, SparkHeadersAndSparkSubdirectories) {
  // In this format 1A 80 closes both a subdirectory and the archive, where the others have 1A 1F
  // and 1A 00.
  const Bytes inner =
      Join({SparkMember(2, "INNER", {'i', 'n'}, 0xFFFFFF00), {0x1A, 0x80}});
  const Bytes archive =
      Join({SparkMember(2, "TOP", {'t', 'o', 'p'}, 0xFFFFFD00),
            SparkMember(2, "DIR", inner, 0xFFFDDC00),
            {0x1A, 0x80}});
  const LayoutResult result = Layout(archive);
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  ASSERT_EQ(NamesOf(result.layout), (std::vector<std::string>{"TOP", "INNER"}));
  EXPECT_TRUE(result.layout.members[0].spark);
  // The high bit is taken off the reported method and kept as the spark flag, so users of the
  // layout can treat the member like an ordinary stored one.
  EXPECT_EQ(result.layout.members[0].header.method, 2);
  EXPECT_EQ(result.layout.members[0].data_offset, 41u);
  EXPECT_EQ(result.layout.members[1].directory, "DIR\\");
  ASSERT_EQ(result.layout.directories.size(), 1u);
  EXPECT_TRUE(result.layout.directories[0].spark);
}

// A reader whose every read fails: the problem is an unreadable archive,
// never a guess about its contents.
class FailingBytes : public ArchiveBytes {
 public:
  // Not zero, or the archive would be taken for an empty one before a read is tried.
  std::uint64_t size() const override { return 100; }
  bool ReadAt(std::uint64_t, std::span<std::uint8_t>) const override {
    return false;
  }
};

TEST(ReadLayoutTest, FailedReadIsUnreadableNotDamaged) {
  const LayoutResult result = ReadLayout(FailingBytes());
  EXPECT_EQ(result.problem, Problem::kUnreadable);
}

TEST(MaxOriginalSizeTest, StoredIsExactAndUnknownIsUnbounded) {
  EXPECT_EQ(MaxOriginalSize(2, 77), 77u);
  // Method 11 is bounded per packed byte, so no bytes can hold nothing; with three bytes the bound
  // is the 3 * 128 used among the bad archives.
  EXPECT_EQ(MaxOriginalSize(11, 0), 0u);
  EXPECT_GE(MaxOriginalSize(10, 1), 1u << 20);
  // An unknown method must not be refused for its size, so it gets the largest value the field can
  // hold.
  EXPECT_EQ(MaxOriginalSize(200, 0), UINT32_MAX);
}

TEST(WritePakArchiveTest, WritesMembersThenRecordsThenFeZeroAndReadsBack) {
  const Bytes data = {'a', 'b', 'c'};
  MemberHeader header;
  header.method = 1;  // the short header is never written: it becomes 2
  header.name = "OLD.TXT";
  // The same date, time and CRC that Member writes, which lets the written bytes be compared with
  // its output. packed_size is left unset, as the writer takes it from the data.
  header.date = 0x12E4;
  header.time = 0x74BA;
  header.crc = 0xE63D;
  header.original_size = 3;
  const std::vector<MemberToWrite> members = {{header, data}};
  ExtendedRecord remark;
  remark.type = 1;
  remark.member = 1;
  remark.data = {'h', 'i'};
  const std::vector<ExtendedRecord> records = {remark};
  const Bytes written = WritePakArchive(members, records);
  // The expected bytes come from this file's own builders, so a fault shared by writer and reader
  // would not cancel out, as it could in a round trip alone.
  EXPECT_EQ(written, Join({Member(2, "OLD.TXT", data, 3), kEnd,
                           Record(1, 1, "hi"), kTrailerEnd}));
  const LayoutResult result = Layout(written);
  ASSERT_TRUE(result.ok()) << DescribeProblem(result);
  ASSERT_EQ(result.layout.members.size(), 1u);
  // Brought up to what the writer changed or filled in, the method and the packed size; the
  // remaining fields must return as they were given.
  header.method = 2;
  header.packed_size = 3;
  EXPECT_EQ(result.layout.members[0].header, header);
  EXPECT_EQ(result.layout.records, records);
}

TEST(WritePakArchiveTest, ArchiveWithoutMembersOrRecords) {
  // Even then both closings are written, 1A 00 and FE 00, four bytes that the reader accepts as an
  // archive without members.
  EXPECT_EQ(WritePakArchive({}, {}), Join({kEnd, kTrailerEnd}));
}

}  // namespace
}  // namespace kelvaro::pak
