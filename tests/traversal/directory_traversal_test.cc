#include "traversal/directory_traversal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace kelvaro {
namespace {

using testing::RunFixture;
using Paths = std::vector<std::string>;

class TraversalTest : public ::testing::Test, public RunFixture {
 protected:
  // What the run sequence does for a drive's root before the walk.
  void WalkDrive(const std::string& root) {
    run.state().CurrentPath = root;
    run.state().FoundCount = 0;
    traversal.ScanDirectory();
    traversal.ProcessLevels();
  }

  ErrorNumber WalkDriveExpectingError(const std::string& root) {
    try {
      WalkDrive(root);
    } catch (const RunTimeError& error) {
      return error.number();
    }
    return 0;
  }

  RunState& state() { return run.state(); }

  DirectoryTraversal traversal{run};
};

TEST_F(TraversalTest, ScanKeepsARootAndCompletesASubdirectoryPath) {
  world.AddDirectory("C:\\UTIL");
  state().CurrentPath = "C:\\";
  traversal.ScanDirectory();
  EXPECT_EQ(state().CurrentPath, "C:\\");
  state().CurrentPath = "C:\\UTIL";
  traversal.ScanDirectory();
  EXPECT_EQ(state().CurrentPath, "C:\\UTIL\\");
  EXPECT_EQ(world.scanned_directories, (Paths{"C:\\", "C:\\UTIL"}));
}

TEST_F(TraversalTest, EntriesAreHandledInListingOrderWithConversionsBetween) {
  world.AddDirectory("C:\\SUB1");
  world.AddFile("C:\\A.ARC");
  world.AddDirectory("C:\\SUB2");
  state().FoundCount = 3;  // slots already taken in this level
  state().CurrentPath = "C:\\";
  world.before_command = [this](const std::string&) {
    // The archive is converted after SUB1 is recorded and before SUB2.
    EXPECT_EQ(state().FoundCount, 4);
  };
  traversal.ScanDirectory();
  EXPECT_EQ(state().FoundCount, 5);
  EXPECT_EQ(state().FoundDirs[4], "C:\\SUB1\\");
  EXPECT_EQ(state().FoundDirs[5], "C:\\SUB2\\");
  EXPECT_EQ(world.command_lines.size(), 2u);
}

TEST_F(TraversalTest, OnlyPlainDirectoriesAreRecordedAndOnlyArcNamesConverted) {
  world.AddDirectory("C:\\PLAIN");
  world.AddDirectory("C:\\READONLY", 17);  // directory and read-only
  world.AddDirectory("C:\\DIRARC", 48);  // directory and archive: an "archive"
  world.AddFile("C:\\MYARC");
  world.AddFile("C:\\ARC");
  world.AddFile("C:\\AR");
  world.AddFile("C:\\X.AR");
  world.AddFile("C:\\NOTES.TXT");
  world.AddFile("C:\\LOW.arc");  // byte-for-byte comparison: not an archive
  WalkDrive("C:\\");
  EXPECT_EQ(world.scanned_directories, (Paths{"C:\\", "C:\\PLAIN"}));
  EXPECT_EQ(world.command_lines,
            (Paths{"PAK C C:\\DIRARC", "REN C:\\DIRARC DIRARC.PAK",
                   "PAK C C:\\MYARC", "REN C:\\MYARC MYARC.PAK",
                   "PAK C C:\\ARC", "REN C:\\ARC ARC.PAK"}));
}

TEST_F(TraversalTest, DotEntriesOfASubdirectoryYieldNothing) {
  world.AddDirectory("C:\\EMPTY");
  state().CurrentPath = "C:\\EMPTY";
  traversal.ScanDirectory();
  EXPECT_EQ(state().FoundCount, 0);
  EXPECT_TRUE(world.command_lines.empty());
  EXPECT_EQ(state().SearchDone, 18);
}

TEST_F(TraversalTest, AnEmptyRootRecordsConvertsAndPrintsNothing) {
  world.AddDrive('C');
  WalkDrive("C:\\");
  EXPECT_EQ(state().FoundCount, 0);
  EXPECT_TRUE(world.directory_changes.empty());
  EXPECT_EQ(terminal.written, "");
}

TEST_F(TraversalTest, LevelsAreWalkedBreadthFirstInRecordingOrder) {
  world.AddDirectory("C:\\A\\A1");
  world.AddDirectory("C:\\B\\B1");
  WalkDrive("C:\\");
  EXPECT_EQ(world.scanned_directories,
            (Paths{"C:\\", "C:\\A", "C:\\B", "C:\\A\\A1", "C:\\B\\B1"}));
  EXPECT_EQ(world.directory_changes,
            (Paths{"C:\\A", "C:\\B", "C:\\A\\A1", "C:\\B\\B1"}));
  EXPECT_EQ(world.current_directory['C'], "C:\\B\\B1");
  EXPECT_EQ(state().CurrentPath, "C:\\B\\B1\\");
  EXPECT_EQ(state().FoundCount, 0);
  for (std::int16_t slot = 0; slot <= 100; ++slot) {
    EXPECT_EQ(state().FoundDirs[slot], "") << slot;
  }
}

TEST_F(TraversalTest, AChainChangesDirectoryOneLevelAtATime) {
  world.AddDirectory("C:\\A\\B\\C");
  WalkDrive("C:\\");
  EXPECT_EQ(world.directory_changes,
            (Paths{"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"}));
}

TEST_F(TraversalTest, ALevelOfExactlyOneHundredIsProcessedWhole) {
  for (int i = 1; i <= 100; ++i) {
    world.AddDirectory("C:\\D" + std::to_string(i));
  }
  WalkDrive("C:\\");
  EXPECT_EQ(world.directory_changes.size(), 100u);
  EXPECT_EQ(world.directory_changes.back(), "C:\\D100");
}

TEST_F(TraversalTest, TheHundredAndFirstRecordingOfOneRootRaisesNine) {
  for (int i = 1; i <= 101; ++i) {
    world.AddDirectory("C:\\D" + std::to_string(i));
  }
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kSubscriptOutOfRange);
  EXPECT_EQ(state().FoundCount, 101);
  EXPECT_TRUE(world.directory_changes.empty());
}

TEST_F(TraversalTest, TheLimitCountsTheWholeLevelNotOneDirectory) {
  for (int i = 1; i <= 60; ++i) {
    world.AddDirectory("C:\\P\\S" + std::to_string(i));
    world.AddDirectory("C:\\Q\\S" + std::to_string(i));
  }
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kSubscriptOutOfRange);
  EXPECT_EQ(state().FoundCount, 101);
  EXPECT_EQ(state().CurrentPath, "C:\\Q\\");
}

TEST_F(TraversalTest, StaleSlotsOfAnEarlierLargerLevelAreNeverVisitedAgain) {
  // Level 1: 8 directories; only the first holds subdirectories (5 of them),
  // which make level 2.
  for (int i = 1; i <= 8; ++i) world.AddDirectory("C:\\L" + std::to_string(i));
  for (int i = 1; i <= 5; ++i) {
    world.AddDirectory("C:\\L1\\M" + std::to_string(i));
  }
  WalkDrive("C:\\");
  EXPECT_EQ(world.directory_changes.size(), 13u);
  EXPECT_EQ(world.current_directory['C'], "C:\\L1\\M5");
  EXPECT_EQ(state().LevelDirs[6], "C:\\L6\\");
  EXPECT_EQ(state().LevelDirs[8], "C:\\L8\\");
}

TEST_F(TraversalTest,
       ARefusedChangeOfDirectoryRaisesItsNumberInTheSubdirectory) {
  world.AddDirectory("C:\\OK");
  world.AddDirectory("C:\\LOCKED");
  world.FailChangeDirectory("C:\\LOCKED", EACCES);
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kPathFileAccessError);
  EXPECT_EQ(state().CurrentPath, "C:\\LOCKED");

  RunFixture other;
  DirectoryTraversal other_traversal(other.run);
  other.world.AddDirectory("D:\\GONE");
  other.world.FailChangeDirectory("D:\\GONE", ENOENT);
  other.run.state().CurrentPath = "D:\\";
  other_traversal.ScanDirectory();
  try {
    other_traversal.ProcessLevels();
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kPathNotFound);
  }
}

TEST_F(TraversalTest, ADeviceFailureInsideTheSearchAbandonsTheWalk) {
  world.AddDirectory("C:\\A");
  world.AddFile("C:\\A\\X.ARC");
  world.RaiseOnSearch("C:\\A", kDiskNotReady);
  EXPECT_EQ(WalkDriveExpectingError("C:\\"), kDiskNotReady);
  EXPECT_TRUE(world.command_lines.empty());
}

TEST_F(TraversalTest, TheBreakKeyStopsTheWalkAtTheNextStep) {
  world.AddFile("C:\\ONE.ARC");
  world.AddFile("C:\\TWO.ARC");
  world.before_command = [this](const std::string&) { break_key.Press(); };
  EXPECT_THROW(WalkDrive("C:\\"), BreakRequested);
  // The archiver ran once; neither its rename nor the next archive followed.
  EXPECT_EQ(world.command_lines, (Paths{"PAK C C:\\ONE.ARC"}));
}

}  // namespace
}  // namespace kelvaro
