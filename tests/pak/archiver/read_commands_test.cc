/*
 * Runs the test, extract and list commands on archives built in memory or taken from fixtures, and
 * compares their messages word for word. The fixture class holds a fake host and two string
 * streams; Context() hands them to a command, and the test then looks at the streams and at
 * host_.tree, where extracted files appear. The commands return false as soon as something was
 * wrong, yet carry on with the members that can still be read, so many cases check the failure,
 * the message and the surviving files together.
 */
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
  // An entry without bytes stands for a directory. The target therefore exists from the start and
  // counts as one in each check of tree.size().
  void SetUp() override { host_.tree["out"] = std::nullopt; }

  // String streams cannot be copied, so the context refers to this fixture's own, and the text can
  // be read from them after the command returns.
  CommandContext Context() { return {host_, out_, err_}; }
  ExtractOptions Into(std::string directory) {
    ExtractOptions options;
    options.directory = std::move(directory);
    return options;
  }

  // Built from an empty list of names, which selects each member of the archive.
  MemberSelection all_{{}};

  testing::FakeArchiveFiles host_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ReadCommandsTest, TestNamesEveryBadMember) {
  Bytes archive = testing::ReadFixture("MIXED.ARC");
  // The first header takes 29 bytes, so this flips one bit in the sixth data byte of rand.bin.
  archive[29 + 5] ^= 0x01;              // rand.bin, stored
  // The end marker fills the last two bytes, which puts the last data byte of the archive at size
  // - 3.
  archive[archive.size() - 3] ^= 0x01;  // tiny.txt, its only byte
  host_.files["M.ARC"].bytes = archive;
  EXPECT_FALSE(TestArchive(Context(), "M.ARC", all_));
  // Both members are stored, so their packed bytes are their data and the CRC that the command
  // finds can be computed here from the damaged copy: 600 bytes from offset 29 for rand.bin, one
  // byte for tiny.txt. The two members between them are intact and must not be mentioned.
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
  // The summary line belongs to success, so a failed test leaves the output empty.
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ReadCommandsTest, TestOfAGoodArchiveSaysSo) {
  host_.files["S.ARC"].bytes = testing::ReadFixture("SQUASHED.ARC");
  EXPECT_TRUE(TestArchive(Context(), "S.ARC", all_));
  EXPECT_EQ(out_.str(), "S.ARC: 2 members tested, no errors\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ReadCommandsTest, ExtractPutsMembersWherePathRecordsSay) {
  // Records name their member by a number that counts from 1: number 2 puts DEEP.TXT into SUB\DIR,
  // number 3 puts SIDE.TXT into SUB. TOP.TXT has a remark but no path and stays at the top. Both
  // slash directions separate directories.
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
  // The stamp is checked on a file in a directory that extraction itself had to make.
  EXPECT_EQ(host_.stamps["out/SUB/DIR/DEEP.TXT"],
            std::make_pair(testing::kSampleDate, testing::kSampleTime));
}

// A member whose name is no plain file name is extracted under a safe one,
// which is named; one whose path leads outside, or whose file exists, is
// not extracted; the others are all the same.
TEST_F(ReadCommandsTest, UnsafeOrTakenMembersAreNamedAndTheOthersGoOn) {
  // Into() leaves overwriting at its default, so a file that is already there has to win over the
  // member.
  host_.tree["out/TAKEN.TXT"] = TextBytes("precious");
  // The path record with number 3 belongs to ESCAPE.TXT. The other four have no path, so they are
  // judged by their names alone.
  host_.files["U.ARC"].bytes =
      testing::StoredArchive({{"..", TextBytes("up")},
                              {"TAKEN.TXT", TextBytes("new")},
                              {"ESCAPE.TXT", TextBytes("escape")},
                              {"GOOD.TXT", TextBytes("good")},
                              {"C:BOOT.INI", TextBytes("drive")}},
                             {MakeRecord(RecordType::kPath, 3, "..\\..\\")});
  // The result is false although three members were written: one skipped or refused member is
  // enough.
  EXPECT_FALSE(ExtractArchive(Context(), "U.ARC", Into("out"), all_));
  // The messages come in archive order. In a replaced name each offending character becomes an
  // underscore, so ".." gives "__" and "C:BOOT.INI" gives "C_BOOT.INI"; GOOD.TXT has no line.
  EXPECT_EQ(err_.str(),
            "pak: U.ARC: member ..: its name is no plain file name; "
            "extracted as __\n"
            "pak: U.ARC: member TAKEN.TXT: TAKEN.TXT exists already; "
            "skipped\n"
            "pak: U.ARC: member ESCAPE.TXT: its path ..\\..\\ leads outside "
            "the target directory; not extracted\n"
            "pak: U.ARC: member C:BOOT.INI: its name is no plain file name; "
            "extracted as C_BOOT.INI\n");
  EXPECT_EQ(host_.tree["out/TAKEN.TXT"], TextBytes("precious"));
  EXPECT_EQ(host_.tree["out/GOOD.TXT"], TextBytes("good"));
  EXPECT_EQ(host_.tree["out/__"], TextBytes("up"));
  EXPECT_EQ(host_.tree["out/C_BOOT.INI"], TextBytes("drive"));
  // The directory out, the file that was there before and three extracted members make five; a
  // sixth entry would mean that ESCAPE.TXT was written somewhere.
  EXPECT_EQ(host_.tree.size(), 5u);
}

TEST_F(ReadCommandsTest, ExtractGoesOnAfterADamagedMember) {
  Bytes archive = testing::ReadFixture("STORED.ARC");
  // Byte 10 of the data lies well inside the 600 bytes of rand.bin, so the header stays intact and
  // the CRC alone reveals the damage.
  archive[29 + 10] ^= 0x40;  // rand.bin
  host_.files["D.ARC"].bytes = archive;
  EXPECT_FALSE(ExtractArchive(Context(), "D.ARC", Into("out"), all_));
  EXPECT_EQ(err_.str().rfind("pak: D.ARC: member rand.bin: CRC mismatch", 0),
            0u)
      << err_.str();
  // A member that fails its CRC leaves no file behind, not even a partial one.
  EXPECT_FALSE(host_.tree.contains("out/rand.bin"));
  EXPECT_EQ(host_.tree["out/tiny.txt"], TextBytes("x"));
}

TEST_F(ReadCommandsTest, ListRefusesWhatIsNoArchive) {
  host_.files["N.ARC"].bytes = TextBytes("plain text\x1a\x00");
  // The first byte is a letter and not the marker 0x1A, so the refusal names offset 0 and no
  // listing is begun.
  EXPECT_FALSE(ListArchive(Context(), "N.ARC", all_));
  EXPECT_EQ(err_.str(),
            "pak: N.ARC: not an ARC or PAK archive (no member header at "
            "offset 0)\n");
  EXPECT_EQ(out_.str(), "");
}

// Salvage: a truncated archive gives its complete members and names where
// it was cut; the exit is a failure all the same.
TEST_F(ReadCommandsTest, ATruncatedArchiveGivesItsCompleteMembers) {
  Bytes archive = testing::StoredArchive({{"ONE.TXT", TextBytes("one")},
                                          {"TWO.TXT", TextBytes("two")},
                                          {"THREE.TXT", TextBytes("three")}});
  // ONE.TXT and TWO.TXT take 29 + 3 bytes each, so THREE.TXT starts at 64 and its data at 93.
  // Dropping four bytes removes the two of the end marker and the last two of its five data bytes.
  archive.resize(archive.size() - 4);
  host_.files["T.ARC"].bytes = archive;
  EXPECT_FALSE(ExtractArchive(Context(), "T.ARC", Into("out"), all_));
  EXPECT_EQ(host_.tree["out/ONE.TXT"], TextBytes("one"));
  EXPECT_EQ(host_.tree["out/TWO.TXT"], TextBytes("two"));
  // The directory out and two files: the three bytes left of THREE.TXT are not written as a short
  // file.
  EXPECT_EQ(host_.tree.size(), 3u);
  EXPECT_EQ(err_.str(),
            "pak: T.ARC: truncated: the member at offset 64 claims 5 packed "
            "bytes, more than the file holds after its header; no member "
            "found after it\n");
  err_.str("");
  EXPECT_FALSE(TestArchive(Context(), "T.ARC", all_));
  // A truncated archive must not earn the "no errors" line, even though its complete members are
  // good. out_ was not cleared in between, so the extraction is shown to have written nothing
  // there either.
  EXPECT_EQ(out_.str(), "");
}

// A name without its NUL, or an empty one, is damage: named, and the
// member extracted under a safe name.
TEST_F(ReadCommandsTest, DamagedNamesAreNamedAndExtractedUnderSafeNames) {
  Bytes archive = testing::StoredArchive({{"ABCDEFGHIJKL", TextBytes("13")},
                                          {"X", TextBytes("empty")},
                                          {"\x1b[2J", TextBytes("escape")}});
  // The name field starts at offset 2 and has 13 bytes. Twelve letters leave one NUL at offset 14,
  // and the M replaces it.
  archive[2 + 12] = 'M';    // no NUL in the first name field
  // The first member takes 29 + 2 bytes, so the second header starts at 31 and its name at 33; a
  // NUL there makes the name empty.
  archive[29 + 2 + 2] = 0;  // the second name is empty
  host_.files["N.ARC"].bytes = archive;
  EXPECT_FALSE(ExtractArchive(Context(), "N.ARC", Into("out"), all_));
  // A member without a name is called by its header offset, here 31, and gets NONAME as its file
  // name. For the third, the message shows the escape byte as \x1B while the file name has an
  // underscore for it.
  EXPECT_EQ(err_.str(),
            "pak: N.ARC: member ABCDEFGHIJKLM: damaged: no proper name in its "
            "header; extracted as ABCDEFGHIJKLM\n"
            "pak: N.ARC: the member at offset 31: damaged: no proper name in "
            "its header; extracted as NONAME\n"
            "pak: N.ARC: member \\x1B[2J: its name is no plain file name; "
            "extracted as _[2J\n");
  EXPECT_EQ(host_.tree["out/ABCDEFGHIJKLM"], TextBytes("13"));
  EXPECT_EQ(host_.tree["out/NONAME"], TextBytes("empty"));
  EXPECT_EQ(host_.tree["out/_[2J"], TextBytes("escape"));
}

// ARC 6 subdirectory entries: made as directories, empty ones too, and
// confined to the target like path records.
TEST_F(ReadCommandsTest, SubdirectoriesAreExtractedAsDirectories) {
  // Builds the entry as header plus contents. The closing 1A 1F is added first because packed_size
  // has to count it: an empty directory still claims two bytes.
  const auto subdirectory = [](const std::string& name, Bytes inside) {
    inside.insert(inside.end(), {0x1A, 0x1F});
    pak::MemberHeader header;
    header.method = 0x1E;
    header.name = name;
    header.packed_size = static_cast<std::uint32_t>(inside.size());
    Bytes out;
    pak::AppendMemberHeader(header, out);
    out.insert(out.end(), inside.begin(), inside.end());
    return out;
  };
  Bytes inner = testing::StoredArchive({{"IN.TXT", TextBytes("in")}});
  // Inside a subdirectory the members are closed by 1A 1F, which the lambda adds; the archive's
  // own 1A 00 would end the reading too early.
  inner.resize(inner.size() - 2);  // without its end marker
  Bytes archive = testing::StoredArchive({{"TOP.TXT", TextBytes("top")}});
  // The outer end marker is taken off as well and put back behind the three entries, since members
  // may not follow it.
  archive.resize(archive.size() - 2);
  for (const Bytes& part :
       {subdirectory("SUB", inner), subdirectory("EMPTY", {}),
        subdirectory("..", inner)}) {
    archive.insert(archive.end(), part.begin(), part.end());
  }
  archive.insert(archive.end(), {0x1A, 0x00});
  host_.files["S.ARC"].bytes = archive;
  // The entry named ".." makes the whole command fail, while its neighbours are still extracted.
  EXPECT_FALSE(ExtractArchive(Context(), "S.ARC", Into("out"), all_));
  EXPECT_EQ(host_.tree["out/TOP.TXT"], TextBytes("top"));
  EXPECT_EQ(host_.tree["out/SUB/IN.TXT"], TextBytes("in"));
  EXPECT_TRUE(host_.tree.contains("out/EMPTY"));
  // Present but without bytes: EMPTY was made as a directory and not as an empty file.
  EXPECT_FALSE(host_.tree["out/EMPTY"]);
  // out, TOP.TXT, SUB, SUB/IN.TXT and EMPTY make five, so the copy of IN.TXT under ".." was
  // written nowhere.
  EXPECT_EQ(host_.tree.size(), 5u) << err_.str();
  EXPECT_NE(err_.str().find("leads outside the target directory"),
            std::string::npos)
      << err_.str();
}

}  // namespace
}  // namespace kelvaro::archiver
