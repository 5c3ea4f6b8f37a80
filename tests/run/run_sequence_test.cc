#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fixed_environment.h"
#include "support/run_fixture.h"

namespace kelvaro {
namespace {

using testing::RunFixture;

class FixedVersion : public platform::VersionSource {
 public:
  explicit FixedVersion(platform::DosVersion version) : version_(version) {}
  platform::DosVersion Version() const override { return version_; }

 private:
  platform::DosVersion version_;
};

const std::string kTitle =
    std::string(10, ' ') +
    "KELVARO - Multiple File/Directory/Disk Conversion Program\n" +
    std::string(15, ' ') + "(converts .ARC format files to .PAK file format)\n";

std::string Pass(char drive) {
  return std::string("\nStarting search, Drive ") + drive + ":\\\n\n";
}

class RunSequenceTest : public ::testing::Test, public RunFixture {
 protected:
  int Execute(std::vector<std::string> environment = {"PAK=/bin/pak"},
              platform::DosVersion version = {3, 30}) {
    testing::FixedEnvironment env(std::move(environment));
    FixedVersion fixed(version);
    ConversionRun sequence(run.services(), env, fixed);
    const int code = sequence.Execute();
    archiver_path = sequence.state().ArchiverPath;
    return code;
  }

  // The text from the first drive pass on.
  std::string FromPassC() const {
    const std::size_t at = terminal.written.find(Pass('C'));
    return at == std::string::npos ? "" : terminal.written.substr(at);
  }

  std::string archiver_path;
};

TEST(CheckDosVersionTest, OlderThanTwoTenRefusesAndDosOneSaysNothing) {
  EXPECT_EQ(CheckDosVersion({1, 0}), StartupVerdict::kEndSilently);
  EXPECT_EQ(CheckDosVersion({2, 0}), StartupVerdict::kRequiresNewerDos);
  EXPECT_EQ(CheckDosVersion({2, 5}), StartupVerdict::kRequiresNewerDos);
  EXPECT_EQ(CheckDosVersion({2, 10}), StartupVerdict::kRun);
  EXPECT_EQ(CheckDosVersion({3, 30}), StartupVerdict::kRun);
}

TEST_F(RunSequenceTest, StartUpCheckEndsBeforeAnyScreen) {
  EXPECT_EQ(Execute({}, {2, 5}), kExitFailure);
  EXPECT_EQ(terminal.written, "Requires DOS 2.10 or later\n");
  terminal.written.clear();
  EXPECT_EQ(Execute({}, {1, 0}), kExitFailure);
  EXPECT_EQ(terminal.written, "");
  EXPECT_TRUE(world.directory_changes.empty());
}

TEST_F(RunSequenceTest, ThreeEmptyDrivesGiveThreePassesAndTheCompletionScreen) {
  world.AddDrive('C');
  world.AddDrive('D');
  world.AddDrive('E');
  EXPECT_EQ(Execute(), kExitConverted);
  EXPECT_EQ(archiver_path, "/bin/pak");
  EXPECT_TRUE(terminal.read_line_limits.empty());
  const std::string completion =
      std::string(14, ' ') +
      "KELVARO - Multiple File/Directory/Disk Conversion\n";
  EXPECT_EQ(terminal.written.find(kTitle), 0u);
  EXPECT_NE(terminal.written.find(Pass('C') + Pass('D') + Pass('E')),
            std::string::npos);
  EXPECT_NE(terminal.written.find(completion), std::string::npos);
  EXPECT_NE(
      terminal.written.find("\n\n\n\nFile conversion process completed!  All "
                            ".ARC files have now been converted\n"),
      std::string::npos);
  const std::string closing = std::string(14, ' ') +
                              "If you liked KELVARO, please pass it on to "
                              "others!\n";
  EXPECT_EQ(terminal.written.substr(terminal.written.size() - closing.size()),
            closing);
  EXPECT_EQ(world.directory_changes,
            (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
  EXPECT_EQ(world.flushes, 1);
}

TEST_F(RunSequenceTest, TheArchiverPromptAppearsWhenPakGivesNothing) {
  world.AddDrive('C');
  for (auto environment : std::vector<std::vector<std::string>>{
           {}, {"PAK="}, {"pak=/bin/pak"}, {"Pak=/x", "PAKX=/y"}}) {
    terminal.written.clear();
    terminal.read_line_limits.clear();
    terminal.ScriptLine("x:\\PAK.EXE ");
    Execute(environment);
    EXPECT_EQ(terminal.read_line_limits, std::vector<std::size_t>{255});
    EXPECT_EQ(archiver_path, "x:\\PAK.EXE ") << "the typed line is kept whole";
    EXPECT_NE(terminal.written.find(
                  "on\n\n\n\n\nPlease enter the complete path to "
                  "PAK.EXE, like d:\\path\\PAK.EXE, or press\n<ENTER> "
                  "if it is in a PATHed directory =>"),
              std::string::npos);
  }
}

TEST_F(RunSequenceTest, InputEndingAtThePromptIsAnUntrappedSixtyTwo) {
  world.AddDrive('C');
  EXPECT_EQ(Execute({}), kExitFailure);
  EXPECT_NE(terminal.written.find("=>\nInput past end of file in line No line "
                                  "number in module KELVARO  at address "),
            std::string::npos)
      << terminal.written;
  EXPECT_EQ(terminal.written.find("Hit any key"), std::string::npos);
  EXPECT_TRUE(world.directory_changes.empty());
}

TEST_F(RunSequenceTest, MissingDrivesShowTheirNumberAndTheRunGoesOn) {
  world.AddDrive('C');
  world.AddDrive('E');
  EXPECT_EQ(Execute(), kExitConverted);
  EXPECT_NE(FromPassC().find(Pass('C') + Pass('D') + " 76 \n" + Pass('E')),
            std::string::npos)
      << FromPassC();

  terminal.written.clear();
  RunFixture only_c;
  only_c.world.AddDrive('C');
  testing::FixedEnvironment env({"PAK=/bin/pak"});
  FixedVersion version({3, 30});
  ConversionRun sequence(only_c.run.services(), env, version);
  EXPECT_EQ(sequence.Execute(), kExitConverted);
  EXPECT_NE(
      only_c.terminal.written.find(Pass('D') + " 76 \n" + Pass('E') + " 76 \n"),
      std::string::npos);
  EXPECT_NE(only_c.terminal.written.find("File conversion process completed!"),
            std::string::npos);
}

TEST_F(RunSequenceTest, ARefusedSubdirectoryGivesUpItsDriveOnly) {
  world.AddDirectory("C:\\LOCKED");
  world.AddFile("C:\\LOCKED\\X.ARC");
  world.AddFile("D:\\Y.ARC");
  world.AddDrive('E');
  world.FailChangeDirectory("C:\\LOCKED", EACCES);
  EXPECT_EQ(Execute(), kExitConverted);
  EXPECT_NE(FromPassC().find(Pass('C') + " 75 \n" + Pass('D')),
            std::string::npos);
  EXPECT_TRUE(world.Exists("D:\\Y.PAK"));
}

TEST_F(RunSequenceTest, UnrecoverableErrorsShowTheFatalScreenAndEnd) {
  struct Case {
    ErrorNumber number;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {70, " 70 \n"}, {72, " 72 \n"}, {kSubscriptOutOfRange, " 9 \n"}}) {
    RunFixture f;
    f.world.AddDrive('C');
    f.world.AddDrive('D');
    f.world.RaiseOnSearch("C:\\", c.number);
    testing::FixedEnvironment env({"PAK=/bin/pak"});
    FixedVersion version({3, 30});
    ConversionRun sequence(f.run.services(), env, version);
    EXPECT_EQ(sequence.Execute(), kExitFailure);
    EXPECT_NE(f.terminal.written.find(
                  Pass('C') + c.shown +
                  "An unexpected program error has occurred, "
                  "unrecoverable...\nPress any key to terminate program "
                  "run...\n"),
              std::string::npos)
        << f.terminal.written;
    EXPECT_EQ(f.terminal.key_waits, 1);
    EXPECT_EQ(f.terminal.written.find("Starting search, Drive D"),
              std::string::npos);
    EXPECT_EQ(f.terminal.written.find("completed"), std::string::npos);
  }
}

TEST_F(RunSequenceTest, TheBreakKeyEndsTheRunWithoutTheTrap) {
  world.AddFile("C:\\A.ARC");
  world.AddDrive('D');
  world.before_command = [this](const std::string&) { break_key.Press(); };
  EXPECT_EQ(Execute(), kExitBreak);
  EXPECT_EQ(terminal.written.substr(terminal.written.size() - 7), "*Break*");
  EXPECT_EQ(terminal.written.find("Drive D"), std::string::npos);
  EXPECT_EQ(terminal.key_waits, 0) << "no closing prompt when redirected";
}

TEST_F(RunSequenceTest, AnUnconvertedArchiveMakesTheExitCodeTwo) {
  world.AddFile("C:\\BAD.ARC");
  world.AddFile("C:\\GOOD.ARC");
  world.FailArchiverOn("C:\\BAD.ARC");
  EXPECT_EQ(Execute(), kExitSomeUnconverted);
  EXPECT_TRUE(world.Exists("C:\\BAD.ARC"));
  EXPECT_TRUE(world.Exists("C:\\GOOD.PAK"));
}

}  // namespace
}  // namespace kelvaro
