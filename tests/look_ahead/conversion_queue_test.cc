#include "look_ahead/conversion_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/run_fixture.h"
#include "traversal/directory_traversal.h"

namespace kelvaro {
namespace {

using testing::RunFixture;
using Lines = std::vector<std::string>;

// Child processes in the background, carried out at once by the fake
// command runner over the in-memory host: a job has ended by the time
// Start returns. Records what was started, with the current directories
// it was given, and what was stopped.
class FakeBackgroundCommands : public platform::BackgroundCommands {
 public:
  explicit FakeBackgroundCommands(testing::FakeCommandRunner& runner)
      : runner_(runner) {}

  std::optional<platform::BackgroundJob> Start(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    started.push_back(command_line);
    directories_of[command_line] = current_directories;
    const platform::BackgroundJob job = next_++;
    outcomes_[job] = runner_.RunCommandLine(command_line);
    return job;
  }
  std::optional<platform::BackgroundJob> StartAhead(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    ahead.push_back(command_line);
    return Start(command_line, current_directories);
  }
  // A held line runs when released, and is among the lines started then.
  std::optional<platform::BackgroundJob> StartHeld(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    held.push_back(command_line);
    directories_of[command_line] = current_directories;
    const platform::BackgroundJob job = next_++;
    held_lines_[job] = command_line;
    return job;
  }
  bool Release(platform::BackgroundJob job) override {
    const auto found = held_lines_.find(job);
    if (found == held_lines_.end()) return false;
    started.push_back(found->second);
    outcomes_[job] = runner_.RunCommandLine(found->second);
    held_lines_.erase(found);
    return true;
  }
  std::size_t Running() const override { return 0; }
  bool HasEnded(platform::BackgroundJob) const override { return true; }
  bool IsDoneNow(platform::BackgroundJob) override { return true; }
  std::optional<platform::BackgroundJob> WaitForAny(
      platform::BackgroundJob) override {
    return std::nullopt;
  }
  bool FailedToStart(platform::BackgroundJob) override { return false; }
  platform::CommandOutcome ShowOutputAndForget(
      platform::BackgroundJob job) override {
    const platform::CommandOutcome outcome = outcomes_[job];
    outcomes_.erase(job);
    return outcome;
  }
  void PassOnEndRequest(platform::BackgroundJob,
                        platform::BreakCause) override {}
  void StopAndForget(platform::BackgroundJob job) override {
    if (outcomes_.erase(job) != 0) ++stopped;
    if (held_lines_.erase(job) != 0) given_up.push_back(job);
  }

  Lines started;
  Lines held;   // in the order they were started held
  Lines ahead;  // started at the weight of work ahead, among `started` too
  std::map<std::string, std::vector<std::string>> directories_of;
  int stopped = 0;
  std::vector<platform::BackgroundJob> given_up;  // held, never released

 private:
  testing::FakeCommandRunner& runner_;
  std::map<platform::BackgroundJob, platform::CommandOutcome> outcomes_;
  std::map<platform::BackgroundJob, std::string> held_lines_;
  platform::BackgroundJob next_ = 1;
};

class ConversionQueueTest : public ::testing::Test, public RunFixture {
 protected:
  void WalkDriveC(std::size_t most_at_once) {
    jobs_ = std::make_unique<FakeBackgroundCommands>(commands());
    traversal_ = std::make_unique<DirectoryTraversal>(run());
    traversal_->ConvertAhead(*jobs_, most_at_once);
    run().state().ArchiverPath = "PAK";
    run().state().CurrentPath = "C:\\";
    run().state().FoundCount = 0;
    traversal_->ScanDirectory();
    traversal_->ProcessLevels();
  }

  std::unique_ptr<FakeBackgroundCommands> jobs_;
  std::unique_ptr<DirectoryTraversal> traversal_;
};

// The archivers ahead start in the walk's order, into the directories
// after the one under scan on its level, each with the current directory
// the walk will have at its turn; renames follow at the turns.
TEST_F(ConversionQueueTest, StartsAheadInWalkOrderWithTheDirectoryOfItsTurn) {
  AddFile("C:\\A\\1.ARC");
  AddFile("C:\\A\\2.ARC");
  AddFile("C:\\B\\3.ARC");
  WalkDriveC(8);
  EXPECT_EQ(jobs_->started,
            (Lines{"PAK C C:\\A\\1.ARC", "PAK C C:\\A\\2.ARC",
                   "PAK C C:\\B\\3.ARC", "REN C:\\A\\1.ARC 1.PAK",
                   "REN C:\\A\\2.ARC 2.PAK", "REN C:\\B\\3.ARC 3.PAK"}));
  EXPECT_EQ(jobs_->directories_of["PAK C C:\\B\\3.ARC"],
            (Lines{"KELVARO_CURRENT_C=\\B"}));
  EXPECT_EQ(jobs_->directories_of["PAK C C:\\A\\1.ARC"],
            (Lines{"KELVARO_CURRENT_C=\\A"}));
  for (const char* name : {"C:\\A\\1.PAK", "C:\\A\\2.PAK", "C:\\B\\3.PAK"}) {
    EXPECT_TRUE(Exists(name)) << name;
    EXPECT_TRUE(Converted(name)) << name;
    EXPECT_EQ(StampOf(name), kFileStamp) << name;
  }
  EXPECT_EQ(jobs_->stopped, 0);
  // Each REN was started held with its archiver, from the same current
  // directories, and released at its turn.
  EXPECT_EQ(jobs_->held,
            (Lines{"REN C:\\A\\1.ARC 1.PAK", "REN C:\\A\\2.ARC 2.PAK",
                   "REN C:\\B\\3.ARC 3.PAK"}));
  EXPECT_EQ(jobs_->directories_of["REN C:\\B\\3.ARC 3.PAK"],
            (Lines{"KELVARO_CURRENT_C=\\B"}));
  EXPECT_TRUE(jobs_->given_up.empty());
  // Only the archivers ahead give way to the walk; the RENs, which every
  // turn waits for, do not.
  EXPECT_EQ(jobs_->ahead, (Lines{"PAK C C:\\A\\1.ARC", "PAK C C:\\A\\2.ARC",
                                 "PAK C C:\\B\\3.ARC"}));
}

// An archive whose archiver fails keeps its name: its held REN is let go
// unreleased, and the next archive's REN is its own.
TEST_F(ConversionQueueTest, TheHeldRenOfAnArchiveTheArchiverRefusesIsLetGo) {
  AddFile("C:\\1.ARC");
  AddFile("C:\\2.ARC");
  commands().FailArchiverOn("C:\\1.ARC");
  WalkDriveC(8);
  EXPECT_EQ(jobs_->started, (Lines{"PAK C C:\\1.ARC", "PAK C C:\\2.ARC",
                                   "REN C:\\2.ARC 2.PAK"}));
  EXPECT_EQ(jobs_->given_up.size(), 1U);
  EXPECT_TRUE(Exists("C:\\1.ARC"));
  EXPECT_TRUE(Converted("C:\\2.PAK"));
}

// Entering each directory of a level, the queue takes up only the
// directories after it that it has not looked into yet: each is started
// once, in order, however many directories the level has.
TEST_F(ConversionQueueTest, EachDirectoryOfAWideLevelIsLookedIntoOnce) {
  const Lines folders = {"A", "B", "C", "D", "E"};
  Lines archivers;
  for (const std::string& folder : folders) {
    AddFile("C:\\" + folder + "\\1.ARC");
    archivers.push_back("PAK C C:\\" + folder + "\\1.ARC");
  }
  WalkDriveC(3);
  Lines started_archivers;
  for (const std::string& line : jobs_->started) {
    if (line.starts_with("PAK")) started_archivers.push_back(line);
  }
  EXPECT_EQ(started_archivers, archivers);
  EXPECT_EQ(jobs_->stopped, 0);
  for (const std::string& folder : folders) {
    EXPECT_TRUE(Converted("C:\\" + folder + "\\1.PAK")) << folder;
  }
}

// MYARC becomes MYARC.PAK at its turn, which MYARC.ARC would become too:
// MYARC.ARC is left to its turn, which finds the name taken and leaves it
// as it was.
TEST_F(ConversionQueueTest, ANewNameAnEarlierArchiveTakesIsLeftToItsTurn) {
  AddFile("C:\\MYARC");
  AddFile("C:\\MYARC.ARC");
  WalkDriveC(8);
  EXPECT_EQ(jobs_->started,
            (Lines{"PAK C C:\\MYARC", "REN C:\\MYARC MYARC.PAK"}));
  EXPECT_TRUE(Exists("C:\\MYARC.ARC"));
  EXPECT_FALSE(Converted("C:\\MYARC.ARC"));
}

// The name an archive was started under reaches another file at its turn:
// what was started is stopped, and the file the scan now lists is
// converted at its turn.
TEST_F(ConversionQueueTest, AnArchiveTheScanListsAsAnotherFileIsNotTaken) {
  AddFile("C:\\1.ARC");
  AddFile("C:\\2.arc");
  commands().before_command = [this](const std::string& line) {
    if (line != "REN C:\\1.ARC 1.PAK") return;
    host.Remove(HostPath("C:\\2.arc"));
    AddFile("C:\\2.ARC");
  };
  WalkDriveC(8);
  EXPECT_EQ(jobs_->stopped, 1);
  EXPECT_EQ(jobs_->started,
            (Lines{"PAK C C:\\1.ARC", "PAK C C:\\2.ARC", "REN C:\\1.ARC 1.PAK",
                   "PAK C C:\\2.ARC", "REN C:\\2.ARC 2.PAK"}));
  EXPECT_TRUE(Converted("C:\\2.PAK"));
  // The archiver run again at the turn runs at the walk's own weight.
  EXPECT_EQ(jobs_->ahead, (Lines{"PAK C C:\\1.ARC", "PAK C C:\\2.ARC"}));
  // The REN held for the file first listed was never released.
  EXPECT_EQ(jobs_->given_up.size(), 1U);
}

}  // namespace
}  // namespace kelvaro
