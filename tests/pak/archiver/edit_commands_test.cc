// pak A and D over the host double, and the names and patterns they use.
#include <gtest/gtest.h>

#include <sstream>

#include "archive_samples.h"
#include "fake_archive_files.h"
#include "pak/archiver/add_command.h"
#include "pak/archiver/delete_command.h"
#include "pak/archiver/dos_names.h"
#include "pak/archiver/member_selection.h"
#include "pak/archiver/read_commands.h"

namespace kelvaro::archiver {
namespace {

using pak::RecordType;
using testing::Bytes;
using testing::DecodeAll;
using testing::MakeRecord;
using testing::TextBytes;

// A name without a dot counts as having an empty extension: "*.*" and "*." both match README, but
// "*." does not match A.TXT. Case is ignored, "?" stands for exactly one character, and "*" may
// have more text after it, so "A*B*.C" needs a B somewhere after the A.
TEST(MatchesWildcardTest, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  for (const Case& c : std::vector<Case>{
           {"*.*", "README", true},
           {"*.*", "A.TXT", true},
           {"*", "A.TXT", true},
           {"*.", "README", true},
           {"*.", "A.TXT", false},
           {"README", "README", true},
           {"README", "README.TXT", false},
           {"READ*", "README.TXT", true},
           {"*.txt", "A.TXT", true},
           {"?.TXT", "AB.TXT", false},
           {"??.TXT", "AB.TXT", true},
           {"A*B*.C", "AXXBYY.C", true},
           {"A*B*.C", "AXXYY.C", false},
           {"*.T?T", "X.TXT", true},
       }) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
}

// Picks both answers and remembers which patterns matched, so Unmatched says something only after
// the names have been offered. A.TXT uses up "*.TXT"; A.BIN fits neither pattern, which leaves
// "NONE.*".
TEST(MemberSelectionTest, NamesThePatternsThatMatchedNothing) {
  MemberSelection selection({"*.TXT", "NONE.*"});
  EXPECT_TRUE(selection.Picks("A.TXT"));
  EXPECT_FALSE(selection.Picks("A.BIN"));
  EXPECT_EQ(selection.Unmatched(), std::vector<std::string>{"NONE.*"});
}

// The last path component is used, and its last dot splits base from extension: "a.b.c" gives base
// "a.b", whose dot becomes "_", and extension "C". The parts are cut to 8 and 3 characters, so
// "Long File Name.text" ends as LONG_FIL.TEX. A leading dot is dropped rather than leaving an
// empty base, and "..." has nothing left, which gives the empty name.
TEST(DosNameOfTest, HostNamesBecomeEightDotThree) {
  for (const auto& [path, name] :
       std::vector<std::pair<std::string, std::string>>{
           {"readme.txt", "README.TXT"},
           {"dir/Long File Name.text", "LONG_FIL.TEX"},
           {"a.b.c", "A_B.C"},
           {".profile", "PROFILE"},
           {"x+y=z[1]", "X_Y_Z_1_"},
           {"tab\there", "TAB_HERE"},
           {"dir/", "DIR"},
           {"...", ""},
       }) {
    EXPECT_EQ(DosNameOf(path), name) << path;
  }
}

class EditCommandsTest : public ::testing::Test {
 protected:
  // Each command gets a fresh context over the same host and streams, so output accumulates in
  // out_ and err_ until a test clears it.
  CommandContext Context() { return {host_, out_, err_}; }

  // Files to be added and archives share one map in the host. Only the bytes are set here; the
  // stamp and the other properties keep their defaults.
  void AddHostFile(const std::string& path, const std::string& text) {
    host_.files[path].bytes = TextBytes(text);
  }

  testing::FakeArchiveFiles host_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(EditCommandsTest, DeleteKeepsTheOthersAndRenumbersTheirRecords) {
  // Records name their member by its position counted from 1, and 0 means the archive itself.
  // Deleting B.TXT, member 2, must drop its path record and turn the remark for member 3 into one
  // for member 2, while the record for 0 stays.
  host_.files["R.PAK"].bytes =
      testing::StoredArchive({{"A.TXT", TextBytes("a")},
                              {"B.TXT", TextBytes("b")},
                              {"C.BIN", TextBytes("c")}},
                             {MakeRecord(RecordType::kRemark, 0, "the archive"),
                              MakeRecord(RecordType::kPath, 2, "SUB\\"),
                              MakeRecord(RecordType::kRemark, 3, "of C")});
  MemberSelection selection({"B.*"});
  ASSERT_TRUE(DeleteMembers(Context(), "R.PAK", selection)) << err_.str();
  const testing::DecodedArchive after = DecodeAll(host_.files["R.PAK"].bytes);
  ASSERT_EQ(after.layout.members.size(), 2u);
  EXPECT_EQ(after.layout.members[1].header.name, "C.BIN");
  EXPECT_EQ(after.data[1], TextBytes("c"));
  EXPECT_EQ(after.layout.records,
            (std::vector<pak::ExtendedRecord>{
                MakeRecord(RecordType::kRemark, 0, "the archive"),
                MakeRecord(RecordType::kRemark, 2, "of C")}));
  // Finding the text at position 0 makes this a test of how the output starts; the rest of the
  // line is left open.
  EXPECT_EQ(out_.str().rfind("R.PAK: 1 member deleted, ", 0), 0u) << out_.str();
}

// A change whose new archive does not read back as meant is never
// committed, whatever command made it.
TEST_F(EditCommandsTest, ANewArchiveThatFailsItsCheckIsNotCommitted) {
  const Bytes before = testing::StoredArchive(
      {{"A.TXT", TextBytes("aaaa")}, {"B.TXT", TextBytes("bbbb")}});
  AddHostFile("c.txt", "some text to add");
  // Round 0 deletes A.TXT and round 1 adds c.txt. The offsets count 29 bytes ahead of each
  // member's data: B.TXT's data starts at 29 once A.TXT is gone, and at 29 + 4 + 29 = 62 while it
  // is there. The third of its four bytes is changed, at 31 or 64, so the damage lies in a member
  // that is only carried over.
  for (int command = 0; command < 2; ++command) {
    host_.files["F.PAK"].bytes = before;
    // In B.TXT's data, the first member after D and the second after A.
    host_.flip_written = command == 0 ? 29 + 2 : 29 + 4 + 29 + 2;
    // Without this, the message of the first round would satisfy the check of the second.
    err_.str("");
    MemberSelection selection({"A.TXT"});
    const bool done = command == 0
                          ? DeleteMembers(Context(), "F.PAK", selection)
                          : AddFiles(Context(), "F.PAK", {"c.txt"});
    EXPECT_FALSE(done);
    EXPECT_NE(err_.str().find("failed its check"), std::string::npos)
        << err_.str();
    EXPECT_EQ(host_.files["F.PAK"].bytes, before);
  }
  EXPECT_EQ(host_.replacements_committed, 0);
}

TEST_F(EditCommandsTest, AddMakesANewArchiveStampedLikeItsFiles) {
  // 3000 equal bytes shrink well, so this member is packed, while the single byte of "small" has
  // nothing to gain and is stored.
  AddHostFile("dir/notes.txt", std::string(3000, 'n'));
  host_.files["dir/notes.txt"].stamp = {0x1234, 0x5678};
  AddHostFile("small", "s");
  ASSERT_TRUE(AddFiles(Context(), "NEW.PAK", {"dir/notes.txt", "small"}))
      << err_.str();
  const testing::DecodedArchive made = DecodeAll(host_.files["NEW.PAK"].bytes);
  ASSERT_EQ(made.layout.members.size(), 2u);
  const pak::MemberHeader& notes = made.layout.members[0].header;
  EXPECT_EQ(notes.name, "NOTES.TXT");
  EXPECT_EQ(notes.method, 11);  // distilled, being smaller
  EXPECT_EQ(std::make_pair(notes.date, notes.time),
            std::make_pair(std::uint16_t{0x1234}, std::uint16_t{0x5678}));
  EXPECT_EQ(made.layout.members[1].header.method, 2);  // stored
  EXPECT_EQ(made.data[0], TextBytes(std::string(3000, 'n')));
  EXPECT_TRUE(made.layout.has_trailer);
}

TEST_F(EditCommandsTest, AddRefusesADamagedArchive) {
  Bytes archive = testing::StoredArchive({{"A.TXT", TextBytes("aaaa")}});
  // Losing its last bytes makes the archive incomplete, and adding to it must fail before a
  // replacement is even begun.
  archive.resize(archive.size() - 4);
  host_.files["D.PAK"].bytes = archive;
  AddHostFile("b.txt", "b");
  EXPECT_FALSE(AddFiles(Context(), "D.PAK", {"b.txt"}));
  EXPECT_EQ(host_.files["D.PAK"].bytes, archive);
  EXPECT_EQ(host_.replacements_started, 0);
}

TEST_F(EditCommandsTest, PrintWritesThePickedMembersInOrder) {
  host_.files["P.PAK"].bytes =
      testing::StoredArchive({{"A.TXT", TextBytes("one ")},
                              {"B.BIN", TextBytes("two ")},
                              {"C.TXT", TextBytes("three")}});
  MemberSelection selection({"*.TXT"});
  ASSERT_TRUE(PrintArchive(Context(), "P.PAK", selection));
  // The member bytes follow each other with no names or separators between them; the space comes
  // from A.TXT's own data.
  EXPECT_EQ(out_.str(), "one three");
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace kelvaro::archiver
