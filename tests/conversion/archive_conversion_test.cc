#include "conversion/archive_conversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "run/context/dos_string.h"
#include "support/run_fixture.h"

namespace kelvaro {
namespace {

using testing::RunFixture;
using testing::Stamp;
using Paths = std::vector<std::string>;

TEST(NewNameForTest, TheFirstDotDecidesAndANameWithoutOneKeepsItself) {
  EXPECT_EQ(NewNameFor("OLD.ARC"), "OLD.PAK");
  EXPECT_EQ(NewNameFor("ARC.ARC"), "ARC.PAK");
  EXPECT_EQ(NewNameFor("MYARC"), "MYARC.PAK");
  EXPECT_EQ(NewNameFor("ARC"), "ARC.PAK");
}

TEST(CommandLinesTest, ArchiverAndRenameLines) {
  EXPECT_EQ(ArchiverCommandFor("", "C:\\UTIL\\", "OLD.ARC"),
            "PAK C C:\\UTIL\\OLD.ARC");
  EXPECT_EQ(ArchiverCommandFor("d:\\path\\PAK.EXE", "C:\\UTIL\\", "OLD.ARC"),
            "d:\\path\\PAK.EXE C C:\\UTIL\\OLD.ARC");
  // The typed path goes in unchanged: a trailing blank makes two.
  EXPECT_EQ(ArchiverCommandFor("x:\\PAK.EXE ", "C:\\", "A.ARC"),
            "x:\\PAK.EXE  C C:\\A.ARC");
  EXPECT_EQ(RenameCommandFor("C:\\", "OLD.ARC", "OLD.PAK"),
            "REN C:\\OLD.ARC OLD.PAK");
}

class ConversionTest : public ::testing::Test, public RunFixture {
 protected:
  void Convert(const std::string& directory, const std::string& name) {
    if (!conversion_) conversion_ = std::make_unique<ArchiveConversion>(run());
    run().state().CurrentPath = directory;
    conversion_->ConvertArchive(name, Concat({directory, name, kZeroByte}));
  }
  const Paths& CommandLines() { return commands().command_lines(); }

 private:
  std::unique_ptr<ArchiveConversion> conversion_;
};

TEST_F(ConversionTest, ConvertsRenamesAndPutsTheOldStampBack) {
  const Stamp old_stamp = {6, 30, 1989, 14, 37, 52};
  AddFile("C:\\UTIL\\OLD.ARC", old_stamp);
  Convert("C:\\UTIL\\", "OLD.ARC");
  EXPECT_EQ(CommandLines(), (Paths{"PAK C C:\\UTIL\\OLD.ARC",
                                   "REN C:\\UTIL\\OLD.ARC OLD.PAK"}));
  EXPECT_FALSE(Exists("C:\\UTIL\\OLD.ARC"));
  ASSERT_TRUE(Exists("C:\\UTIL\\OLD.PAK"));
  EXPECT_TRUE(Converted("C:\\UTIL\\OLD.PAK"));
  EXPECT_EQ(StampOf("C:\\UTIL\\OLD.PAK"), old_stamp);
  EXPECT_EQ(terminal.written, "\nConverting File: C:\\UTIL\\OLD.ARC\n");
  EXPECT_EQ(run().unconverted_archives(), 0);
}

TEST_F(ConversionTest, TheArchiverPathFromTheUserIsUsedUnchanged) {
  AddFile("C:\\OLD.ARC");
  run().state().ArchiverPath = "d:\\path\\PAK.EXE";
  Convert("C:\\", "OLD.ARC");
  EXPECT_EQ(CommandLines(), (Paths{"d:\\path\\PAK.EXE C C:\\OLD.ARC",
                                   "REN C:\\OLD.ARC OLD.PAK"}));
}

TEST_F(ConversionTest, AFailedArchiverLeavesTheArchiveExactlyAsItWas) {
  const Stamp old_stamp = {1, 2, 1990, 3, 4, 6};
  AddFile("C:\\BAD.ARC", old_stamp);
  commands().FailArchiverOn("C:\\BAD.ARC");
  Convert("C:\\", "BAD.ARC");
  EXPECT_EQ(CommandLines(), (Paths{"PAK C C:\\BAD.ARC"}));
  ASSERT_TRUE(Exists("C:\\BAD.ARC"));
  EXPECT_FALSE(Converted("C:\\BAD.ARC"));
  EXPECT_EQ(StampOf("C:\\BAD.ARC"), old_stamp);
  EXPECT_EQ(run().unconverted_archives(), 1);
}

TEST_F(ConversionTest, ARefusedRenameStampsNothingAndReplacesNothing) {
  const Stamp other_stamp = {2, 2, 2002, 2, 2, 2};
  AddFile("C:\\OLD.ARC");
  AddFile("C:\\OLD.PAK", other_stamp);
  Convert("C:\\", "OLD.ARC");
  EXPECT_EQ(CommandLines().size(), 2u);
  EXPECT_TRUE(Exists("C:\\OLD.ARC"));
  EXPECT_EQ(StampOf("C:\\OLD.PAK"), other_stamp);
  EXPECT_FALSE(Converted("C:\\OLD.PAK"));
  EXPECT_EQ(run().unconverted_archives(), 1);
}

TEST_F(ConversionTest, AStampThatCouldNotBeReadIsNotWrittenBack) {
  // A file that may not be opened for reading: its stamp cannot be read.
  AddFile("C:\\DIR.ARC");
  host.Fail(testing::HostOperation::kOpenFile, "/c/DIR.ARC", EACCES);
  Convert("C:\\", "DIR.ARC");
  ASSERT_TRUE(Exists("C:\\DIR.PAK"));
  // What the archiver left stays: nothing garbled was written over it.
  EXPECT_EQ(StampOf("C:\\DIR.PAK"), (Stamp{12, 22, 2026, 17, 0, 0}));
}

TEST_F(ConversionTest, ACommandLineOf124RunsAnd125RaisesFiveBeforeRunning) {
  // "PAK C " (6) + "C:\" (3) + directory + "\" + "A.ARC" (5).
  const std::string dir_115(114, 'D');
  const std::string path_124 = "C:\\" + dir_115.substr(0, 109) + "\\";
  AddFile(path_124 + "A.ARC");
  // The archiver's line of 124 runs; the rename's line is 4 longer and is
  // refused in its turn.
  try {
    Convert(path_124, "A.ARC");
    FAIL() << "the rename line of 128 characters ran";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kIllegalFunctionCall);
  }
  ASSERT_EQ(CommandLines().size(), 1u);
  EXPECT_EQ(CommandLines()[0].size(), 124u);

  const std::string path_125 = "C:\\" + dir_115.substr(0, 110) + "\\";
  AddFile(path_125 + "A.ARC");
  commands().ForgetCommandLines();
  terminal.written.clear();
  try {
    Convert(path_125, "A.ARC");
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kIllegalFunctionCall);
  }
  EXPECT_TRUE(CommandLines().empty());
  EXPECT_TRUE(Exists(path_125 + "A.ARC"));
  // The progress line came first.
  EXPECT_EQ(terminal.written.find("\nConverting File: \n"), 0u);
}

TEST_F(ConversionTest, ALongPathStartsOnItsOwnLine) {
  const std::string directory = "C:\\" + std::string(66, 'P') + "\\";
  ASSERT_EQ(directory.size(), 70u);
  AddFile(directory + "OLD.ARC");
  Convert(directory, "OLD.ARC");
  EXPECT_EQ(terminal.written,
            "\nConverting File: \n" + directory + "OLD.ARC\n");
}

}  // namespace
}  // namespace kelvaro
