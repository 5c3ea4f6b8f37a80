#include "pak/archiver/read_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "archive_samples.h"
#include "fake_archive_files.h"

namespace kelvaro::archiver {
namespace {

using pak::RecordType;
using testing::Bytes;
using testing::MakeRecord;
using testing::TextBytes;

class ReadCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.tree["out"] = std::nullopt; }

  CommandContext Context() { return {host_, out_, err_}; }
  ExtractOptions Into(std::string directory) {
    ExtractOptions options;
    options.directory = std::move(directory);
    return options;
  }

  MemberSelection all_{{}};

  testing::FakeArchiveFiles host_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ReadCommandsTest, TestNamesEveryBadMember) {
  Bytes archive = testing::ReadFixture("MIXED.ARC");
  archive[29 + 5] ^= 0x01;              // rand.bin, stored
  archive[archive.size() - 3] ^= 0x01;  // tiny.txt, its only byte
  host_.files["M.ARC"].bytes = archive;
  EXPECT_FALSE(TestArchive(Context(), "M.ARC", all_));
  EXPECT_EQ(err_.str(),
            "pak: M.ARC: member rand.bin: CRC mismatch (the header says E63D, "
            "the data give " +
                CrcText(pak::Crc16(std::span(archive).subspan(29, 600))) +
                ")\n"
                "pak: M.ARC: member tiny.txt: CRC mismatch (the header says "
                "2200, the data give " +
                CrcText(pak::Crc16(
                    std::span(archive).subspan(archive.size() - 3, 1))) +
                ")\n");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ReadCommandsTest, TestOfAGoodArchiveSaysSo) {
  host_.files["S.ARC"].bytes = testing::ReadFixture("SQUASHED.ARC");
  EXPECT_TRUE(TestArchive(Context(), "S.ARC", all_));
  EXPECT_EQ(out_.str(), "S.ARC: 2 members tested, no errors\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ReadCommandsTest, ExtractPutsMembersWherePathRecordsSay) {
  host_.files["P.ARC"].bytes = testing::StoredArchive(
      {{"TOP.TXT", TextBytes("top")},
       {"DEEP.TXT", TextBytes("deep")},
       {"SIDE.TXT", TextBytes("side")}},
      {MakeRecord(RecordType::kRemark, 1, "ignored by extraction"),
       MakeRecord(RecordType::kPath, 2, "SUB\\DIR\\"),
       MakeRecord(RecordType::kPath, 3, "SUB/")});
  EXPECT_TRUE(ExtractArchive(Context(), "P.ARC", Into("out"), all_));
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(host_.tree["out/TOP.TXT"], TextBytes("top"));
  EXPECT_EQ(host_.tree["out/SUB/DIR/DEEP.TXT"], TextBytes("deep"));
  EXPECT_EQ(host_.tree["out/SUB/SIDE.TXT"], TextBytes("side"));
  EXPECT_EQ(host_.stamps["out/SUB/DIR/DEEP.TXT"],
            std::make_pair(testing::kSampleDate, testing::kSampleTime));
}

// A member that cannot be extracted safely is refused; the others are
// extracted all the same.
TEST_F(ReadCommandsTest, UnsafeOrTakenMembersAreRefusedAndTheOthersGoOn) {
  host_.tree["out/TAKEN.TXT"] = TextBytes("precious");
  host_.files["U.ARC"].bytes =
      testing::StoredArchive({{"..", TextBytes("up")},
                              {"TAKEN.TXT", TextBytes("new")},
                              {"ESCAPE.TXT", TextBytes("escape")},
                              {"GOOD.TXT", TextBytes("good")},
                              {"C:BOOT.INI", TextBytes("drive")}},
                             {MakeRecord(RecordType::kPath, 3, "..\\..\\")});
  EXPECT_FALSE(ExtractArchive(Context(), "U.ARC", Into("out"), all_));
  EXPECT_EQ(err_.str(),
            "pak: U.ARC: member ..: its name is no plain file name; not "
            "extracted\n"
            "pak: U.ARC: member TAKEN.TXT: TAKEN.TXT exists already; "
            "skipped\n"
            "pak: U.ARC: member ESCAPE.TXT: its path ..\\..\\ leads outside "
            "the target directory; not extracted\n"
            "pak: U.ARC: member C:BOOT.INI: its name is no plain file name; "
            "not extracted\n");
  EXPECT_EQ(host_.tree["out/TAKEN.TXT"], TextBytes("precious"));
  EXPECT_EQ(host_.tree["out/GOOD.TXT"], TextBytes("good"));
  EXPECT_EQ(host_.tree.size(), 3u);  // out, TAKEN.TXT, GOOD.TXT
}

TEST_F(ReadCommandsTest, ExtractGoesOnAfterADamagedMember) {
  Bytes archive = testing::ReadFixture("STORED.ARC");
  archive[29 + 10] ^= 0x40;  // rand.bin
  host_.files["D.ARC"].bytes = archive;
  EXPECT_FALSE(ExtractArchive(Context(), "D.ARC", Into("out"), all_));
  EXPECT_EQ(err_.str().rfind("pak: D.ARC: member rand.bin: CRC mismatch", 0),
            0u)
      << err_.str();
  EXPECT_FALSE(host_.tree.contains("out/rand.bin"));
  EXPECT_EQ(host_.tree["out/tiny.txt"], TextBytes("x"));
}

TEST_F(ReadCommandsTest, ListRefusesWhatIsNoArchive) {
  host_.files["N.ARC"].bytes = TextBytes("\x1a\x02short");
  EXPECT_FALSE(ListArchive(Context(), "N.ARC", all_));
  EXPECT_EQ(err_.str(),
            "pak: N.ARC: truncated: the member header at offset 0 is cut "
            "short\n");
}

}  // namespace
}  // namespace kelvaro::archiver
