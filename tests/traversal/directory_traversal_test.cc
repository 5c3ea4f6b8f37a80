#include "traversal/directory_traversal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace kelvaro {
namespace {

using testing::FileOperation;
using testing::HostOperation;
using testing::RunFixture;
using Paths = std::vector<std::string>;

TEST(LooksLikeArchiveTest, TheLastThreeCharactersAreArcByteForByte) {
  for (const char* name : {"OLD.ARC", "MYARC", "ARC", "A.B.ARC"}) {
    EXPECT_TRUE(LooksLikeArchive(name)) << name;
  }
  for (const char* name : {"AR", "X.AR", "LOW.arc", "OLD.ARC ", ""}) {
    EXPECT_FALSE(LooksLikeArchive(name)) << name;
  }
}

class TraversalTest : public ::testing::Test, public RunFixture {
 protected:
  // What the run sequence does for a drive's root before the walk.
  void WalkDrive(const std::string& root) {
    state().CurrentPath = root;
    state().FoundCount = 0;
    traversal().ScanDirectory();
    traversal().ProcessLevels();
  }

  ErrorNumber WalkDriveExpectingError(const std::string& root) {
    try {
      WalkDrive(root);
    } catch (const RunTimeError& error) {
      return error.number();
    }
    return 0;
  }

  RunState& state() { return run().state(); }
  DirectoryTraversal& traversal() {
    if (!traversal_) traversal_ = std::make_unique<DirectoryTraversal>(run());
    return *traversal_;
  }

  // The directories the scans listed, as they named them.
  Paths Searched() { return files().PathsOf(FileOperation::kListDirectory); }
  // The changes of directory that were made.
  Paths DirectoryChanges() {
    return files().PathsOf(FileOperation::kChangeDirectory, 0);
  }
  const Paths& CommandLines() { return commands().command_lines(); }

 private:
  std::unique_ptr<DirectoryTraversal> traversal_;
};

TEST_F(TraversalTest, ScanKeepsARootAndCompletesASubdirectoryPath) {
  AddDirectory("C:\\UTIL");
  state().CurrentPath = "C:\\";
  traversal().ScanDirectory();
  EXPECT_EQ(state().CurrentPath, "C:\\");
  state().CurrentPath = "C:\\UTIL";
  traversal().ScanDirectory();
  EXPECT_EQ(state().CurrentPath, "C:\\UTIL\\");
  EXPECT_EQ(Searched(), (Paths{"C:\\", "C:\\UTIL\\"}));
}

TEST_F(TraversalTest, EntriesAreHandledInListingOrderWithConversionsBetween) {
  AddDirectory("C:\\SUB1");
  AddFile("C:\\SUB1X.ARC");
  AddDirectory("C:\\SUB2");
  state().FoundCount = 3;  // slots already taken in this level
  state().CurrentPath = "C:\\";
  commands().before_command = [this](const std::string&) {
    // The archive is converted after SUB1 is recorded and before SUB2.
    EXPECT_EQ(state().FoundCount, 4);
  };
  traversal().ScanDirectory();
  EXPECT_EQ(state().FoundCount, 5);
  EXPECT_EQ(state().FoundDirs[4], "C:\\SUB1\\");
  EXPECT_EQ(state().FoundDirs[5], "C:\\SUB2\\");
  EXPECT_EQ(CommandLines().size(), 2u);
}

TEST_F(TraversalTest, OnlyPlainDirectoriesAreRecordedAndOnlyArcNamesConverted) {
  AddDirectory("C:\\PLAIN");
  // Directories with the archive bit kept on the host: 48, not 16.
  AddDirectory("C:\\MARKED");
  AddDirectory("C:\\DIRARC");  // handed to the conversion like a file
  for (const char* marked : {"/c/MARKED", "/c/DIRARC"}) {
    host.SetExtendedAttribute(marked, "user.DOSATTRIB", "0x20");
  }
  for (const char* file :
       {"C:\\MYARC", "C:\\ARC", "C:\\AR", "C:\\X.AR", "C:\\NOTES.TXT"}) {
    AddFile(file);
  }
  WalkDrive("C:\\");
  EXPECT_EQ(Searched(), (Paths{"C:\\", "C:\\PLAIN\\"}));
  // In the search's order. A directory has no stamp to read, so the
  // conversion runs nothing on it and reports it.
  EXPECT_EQ(CommandLines(),
            (Paths{"PAK C C:\\ARC", "REN C:\\ARC ARC.PAK", "PAK C C:\\MYARC",
                   "REN C:\\MYARC MYARC.PAK"}));
  ASSERT_EQ(run().undone().archives().size(), 1u);
  EXPECT_EQ(run().undone().archives()[0].archive, "C:\\DIRARC");
}

// A dead mount, a stale handle or an entry this user may not look at is
// not searched, and the report names it; the rest of the drive is.
TEST_F(TraversalTest, AnEntryThatCannotBeDescribedIsNamedAndTheWalkGoesOn) {
  AddDirectory("C:\\MNT");
  AddFile("C:\\MNT\\X.ARC");
  AddFile("C:\\A.ARC");
  AddFile("C:\\SUB\\B.ARC");
  host.Fail(HostOperation::kStatus, "/c/MNT", ENOTCONN);
  WalkDrive("C:\\");
  EXPECT_EQ(Searched(), (Paths{"C:\\", "C:\\SUB\\"}));
  EXPECT_EQ(CommandLines(),
            (Paths{"PAK C C:\\A.ARC", "REN C:\\A.ARC A.PAK",
                   "PAK C C:\\SUB\\B.ARC", "REN C:\\SUB\\B.ARC B.PAK"}));
  const std::vector<EntryNotSearched> left_out = {{"/c/MNT", ENOTCONN}};
  EXPECT_EQ(run().undone().entries_left_out(), left_out);
  EXPECT_EQ(UndoneReportLines(run().undone()),
            (Paths{std::string(kUndoneHeading),
                   "/c/MNT: not searched: Transport endpoint is not "
                   "connected"}));
}

TEST_F(TraversalTest, DotEntriesOfASubdirectoryYieldNothing) {
  AddDirectory("C:\\EMPTY");
  state().CurrentPath = "C:\\EMPTY";
  traversal().ScanDirectory();
  EXPECT_EQ(state().FoundCount, 0);
  EXPECT_TRUE(CommandLines().empty());
  EXPECT_EQ(state().SearchDone, 18);
}

TEST_F(TraversalTest, AnEmptyRootRecordsConvertsAndPrintsNothing) {
  AddDrive('C');
  WalkDrive("C:\\");
  EXPECT_EQ(state().FoundCount, 0);
  EXPECT_TRUE(DirectoryChanges().empty());
  EXPECT_EQ(terminal.written, "");
}

TEST_F(TraversalTest, LevelsAreWalkedBreadthFirstInRecordingOrder) {
  AddDirectory("C:\\A\\A1");
  AddDirectory("C:\\B\\B1");
  WalkDrive("C:\\");
  EXPECT_EQ(Searched(), (Paths{"C:\\", "C:\\A\\", "C:\\B\\", "C:\\A\\A1\\",
                               "C:\\B\\B1\\"}));
  EXPECT_EQ(DirectoryChanges(),
            (Paths{"C:\\A", "C:\\B", "C:\\A\\A1", "C:\\B\\B1"}));
  EXPECT_EQ(files().Drives().CurrentDirectory('C'), (Paths{"B", "B1"}));
  EXPECT_EQ(state().CurrentPath, "C:\\B\\B1\\");
  EXPECT_EQ(state().FoundCount, 0);
  for (std::int16_t slot = 0; slot <= 100; ++slot) {
    EXPECT_EQ(state().FoundDirs[slot], "") << slot;
  }
}

TEST_F(TraversalTest, AChainChangesDirectoryOneLevelAtATime) {
  AddDirectory("C:\\A\\B\\C");
  WalkDrive("C:\\");
  EXPECT_EQ(DirectoryChanges(), (Paths{"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"}));
}

// Names that sort as they are numbered: D001 ... D101.
std::string Numbered(const std::string& prefix, int number) {
  const std::string digits = std::to_string(number);
  return prefix + std::string(3 - digits.size(), '0') + digits;
}

TEST_F(TraversalTest, ALevelOfExactlyOneHundredIsProcessedWhole) {
  for (int i = 1; i <= 100; ++i) AddDirectory(Numbered("C:\\D", i));
  WalkDrive("C:\\");
  EXPECT_EQ(DirectoryChanges().size(), 100u);
  EXPECT_EQ(DirectoryChanges().back(), "C:\\D100");
}

TEST_F(TraversalTest, TheHundredAndFirstRecordingOfOneRootRaisesNine) {
  for (int i = 1; i <= 101; ++i) AddDirectory(Numbered("C:\\D", i));
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kSubscriptOutOfRange);
  EXPECT_EQ(state().FoundCount, 101);
  EXPECT_TRUE(DirectoryChanges().empty());
}

// Past the design's limits: a level of any width, and a directory that
// cannot be entered or read passed over with its host path while the rest
// of its level, and the levels below the others, are walked.
TEST_F(TraversalTest, KeepGoingWalksAWideLevelAndPassesOverWhatFails) {
  options.keep_going = true;
  for (int i = 1; i <= 250; ++i) AddDirectory(Numbered("C:\\D", i));
  AddFile("C:\\D007\\BELOW\\A.ARC");
  AddFile("C:\\D200\\IN\\B.ARC");
  host.Fail(HostOperation::kCheckReadable, "/c/D100", EACCES);
  host.Fail(HostOperation::kOpenDirectory, "/c/D101", ENOENT);
  AddFile("C:\\D100\\HIDDEN.ARC");
  WalkDrive("C:\\");
  // Every directory of both levels but the two that failed.
  EXPECT_EQ(DirectoryChanges().size(), 250u - 2u + 2u);
  EXPECT_EQ(CommandLines().size(), 4u) << "A.ARC and B.ARC, archiver and REN";
  EXPECT_TRUE(Converted("C:\\D007\\BELOW\\A.PAK"));
  EXPECT_TRUE(Converted("C:\\D200\\IN\\B.PAK"));
  EXPECT_FALSE(Converted("C:\\D100\\HIDDEN.ARC"));
  const std::vector<PassedOverDirectory>& passed = run().tally().passed_over();
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[0].directory, "C:\\D100\\");
  EXPECT_EQ(passed[0].host_path, "/c/D100");
  EXPECT_EQ(passed[0].number, kPathFileAccessError);
  EXPECT_EQ(passed[1].directory, "C:\\D101\\");
  EXPECT_EQ(passed[1].number, kPathNotFound);
  EXPECT_EQ(state().FoundCount, 0);
}

TEST_F(TraversalTest, KeepGoingStillEndsOnWhatIsNoDirectoryFailure) {
  options.keep_going = true;
  AddDirectory("C:\\A");
  host.Fail(HostOperation::kReadNames, "/c/A", EMEDIUMTYPE);
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kDiskMediaError);
  EXPECT_TRUE(run().tally().passed_over().empty());
}

TEST_F(TraversalTest, TheLimitCountsTheWholeLevelNotOneDirectory) {
  for (int i = 1; i <= 60; ++i) {
    AddDirectory(Numbered("C:\\P\\S", i));
    AddDirectory(Numbered("C:\\Q\\S", i));
  }
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kSubscriptOutOfRange);
  EXPECT_EQ(state().FoundCount, 101);
  EXPECT_EQ(state().CurrentPath, "C:\\Q\\");
}

TEST_F(TraversalTest, StaleSlotsOfAnEarlierLargerLevelAreNeverVisitedAgain) {
  // Level 1: 8 directories; only the first holds subdirectories (5 of them),
  // which make level 2.
  for (int i = 1; i <= 8; ++i) AddDirectory("C:\\L" + std::to_string(i));
  for (int i = 1; i <= 5; ++i) AddDirectory("C:\\L1\\M" + std::to_string(i));
  WalkDrive("C:\\");
  EXPECT_EQ(DirectoryChanges().size(), 13u);
  EXPECT_EQ(files().Drives().CurrentDirectory('C'), (Paths{"L1", "M5"}));
  EXPECT_EQ(state().LevelDirs[6], "C:\\L6\\");
  EXPECT_EQ(state().LevelDirs[8], "C:\\L8\\");
}

TEST_F(TraversalTest,
       ARefusedChangeOfDirectoryRaisesItsNumberInTheSubdirectory) {
  AddDirectory("C:\\OK");
  AddDirectory("C:\\LOCKED");
  host.Fail(HostOperation::kCheckReadable, "/c/LOCKED", EACCES);
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kPathFileAccessError);
  EXPECT_EQ(state().CurrentPath, "C:\\LOCKED");
}

TEST_F(TraversalTest, ADirectoryGoneBeforeItsTurnRaisesPathNotFound) {
  AddDirectory("D:\\GONE");
  state().CurrentPath = "D:\\";
  traversal().ScanDirectory();
  ASSERT_EQ(state().FoundDirs[1], "D:\\GONE\\");
  host.Remove("/d/GONE");
  try {
    traversal().ProcessLevels();
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kPathNotFound);
  }
}

TEST_F(TraversalTest, ADeviceFailureInsideTheSearchAbandonsTheWalk) {
  AddDirectory("C:\\A");
  AddFile("C:\\A\\X.ARC");
  host.Fail(HostOperation::kReadNames, "/c/A", ENOMEDIUM);
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kDiskNotReady);
  EXPECT_TRUE(CommandLines().empty());
}

TEST_F(TraversalTest, TheBreakKeyStopsTheWalkAtTheNextStep) {
  AddFile("C:\\ONE.ARC");
  AddFile("C:\\TWO.ARC");
  commands().before_command = [this](const std::string&) { break_key.Press(); };
  EXPECT_THROW(WalkDrive("C:\\"), BreakRequested);
  // The archiver ran once; neither its rename nor the next archive followed.
  EXPECT_EQ(CommandLines(), (Paths{"PAK C C:\\ONE.ARC"}));
}

}  // namespace
}  // namespace kelvaro
