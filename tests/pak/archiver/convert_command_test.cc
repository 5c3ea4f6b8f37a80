/*
 * Checks the conversion of ARC archives to PAK archives against a fake host that keeps files in
 * memory, injects faults and counts replacements and bytes read. A test places an archive under
 * one path, converts it there, then decodes the old and new bytes and compares them member by
 * member. Refusals go through one shared check: the old bytes must still stand, nothing may be
 * committed, and each replacement started must have been discarded. The host's counters run on
 * across conversions within a test, so tests that convert more than once reset them or compare
 * differences. The last test drives the whole program over several archives.
 */
#include "pak/archiver/convert_command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "archive_samples.h"
#include "fake_archive_files.h"
#include "pak/archiver/pak_program.h"

namespace kelvaro::archiver {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::FakeArchiveFiles;
using testing::ReadFixture;
using testing::StoredArchive;

// Being constexpr at namespace scope, it can be used in the captureless lambdas of the fault table
// below, which must convert to plain function pointers.
constexpr char kPath[] = "/drive/OLD.ARC";

// The same seed gives the same bytes on every platform, since the standard fixes the output of
// mt19937; the cast keeps the low 8 bits of each 32-bit number. Such data hardly packs, which
// brings out the case where storing is the better choice.
Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(generator());
  }
  return bytes;
}

Bytes SomeText(std::size_t lines) {
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    text += "line " + std::to_string(line % 37) + " of a text that repeats\n";
  }
  return testing::TextBytes(text);
}

// GoogleTest builds a new fixture for each test, so faults and counters set on the host never leak
// from one test to the next, but they do last through several conversions in the same test.
class ConvertTest : public ::testing::Test {
 protected:
  // Replaces only the bytes: a link count, a read-only mark or a fault arranged earlier stays in
  // force.
  void Place(const Bytes& archive) { host_.files[kPath].bytes = archive; }
  // The reference is into the host's own file, so a test that converts again must copy the bytes
  // first if it wants to compare with them.
  const Bytes& Current() { return host_.files[kPath].bytes; }

  // Both streams are emptied first, so what they hold afterwards comes from the latest conversion
  // alone. The host's counters are not touched.
  bool Convert(std::uint64_t kept_budget = kKeptDecodedBudget) {
    out_.str("");
    err_.str("");
    CommandContext context{host_, out_, err_};
    context.kept_budget = kept_budget;
    return ConvertArchive(context, kPath);
  }

  // The refusal left the archive exactly as it was and no new file behind.
  void ExpectRefusedUnchanged(const Bytes& before, const std::string& reason,
                              std::uint64_t kept_budget = kKeptDecodedBudget) {
    // The counts below cover the whole life of the host, so a test that has already converted
    // something must set the counters level before it comes here.
    EXPECT_FALSE(Convert(kept_budget));
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(host_.replacements_committed, 0);
    // Holds both for a refusal before any new file was started, 0 and 0, and for one after it,
    // where the started file has to be thrown away.
    EXPECT_EQ(host_.replacements_discarded, host_.replacements_started);
    const std::string message = err_.str();
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the program's name and the path.
    EXPECT_EQ(message.rfind(std::string("pak: ") + kPath + ": ", 0), 0u)
        << message;
    EXPECT_NE(message.find(reason), std::string::npos) << message;
    // The first newline is also the last character, so the refusal is exactly one line. An empty
    // message would pass here, as npos equals 0 - 1 in size_t, but the prefix check above catches
    // it.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  }

  FakeArchiveFiles host_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// The converted archive holds the same members, under the same names and
// stamps, decoding to the same bytes, each in a form no larger than both
// its stored bytes and its packed bytes before; and it ends in FE 00.
void ExpectFaithfulConversion(const Bytes& before, const Bytes& after) {
  // DecodeAll also checks every member as it decodes, so damage in either archive fails the test
  // here, before any comparison.
  const testing::DecodedArchive old_members = DecodeAll(before);
  const testing::DecodedArchive new_members = DecodeAll(after);
  // The loop below pairs members by index and would run past the end if the new archive had fewer.
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(new_members.layout.members.size(),
            old_members.layout.members.size());
  EXPECT_TRUE(new_members.layout.has_trailer);
  // Equal in content and order, so this check does not suit archives whose subdirectories turn
  // into new path records.
  EXPECT_EQ(new_members.layout.records, old_members.layout.records);
  for (std::size_t i = 0; i < old_members.data.size(); ++i) {
    const pak::MemberHeader& was = old_members.layout.members[i].header;
    const pak::MemberHeader& now = new_members.layout.members[i].header;
    EXPECT_EQ(new_members.data[i], old_members.data[i]) << was.name;
    EXPECT_EQ(now.name, was.name);
    EXPECT_EQ(now.date, was.date);
    EXPECT_EQ(now.time, was.time);
    EXPECT_EQ(now.crc, was.crc);
    EXPECT_LE(now.packed_size, was.packed_size) << was.name;
    EXPECT_LE(now.packed_size, was.original_size) << was.name;
  }
}

TEST_F(ConvertTest, ArcFixturesBecomeFaithfulPakArchives) {
  for (const char* fixture :
       {"MIXED.ARC", "SQUASHED.ARC", "CRUNCHED.ARC", "STORED.ARC"}) {
    const Bytes before = ReadFixture(fixture);
    Place(before);
    ASSERT_TRUE(Convert()) << fixture << ": " << err_.str();
    EXPECT_EQ(err_.str(), "");
    const std::size_t members = DecodeAll(before).data.size();
    // The whole line is compared, so an added remark, such as one about dropped bytes, would fail
    // as well.
    EXPECT_EQ(out_.str(), std::string(kPath) + ": " + std::to_string(members) +
                              (members == 1 ? " member, " : " members, ") +
                              SizeChange(before.size(), Current().size()) +
                              "\n")
        << fixture;
    ExpectFaithfulConversion(before, Current());
    EXPECT_EQ(host_.replacements_committed, 1) << fixture;
    // The fixture is shared by all four archives, and each must account for exactly one commit.
    host_.replacements_committed = 0;
  }
}

// The sizes run from no bytes through a single byte to a run of 100,000 equal ones, with text that
// packs well beside random bytes that do not.
TEST_F(ConvertTest, MembersOfEveryKindAndSizeRoundTrip) {
  Bytes long_run(100000, 'x');
  const Bytes before = StoredArchive({{"EMPTY", {}},
                                      {"ONE", {'1'}},
                                      {"TEXT.TXT", SomeText(2000)},
                                      {"RANDOM.BIN", RandomBytes(20000, 7)},
                                      {"RUN.TXT", long_run},
                                      {"EXACT.BIN", SomeText(400)},
                                      {"TAIL.TXT", SomeText(3)}});
  Place(before);
  ASSERT_TRUE(Convert()) << err_.str();
  ExpectFaithfulConversion(before, Current());
  // The members come to about 194,000 bytes. The 20,000 random ones can hardly shrink, so the text
  // and the long run must give up nearly everything for the total to fall below half.
  EXPECT_LT(Current().size(), before.size() / 2);
}

TEST_F(ConvertTest, OutputIsTheSameOnAnyNumberOfCores) {
  const Bytes before = StoredArchive({{"A.TXT", SomeText(3000)},
                                      {"B.BIN", RandomBytes(5000, 1)},
                                      {"C.TXT", SomeText(50)}});
  Bytes first;
  for (unsigned cores : {1u, 2u, 3u, 16u}) {
    host_.cores = cores;
    // Needed in each round: the previous one left a converted archive here, which would be left
    // alone and so prove nothing about the number of cores.
    Place(before);
    ASSERT_TRUE(Convert()) << err_.str();
    // The single-core result is the measure for the others, so the first comparison is with
    // itself.
    if (first.empty()) first = Current();
    EXPECT_EQ(Current(), first) << cores << " cores";
  }
}

TEST_F(ConvertTest, ConvertedArchiveIsLeftAloneWithoutANewFile) {
  Place(ReadFixture("MIXED.ARC"));
  ASSERT_TRUE(Convert());
  const Bytes converted = Current();
  // Compared as a difference because the first conversion has already started one replacement.
  const int started = host_.replacements_started;
  ASSERT_TRUE(Convert()) << err_.str();
  EXPECT_EQ(out_.str(),
            std::string(kPath) + ": already converted; left as it is\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Current(), converted);
  EXPECT_EQ(host_.replacements_started, started);
}

// Percentages are rounded to the nearest: 1916 - 905 = 1011, which is 52.8% and shows as 53, and 1
// in 200 is 0.5% and shows as 1. No change counts as saved, and an old size of 0 gets no
// percentage, as there is nothing to divide by.
TEST(SizeChangeTest, BothSizesAndTheSavingInWholePercent) {
  EXPECT_EQ(SizeChange(1916, 905), "1916 -> 905 bytes, 53% saved");
  EXPECT_EQ(SizeChange(200, 201), "200 -> 201 bytes, 1% more");
  EXPECT_EQ(SizeChange(100, 100), "100 -> 100 bytes, 0% saved");
  EXPECT_EQ(SizeChange(0, 2), "0 -> 2 bytes");
}

// Bytes after the end marker that are no PAK records are no part of the
// archive: the conversion drops them and says so.
TEST_F(ConvertTest, SaysWhatItDroppedAfterTheEndMarker) {
  Bytes before = StoredArchive({{"A.TXT", SomeText(20)}});
  // The dropped bytes hold a 1A 00 of their own. The first end marker is the one that counts, so
  // all 7 bytes go, including those that look like another end.
  before.insert(before.end(), {'l', 'e', 'f', 't', 0x1A, 0x00, 'x'});
  Place(before);
  ASSERT_TRUE(Convert()) << err_.str();
  EXPECT_NE(out_.str().find("; dropped the 7 bytes after the end marker"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(DecodeAll(Current()).layout.bytes_after_end, 0u);
}

TEST_F(ConvertTest, AFileOfSeveralNamesSaysTheOthersKeepTheOldArchive) {
  Place(ReadFixture("MIXED.ARC"));
  // Three names in all, so two others are left with the old archive. The conversion still
  // succeeds; the note goes to the error stream.
  host_.files[kPath].links = 3;
  ASSERT_TRUE(Convert());
  EXPECT_EQ(err_.str(), std::string("pak: ") + kPath +
                            ": note: 2 other names of the file keep the old "
                            "archive\n");
}

// ARC 6 subdirectory entries become path records, which PAK archives
// hold; what PAK cannot hold refuses the archive, which stays as it was.
TEST_F(ConvertTest, SubdirectoriesBecomePathRecordsAndSparkIsRefused) {
  // Gives just the header bytes for a body of the given size, which the caller appends. The
  // original size stays 0.
  const auto header_of = [](std::uint8_t method, const std::string& name,
                            std::size_t size) {
    pak::MemberHeader header;
    header.method = method;
    header.name = name;
    header.packed_size = static_cast<std::uint32_t>(size);
    Bytes out;
    pak::AppendMemberHeader(header, out);
    return out;
  };
  Bytes inner = StoredArchive({{"IN.TXT", SomeText(30)}});
  // Takes off the archive's own end marker, 1A 00, so that 1A 1F can close the subdirectory
  // instead.
  inner.resize(inner.size() - 2);
  inner.insert(inner.end(), {0x1A, 0x1F});
  Bytes before = StoredArchive({{"TOP.TXT", SomeText(10)}});
  before.resize(before.size() - 2);
  // The entry's packed size covers everything inside it, the closing 1A 1F included, so it must be
  // taken after that marker is appended.
  const Bytes sub = header_of(0x1E, "SUB", inner.size());
  before.insert(before.end(), sub.begin(), sub.end());
  before.insert(before.end(), inner.begin(), inner.end());
  before.insert(before.end(), {0x1A, 0x00});
  Place(before);
  ASSERT_TRUE(Convert()) << err_.str();
  const testing::DecodedArchive after = DecodeAll(Current());
  ASSERT_EQ(after.layout.members.size(), 2u);
  EXPECT_TRUE(after.layout.directories.empty());
  EXPECT_EQ(after.data[1], SomeText(30));
  ASSERT_EQ(after.layout.records.size(), 1u);
  // Records number members from 1, with 0 for the archive itself, so 2 is the member at index 1 of
  // the decoded data.
  EXPECT_EQ(after.layout.records[0].member, 2);
  EXPECT_EQ(after.layout.records[0].data, testing::TextBytes("SUB\\"));

  // An empty subdirectory has no member to carry its path.
  host_.replacements_committed = 0;
  // The successful conversion above started a replacement that was committed, not discarded.
  // Setting the counts level lets the refusal check see only what follows.
  host_.replacements_started = host_.replacements_discarded.load();
  Bytes empty = StoredArchive({{"TOP.TXT", SomeText(10)}});
  empty.resize(empty.size() - 2);
  // The packed size of 2 is the 1A 1F marker alone, a subdirectory that closes at once.
  const Bytes nothing = header_of(0x1E, "NOTHING", 2);
  empty.insert(empty.end(), nothing.begin(), nothing.end());
  empty.insert(empty.end(), {0x1A, 0x1F, 0x1A, 0x00});
  Place(empty);
  ExpectRefusedUnchanged(empty, "holds no member");

  // A Spark header: 12 more bytes PAK has no room for.
  Bytes spark = header_of(0x82, "RISCOS", 3);
  // The extra 12 bytes come between the usual 29-byte header and the 3 bytes of data.
  spark.insert(spark.end(), 12, 0);
  spark.insert(spark.end(), {'a', 'b', 'c', 0x1A, 0x80});
  // Offset 25 is the low byte of the little-endian original size, after the marker, method,
  // 13-byte name, packed size, date, time and CRC.
  spark[25] = 3;  // the original size, which AppendMemberHeader left 0
  Place(spark);
  ExpectRefusedUnchanged(spark, "has a Spark header");
}

TEST_F(ConvertTest, QuietSaysNothingOnSuccess) {
  Place(ReadFixture("MIXED.ARC"));
  // Called directly, since Convert makes a context without these flags. The first call converts
  // and the second finds the work done, so both kinds of success message must be held back.
  EXPECT_TRUE(
      ConvertArchive(CommandContext{host_, out_, err_, true, false}, kPath));
  EXPECT_TRUE(
      ConvertArchive(CommandContext{host_, out_, err_, true, false}, kPath));
  EXPECT_EQ(out_.str() + err_.str(), "");
}

TEST_F(ConvertTest, RemarksAndPathsAreKept) {
  using pak::RecordType;
  // The members are deliberately out of order, 0, 2, 1, and the order must survive, because the
  // records are compared as a sequence.
  const std::vector<pak::ExtendedRecord> records = {
      testing::MakeRecord(RecordType::kRemark, 0, "the archive's remark"),
      testing::MakeRecord(RecordType::kPath, 2, "SUB\\DIR\\"),
      testing::MakeRecord(RecordType::kRemark, 1, "a member's remark")};
  const Bytes before = StoredArchive(
      {{"A.TXT", SomeText(100)}, {"B.TXT", SomeText(10)}}, records);
  Place(before);
  ASSERT_TRUE(Convert()) << err_.str();
  ExpectFaithfulConversion(before, Current());
}

// One way for the host to fail during a conversion, and a part of the message it must lead to.
struct FaultCase {
  std::string label;
  void (*arrange)(FakeArchiveFiles&);
  std::string reason;
  // What C may keep of the decoded members for its check.
  std::uint64_t kept_budget = kKeptDecodedBudget;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it instead of
// a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.label << ", refused with \"" << c.reason << '"';
}

class ConvertFaultTest : public ConvertTest,
                         public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ConvertFaultTest, RefusesAndLeavesTheArchiveAsItWas) {
  const Bytes before = ReadFixture("MIXED.ARC");
  Place(before);
  GetParam().arrange(host_);
  ExpectRefusedUnchanged(before, GetParam().reason, GetParam().kept_budget);
}

// In MIXED.ARC the first member, rand.bin, has a 29-byte header followed by 600 stored bytes, so
// offsets 300 and 40 fall in its data and offset 5 in the name within its header.
INSTANTIATE_TEST_SUITE_P(
    Host, ConvertFaultTest,
    ::testing::Values(
        FaultCase{"ReadErrorInAMember",
                  [](FakeArchiveFiles& host) { host.fail_reads_at = 300; },
                  "member rand.bin: cannot read its packed bytes at offset 29 "
                  "(cannot read: Input/output error)"},
        FaultCase{"DiskFull",
                  [](FakeArchiveFiles& host) { host.full_after = 100; },
                  "No space left on device"},
        // What reached the disk differs from what was written: the check
        // of the new archive finds it.
        FaultCase{"ByteChangedOnTheWay",
                  [](FakeArchiveFiles& host) { host.flip_written = 40; },
                  "the new archive failed its check (member rand.bin"},
        // rand.bin, the first member (600 bytes), is over the budget and is
        // decoded again for the check; the others are kept.
        FaultCase{"ByteChangedInAMemberNotKept",
                  [](FakeArchiveFiles& host) { host.flip_written = 40; },
                  "the new archive failed its check (member rand.bin", 599},
        FaultCase{"ByteOfAHeaderChanged",
                  [](FakeArchiveFiles& host) { host.flip_written = 5; },
                  "the new archive failed its check"},
        FaultCase{"CommitFails",
                  [](FakeArchiveFiles& host) {
                    // A refusal at the commit itself must still leave the old bytes in place and
                    // the new file discarded.
                    host.commit_error =
                        "changed while being converted; left as it is";
                  },
                  "changed while being converted"},
        FaultCase{
            "ReadOnly",
            [](FakeArchiveFiles& host) { host.files[kPath].read_only = true; },
            "is read-only"}),
    [](const auto& param) { return param.param.label; });

// The check compares the new members with the bytes kept from their first
// decoding; only those over the budget are read and decoded again, and a
// budget of nothing reads every member again.
TEST_F(ConvertTest, OnlyMembersOverTheKeptBudgetAreReadAgain) {
  const Bytes before = ReadFixture("MIXED.ARC");
  const testing::DecodedArchive old_members = DecodeAll(before);
  std::uint64_t packed_total = 0;
  for (const pak::MemberEntry& entry : old_members.layout.members) {
    packed_total += entry.header.packed_size;
  }
  const auto bytes_read = [&](std::uint64_t kept_budget) {
    // Each run needs the old archive back and the counter at 0, or it would measure an archive
    // already converted or add to the run before.
    Place(before);
    host_.archive_bytes_read = 0;
    EXPECT_TRUE(Convert(kept_budget)) << err_.str();
    ExpectFaithfulConversion(before, Current());
    return host_.archive_bytes_read.load();
  };
  // Serves as the base: reads common to all runs cancel out in the differences below, which leaves
  // only the members read a second time.
  const std::uint64_t all_kept = bytes_read(kKeptDecodedBudget);
  // Of 599 bytes, rand.bin (600) takes none, runs.txt (515) most, and
  // skew.bin (800) finds too little left; tiny.txt (1) fits.
  const std::uint64_t two_read_again = bytes_read(599);
  const std::uint64_t none_kept = bytes_read(0);
  const std::vector<pak::MemberEntry>& members = old_members.layout.members;
  // The budget of 599 is worked out from these sizes, so a changed fixture stops the test here.
  // 600 does not fit; 515 does and leaves 84; 800 does not fit in 84, but the last member's single
  // byte does.
  ASSERT_EQ(members.size(), 4u);
  ASSERT_EQ(members[0].header.original_size, 600u);
  ASSERT_EQ(members[1].header.original_size, 515u);
  ASSERT_EQ(members[2].header.original_size, 800u);
  EXPECT_EQ(two_read_again - all_kept,
            members[0].header.packed_size + members[2].header.packed_size);
  // With no budget, the packed bytes of every member are read exactly once more.
  EXPECT_EQ(none_kept - all_kept, packed_total);
}

// The damage works on its own copy of the fixture's bytes and returns the result, which may be of
// another length or altogether different.
struct DamageCase {
  std::string label;
  Bytes (*damage)(Bytes);
  std::string reason;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
  *out << c.label << ", refused with \"" << c.reason << '"';
}

class ConvertDamageTest : public ConvertTest,
                          public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ConvertDamageTest, RefusesAndLeavesTheArchiveAsItWas) {
  // Damaged before it is placed, so the refusal check compares with the damaged bytes: a bad
  // archive is neither repaired nor altered.
  const Bytes before = GetParam().damage(ReadFixture("MIXED.ARC"));
  Place(before);
  ExpectRefusedUnchanged(before, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Archive, ConvertDamageTest,
    ::testing::Values(
        // One byte of the stored member rand.bin flipped: only its CRC
        // tells.
        DamageCase{"FlippedByteInAStoredMember",
                   [](Bytes bytes) {
                     // Byte 100 of the data of rand.bin, just past the 29-byte header.
                     bytes[29 + 100] ^= 0x20;
                     return bytes;
                   },
                   "member rand.bin: CRC mismatch"},
        DamageCase{"FlippedByteInACrunchedMember",
                   [](Bytes bytes) {
                     // The first member takes 29 + 600 = 629 bytes, so this is byte 10 of the
                     // packed data of runs.txt, behind its own 29-byte header. The expected reason
                     // stops after the name, leaving open how the damage shows.
                     bytes[629 + 29 + 10] ^= 0x04;
                     return bytes;
                   },
                   "member runs.txt: "},
        DamageCase{"Truncated",
                   [](Bytes bytes) {
                     bytes.resize(bytes.size() - 10);
                     return bytes;
                   },
                   "truncated"},
        DamageCase{"NotAnArchive",
                   [](Bytes) { return testing::TextBytes("plain text\n"); },
                   "not an ARC or PAK archive"},
        DamageCase{"UnknownMethod",
                   [](Bytes bytes) {
                     // The method follows the 1A that opens the first header; 0x14 is 20, the
                     // number in the message.
                     bytes[1] = 0x14;
                     return bytes;
                   },
                   "unknown method 20"},
        DamageCase{
            "SecurityEnvelope",
            [](Bytes bytes) {
              // One record after the end marker: FE, type 3, member 0, a little-endian length of 1
              // and its single byte, then the FE 00 that closes the records.
              const Bytes envelope = {0xFE, 3, 0, 0, 1, 0, 0, 0, 'x', 0xFE, 0};
              bytes.insert(bytes.end(), envelope.begin(), envelope.end());
              return bytes;
            },
            "security envelope"}),
    [](const auto& param) { return param.param.label; });

TEST(RunPakTest, ARefusedArchiveDoesNotStopTheOthers) {
  FakeArchiveFiles host;
  host.files["GOOD1.ARC"].bytes = ReadFixture("SQUASHED.ARC");
  host.files["BAD.ARC"].bytes = testing::TextBytes("no archive\n");
  host.files["FIFO.ARC"].refusal = "is not a regular file";
  host.files["GOOD2.ARC"].bytes = ReadFixture("CRUNCHED.ARC");
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string> arguments = {"c", "GOOD1.ARC", "BAD.ARC",
                                              "FIFO.ARC", "GOOD2.ARC"};
  // One refused archive is enough for this exit code, even though two others were converted.
  EXPECT_EQ(RunPak(arguments, host, out, err), kExitRefused);
  EXPECT_EQ(host.replacements_committed, 2);
  // The messages follow the order of the arguments, and nothing is written here about the archives
  // that succeeded.
  EXPECT_EQ(err.str(),
            "pak: BAD.ARC: not an ARC or PAK archive (no member header at "
            "offset 0)\n"
            "pak: FIFO.ARC: is not a regular file\n");
}

}  // namespace
}  // namespace kelvaro::archiver
