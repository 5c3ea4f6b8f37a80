// An outside reader, Debian's `unar`, decodes what this library and the
// test writers make: the check that the formats are the ones other
// programs read, not merely the ones this library reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pak/format/codec_test_support.h"
#include "pak/format/crc16.h"
#include "pak/format/member_codec.h"
#include "pak/format/test_encoders.h"

namespace kelvaro::pak {
namespace {

using testing::Bytes;

struct Member {
  std::string name;
  std::uint8_t method;
  Bytes packed;
  Bytes original;
};

// unar recognises an archive by its first member, which must be no larger
// than its original: a stored one-byte member goes first.
Bytes ArchiveFor(const std::vector<Member>& members) {
  const Bytes first = {'x'};
  std::vector<Bytes> parts = {
      testing::MemberBytes(2, "FIRST.TXT", first, 1, Crc16(first))};
  for (const Member& member : members) {
    parts.push_back(
        testing::MemberBytes(member.method, member.name, member.packed,
                             static_cast<std::uint32_t>(member.original.size()),
                             Crc16(member.original)));
  }
  return testing::ArchiveOf(parts);
}

// Extracts the archive with unar and compares every member. unar 1.10.1
// sometimes crashes on a run-length LZW member: a failed run is tried again
// before it counts. -D keeps unar from adding a folder of its own.
void ExpectUnarExtracts(const std::vector<Member>& members) {
  testing::TempDir dir;
  const std::filesystem::path archive = dir.path() / "TEST.PAK";
  testing::WriteFile(archive, ArchiveFor(members));
  const std::filesystem::path out = dir.path() / "out";
  bool extracted = false;
  for (int attempt = 0; attempt < 4 && !extracted; ++attempt) {
    std::filesystem::remove_all(out);
    extracted = testing::Run("unar -q -D -o " + testing::Quoted(out) + " -f " +
                             testing::Quoted(archive)) == 0;
  }
  ASSERT_TRUE(extracted) << "unar failed on " << members.front().name;
  for (const Member& member : members) {
    EXPECT_EQ(testing::ReadFile(out / member.name), member.original)
        << member.name << " (method " << int{member.method} << ")";
  }
}

class UnarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveTool("unar")) GTEST_SKIP() << "unar is not installed";
  }
};

TEST_F(UnarTest, ExtractsDistilledMembers) {
  std::vector<Member> members;
  int number = 0;
  auto add = [&](const Bytes& data) {
    members.push_back(
        {std::string("D").append(std::to_string(number++)).append(".DAT"), 11,
         EncodeDistilled(data), data});
  };
  for (const testing::NamedInput& input : testing::SampleInputs()) {
    add(input.bytes);
  }
  // Small members end close to a look-ahead of the reader's: the padding
  // byte must be there whenever one would pass the end.
  testing::Lcg lcg(21);
  for (int i = 0; i < 300; ++i) {
    const std::size_t size = 1 + lcg.Next() % 150;
    add(i % 2 ? testing::RandomBytes(size, lcg.Next())
              : testing::SampleText(size, lcg.Next()));
  }
  ExpectUnarExtracts(members);
}

TEST_F(UnarTest, ExtractsWhatTheTestWritersCrunchAndCrush) {
  std::vector<testing::NamedInput> inputs = {
      {"text", testing::SampleText(40000, 1)},
      {"binary", testing::SampleBinary(30000, 2)},
      {"random", testing::RandomBytes(20000, 3)},
      {"long run", Bytes(100000, 'a')},
      {"marker runs", testing::MarkerRuns()},
      {"every byte value", testing::EveryByteValue()},
      // Past the crunching table's 4096 strings, and past the crushing
      // dictionary's 8192 with its recycling and both code forms.
      {"large text", testing::SampleText(400000, 6)},
      {"large binary", testing::SampleBinary(300000, 7)},
  };
  for (std::uint8_t method :
       {std::uint8_t{5}, std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{10}}) {
    for (const testing::NamedInput& input : inputs) {
      // One member a run: unar's crashes come with several in one.
      const Bytes packed =
          method == 10 ? testing::EncodeCrushed(input.bytes)
                       : testing::EncodeCrunchedOld(method, input.bytes);
      SCOPED_TRACE(std::string(input.name) + ", method " +
                   std::to_string(method));
      ExpectUnarExtracts({{"M.DAT", method, packed, input.bytes}});
    }
  }
}

}  // namespace
}  // namespace kelvaro::pak
