/*
 * Runs a ConversionRun from its start-up check to its exit code on a RunFixture, which supplies
 * the drives, the terminal and the command interpreter and records what was done with them. A test
 * sets up drives, failures and key presses first, calls Execute, and then reads the exit code, the
 * text written and the recorded calls. Text adds up over runs on one fixture, so the tables of
 * cases take a fresh one for each case. Where the end of the output is compared, the closing
 * summary is cut off first.
 */
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/fixed_environment.h"
#include "support/run_fixture.h"

namespace kelvaro {
namespace {

using testing::FileOperation;
using testing::FixedEnvironment;
using testing::HostOperation;
using testing::RunFixture;
using Paths = std::vector<std::string>;

// Gives the run a DOS version chosen by the test, so the start-up check does not depend on where
// the test runs.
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

// The output without the summary that closes every log: the report, if
// any, is then what ends it.
std::string WithoutSummary(const std::string& written) {
  // The last match counts. The first of its two line ends closes the line before the summary and
  // is kept by at + 1: "others!\n\nSummary..." gives "others!\n". Without a summary the text comes
  // back whole.
  const std::size_t at = written.rfind("\n\nSummary of this run:\n");
  return at == std::string::npos ? written : written.substr(0, at + 1);
}

// The blank line, heading and blank line that open the search of a drive. Two of these back to
// back in the output prove that the first drive showed nothing of its own.
std::string Pass(char drive) {
  return std::string("\nStarting search, Drive ") + drive + ":\\\n\n";
}

// A whole run over the fixture's drives.
int Execute(RunFixture& fixture,
            std::vector<std::string> environment = {"PAK=/bin/pak"},
            platform::DosVersion version = {3, 30}) {
  FixedEnvironment env(std::move(environment));
  FixedVersion fixed(version);
  ConversionRun sequence(fixture.run().services(), env, fixed);
  return sequence.Execute();
}

// Taking RunFixture as a second base lets a test use terminal, host and the rest by name, and
// GoogleTest builds a new object, hence new drives, for every TEST_F.
class RunSequenceTest : public ::testing::Test, public RunFixture {
 protected:
  int Execute(std::vector<std::string> environment = {"PAK=/bin/pak"},
              platform::DosVersion version = {3, 30}) {
    // The member hides the function of the same name, so the call has to be qualified.
    return kelvaro::Execute(*this, std::move(environment), version);
  }

  // The text from the first drive pass on.
  std::string FromPassC() const {
    // substr would throw if given npos, so a missing pass yields an empty text and the comparison
    // fails in the ordinary way.
    const std::size_t at = terminal.written.find(Pass('C'));
    return at == std::string::npos ? "" : terminal.written.substr(at);
  }

  Paths DirectoryChanges() {
    return files().PathsOf(FileOperation::kChangeDirectory, 0);
  }
};

// The minor number is a whole number, not a decimal fraction: {2, 5} is 2.05 and is refused, {2,
// 10} is accepted.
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
  // The calls are not cleared between the two runs, so this covers both.
  EXPECT_TRUE(files().calls().empty());
}

TEST_F(RunSequenceTest, ThreeEmptyDrivesGiveThreePassesAndTheCompletionScreen) {
  AddDrive('C');
  AddDrive('D');
  AddDrive('E');
  EXPECT_EQ(Execute(), kExitConverted);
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
  const std::string shown = WithoutSummary(terminal.written);
  EXPECT_EQ(shown.substr(shown.size() - closing.size()), closing);
  EXPECT_EQ(DirectoryChanges(), (Paths{"C:\\", "D:\\", "E:\\"}));
  // One flush through files() serves the whole run, while the host is asked once for each drive's
  // directory, in the order of the passes.
  EXPECT_EQ(files().flushes(), 1);
  EXPECT_EQ(host.flushed(), (Paths{"/c", "/d", "/e"}));
}

TEST_F(RunSequenceTest, TheArchiverFromPakIsTakenAsItIs) {
  AddFile("C:\\A.ARC");
  EXPECT_EQ(Execute({"PAK=/bin/pak"}), kExitConverted);
  EXPECT_TRUE(terminal.read_line_limits.empty());
  // The value of PAK goes unchanged before C and the archive's path. The rename is a second
  // command, and its new name carries no directory.
  EXPECT_EQ(commands().command_lines(),
            (Paths{"/bin/pak C C:\\A.ARC", "REN C:\\A.ARC A.PAK"}));
}

TEST(RunSequencePromptTest, TheArchiverPromptAppearsWhenPakGivesNothing) {
  // PAK has to match in full and in upper case: an empty value, pak, Pak and PAKX all lead to the
  // prompt.
  for (auto environment : std::vector<std::vector<std::string>>{
           {}, {"PAK="}, {"pak=/bin/pak"}, {"Pak=/x", "PAKX=/y"}}) {
    RunFixture fixture;
    fixture.AddFile("C:\\A.ARC");
    // The blank typed at the end and the one put before C make two in the command line below.
    fixture.terminal.ScriptLine("x:\\PAK.EXE ");
    Execute(fixture, environment);
    EXPECT_EQ(fixture.terminal.read_line_limits, std::vector<std::size_t>{255});
    ASSERT_FALSE(fixture.commands().command_lines().empty());
    // The typed line is kept whole, its trailing blank too.
    EXPECT_EQ(fixture.commands().command_lines().front(),
              "x:\\PAK.EXE  C C:\\A.ARC");
    EXPECT_NE(fixture.terminal.written.find(
                  "on\n\n\n\n\nPlease enter the complete path to "
                  "PAK.EXE, like d:\\path\\PAK.EXE, or press\n<ENTER> "
                  "if it is in a PATHed directory =>"),
              std::string::npos);
  }
}

TEST_F(RunSequenceTest, InputEndingAtThePromptIsAnUntrappedSixtyTwo) {
  // The drive exists, so the empty list of directory changes at the end shows that the run stopped
  // before the search and not for want of a drive.
  AddDrive('C');
  EXPECT_EQ(Execute({}), kExitFailure);
  EXPECT_NE(terminal.written.find("=>\nInput past end of file in line No line "
                                  "number in module KELVARO  at address "),
            std::string::npos)
      << terminal.written;
  EXPECT_EQ(terminal.written.find("Hit any key"), std::string::npos);
  EXPECT_TRUE(DirectoryChanges().empty());
}

// A drive that is missing altogether shows 76 and still counts as nothing left undone: the exit
// code stays kExitConverted. The same 76 below a root gives kExitSomeUnconverted, as the table of
// undone runs shows.
TEST_F(RunSequenceTest, MissingDrivesShowTheirNumberAndTheRunGoesOn) {
  AddDrive('C');
  AddDrive('E');
  EXPECT_EQ(Execute(), kExitConverted);
  EXPECT_NE(FromPassC().find(Pass('C') + Pass('D') + " 76 \n" + Pass('E')),
            std::string::npos)
      << FromPassC();

  RunFixture only_c;
  only_c.AddDrive('C');
  EXPECT_EQ(kelvaro::Execute(only_c), kExitConverted);
  EXPECT_NE(
      only_c.terminal.written.find(Pass('D') + " 76 \n" + Pass('E') + " 76 \n"),
      std::string::npos);
  EXPECT_NE(only_c.terminal.written.find("File conversion process completed!"),
            std::string::npos);
}

TEST_F(RunSequenceTest, ARefusedSubdirectoryGivesUpItsDriveOnly) {
  AddDirectory("C:\\LOCKED");
  AddFile("C:\\LOCKED\\X.ARC");
  AddFile("D:\\Y.ARC");
  AddDrive('E');
  // /c/LOCKED is the host's path for C:\LOCKED. The failed check turns into error 75, and the
  // heading of D: must come straight after it, so X.ARC is never begun.
  host.Fail(HostOperation::kCheckReadable, "/c/LOCKED", EACCES);
  EXPECT_EQ(Execute(), kExitSomeUnconverted);
  EXPECT_NE(FromPassC().find(Pass('C') + " 75 \n" + Pass('D')),
            std::string::npos);
  EXPECT_TRUE(Exists("D:\\Y.PAK"));
}

const std::string kClosing =
    std::string(14, ' ') +
    "If you liked KELVARO, please pass it on to others!\n";

// A whole run that leaves something undone: its exit code, and the report
// after the last screen, line by line.
struct UndoneRunCase {
  const char* what;
  std::function<void(RunFixture&)> arrange;
  int exit_code;
  // What ends the output: the end of the last screen, then the report's
  // lines as the console shows them, an entry too long for one line going
  // on indented.
  std::string last_screen_end;
  // An empty list means that not even the heading may follow the last screen.
  Paths report;
};

TEST(RunSequenceUndoneTest, TheExitCodeAndTheReportTellWhatWasLeftUndone) {
  const std::string fatal_end = "Press any key to terminate program run...\n";
  // The hint about --keep-going belongs to subdirectories that cannot be entered or read; the
  // failures at roots go without it. The host path in brackets is missing for E:, whose root could
  // not be opened, and present for C:, which failed only when its names were read.
  const std::vector<UndoneRunCase> cases = {
      {"everything converted, drive D: missing: no report",
       [](RunFixture& f) {
         f.AddFile("C:\\A.ARC");
         f.AddDrive('E');
       },
       kExitConverted,
       kClosing,
       {}},
      {"a name taken and an archive the archiver refuses",
       [](RunFixture& f) {
         f.AddFile("C:\\DUP.ARC");
         // Names are compared without regard to case, so Dup.Pak takes the name DUP.PAK.
         f.AddFile("C:\\Dup.Pak");
         f.AddFile("D:\\SUB\\BAD.ARC");
         f.AddFile("D:\\SUB\\GOOD.ARC");
         f.commands().FailArchiverOn("D:\\SUB\\BAD.ARC");
         f.AddDrive('E');
       },
       kExitSomeUnconverted,
       kClosing,
       {"C:\\DUP.ARC (/c/DUP.ARC): not converted: the name DUP.PAK is taken",
        "D:\\SUB\\BAD.ARC (/d/SUB/BAD.ARC): not converted: the archiver "
        "ended with exit status 1"}},
      {"a subdirectory that cannot be read",
       [](RunFixture& f) {
         f.AddFile("C:\\LOCKED\\X.ARC");
         f.host.Fail(HostOperation::kCheckReadable, "/c/LOCKED", EACCES);
       },
       kExitSomeUnconverted,
       kClosing,
       {"Drive C: search cut short by error 75 (Path/File access error) in "
        "C:\\LOCKED\\ (/c/LOCKED)",
        "A directory that cannot be entered or read gave up its drive: "
        "kelvaro --keep-going passes over it and goes on."}},
      {"a subdirectory gone before its turn: 76 away from the root",
       [](RunFixture& f) {
         f.AddDirectory("C:\\GONE");
         // The directory is listed in the root but gone when it is opened; failing the open with
         // ENOENT plays out that moment.
         f.host.Fail(HostOperation::kOpenDirectory, "/c/GONE", ENOENT);
       },
       kExitSomeUnconverted,
       kClosing,
       {"Drive C: search cut short by error 76 (Path not found) in "
        "C:\\GONE\\ (/c/GONE)",
        "A directory that cannot be entered or read gave up its drive: "
        "kelvaro --keep-going passes over it and goes on."}},
      {"device failures at roots",
       [](RunFixture& f) {
         f.AddFile("C:\\A.ARC");
         f.host.Fail(HostOperation::kReadNames, "/c", EIO);
         f.AddDrive('E');
         f.host.Fail(HostOperation::kOpenRoot, "/e", ENOMEDIUM);
       },
       kExitSomeUnconverted,
       kClosing,
       {"Drive C: search cut short by error 57 (Device I/O error) in C:\\ "
        "(/c)",
        "Drive E: search cut short by error 71 (Disk not ready) in E:\\"}},
      {"the interpreter cannot be started",
       [](RunFixture& f) {
         f.AddFile("C:\\A.ARC");
         f.commands().start_failure = platform::InterpreterStartFailure{
             "/opt/k/kelvaro-command", "beside kelvaro, as COMSPEC is not set",
             "No such file or directory"};
       },
       kExitFailure,
       fatal_end,
       {"The command interpreter could not be started: "
        "/opt/k/kelvaro-command, looked for beside kelvaro, as COMSPEC is not "
        "set: No such file or directory",
        "The run ended on error 5 (Illegal function call) in C:\\; what lay "
        "after it was not searched"}},
  };
  for (const UndoneRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    c.arrange(f);
    EXPECT_EQ(Execute(f), c.exit_code);
    std::string ending = c.last_screen_end;
    // A report is set off by an empty line and its heading, then one line for each entry. With no
    // report the ending is the last screen alone, so an unexpected entry after it fails the
    // comparison.
    if (!c.report.empty()) {
      ending += "\n" + std::string(kUndoneHeading) + "\n";
      for (const std::string& line : c.report) ending += line + "\n";
    }
    const std::string written = WithoutSummary(f.terminal.written);
    // The sizes are unsigned: without this check a short output would make the subtraction wrap
    // and substr throw.
    ASSERT_GE(written.size(), ending.size()) << written;
    EXPECT_EQ(written.substr(written.size() - ending.size()), ending)
        << written;
  }
}

// Unlike an error that costs one drive, these end the run: the number is shown, then the fatal
// screen, and no later drive is begun.
TEST(RunSequenceFatalTest, UnrecoverableErrorsShowTheFatalScreenAndEnd) {
  struct Case {
    ErrorNumber number;
    // What makes the error, on drive C:.
    std::function<void(RunFixture&)> cause;
    // What the pass of C: shows up to the fatal lines.
    std::string shown;
  };
  const std::vector<Case> cases = {
      // The stamp written back after the conversion meets a file system
      // that has turned read-only.
      {kPermissionDenied,
       [](RunFixture& f) {
         f.AddFile("C:\\A.ARC");
         // The path is A.PAK because the stamp comes after the rename.
         f.host.Fail(HostOperation::kSetModificationTime, "/c/A.PAK", EROFS);
       },
       "\nConverting File: C:\\A.ARC\n 70 \n"},
      {kDiskMediaError,
       [](RunFixture& f) {
         f.AddDrive('C');
         f.host.Fail(HostOperation::kReadNames, "/c", EMEDIUMTYPE);
       },
       " 72 \n"},
      {kSubscriptOutOfRange,
       [](RunFixture& f) {
         for (int i = 1; i <= 101; ++i)
           f.AddDirectory("C:\\D" + std::to_string(i));
       },
       " 9 \n"},
  };
  for (const Case& c : cases) {
    RunFixture f;
    c.cause(f);
    f.AddDrive('D');
    EXPECT_EQ(Execute(f), kExitFailure) << c.number;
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
  AddFile("C:\\A.ARC");
  AddDrive('D');
  // Pressed while the archiver runs: the run ends before the rename, and
  // the report names the archive it left converted under its old name.
  commands().before_command = [this](const std::string&) { break_key.Press(); };
  EXPECT_EQ(Execute(), kExitBreak);
  // REN would be the second command; its absence shows that the break took effect between the two
  // steps.
  EXPECT_EQ(commands().command_lines(), (Paths{"/bin/pak C C:\\A.ARC"}));
  const std::string ending =
      "*Break*\n\n" + std::string(kUndoneHeading) +
      "\nC:\\A.ARC (/c/A.ARC): converted but not renamed to A.PAK: the run "
      "stopped first\n";
  const std::string shown = WithoutSummary(terminal.written);
  ASSERT_GE(shown.size(), ending.size());
  EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);
  EXPECT_EQ(terminal.written.find("Drive D"), std::string::npos);
  EXPECT_EQ(terminal.key_waits, 0) << "no closing prompt when redirected";
}

// How the run ends when it is broken off, by the key or from outside: the
// report always comes last, after the closing prompt and its key where
// there is one; a run asked to end from outside waits for no key.
TEST(RunSequenceBreakTest,
     TheReportFollowsTheClosingPromptWhateverEndedTheRun) {
  struct Case {
    std::string what;
    platform::BreakCause cause;
    int exit_code;
    int key_waits;
    std::string after_break;
  };
  // Starts with two line ends, the first of which closes the *Break* line. After the closing
  // prompt that line end is already written, so the first case drops one with substr(1).
  const std::string report =
      "\n\n" + std::string(kUndoneHeading) +
      "\nC:\\A.ARC (/c/A.ARC): converted but not renamed to A.PAK: the run "
      "stopped first\n";
  const std::vector<Case> cases = {
      {"the break key", platform::BreakCause::kBreakKey, kExitBreak, 1,
       "\n" + std::string(kHitAnyKey) + "\n" + report.substr(1)},
      {"a hang-up", platform::BreakCause::kHangUp, kExitHungUp, 0, report},
      {"a request to terminate", platform::BreakCause::kTerminate,
       kExitTerminated, 0, report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    // With both ends a terminal the closing prompt can appear, so 0 key waits after a hang-up come
    // from the cause and not from redirected output.
    f.terminal.input_is_terminal = true;
    f.terminal.output_is_terminal = true;
    f.AddFile("C:\\A.ARC");
    f.commands().before_command = [&f, &c](const std::string&) {
      f.break_key.PressFor(c.cause);
    };
    EXPECT_EQ(Execute(f), c.exit_code);
    EXPECT_EQ(f.terminal.key_waits, c.key_waits);
    const std::string& written = f.terminal.written;
    const std::size_t at = written.rfind(std::string(kBreakMessage));
    ASSERT_NE(at, std::string::npos) << written;
    // The terminal's line ends are CR LF.
    std::string after = written.substr(at + kBreakMessage.size());
    // Has to come before WithoutSummary, which looks for plain line feeds and would not find the
    // summary between CR LF pairs.
    std::erase(after, '\r');
    after = WithoutSummary(after);
    EXPECT_EQ(after, c.after_break);
  }
}

// A break pressed while the fatal screen waits for its key is acted on
// after the key, and the report still names the error that ended the run.
TEST_F(RunSequenceTest, ABreakWhileTheFatalScreenWaitsStillGivesTheReport) {
  AddFile("C:\\A.ARC");
  // Error 70 strikes after the rename and brings up the fatal screen, whose key wait the hook
  // below needs.
  host.Fail(HostOperation::kSetModificationTime, "/c/A.PAK", EROFS);
  terminal.during_key_wait = [this] { break_key.Press(); };
  // The break decides the exit code, not the fatal error, which on its own gives kExitFailure.
  EXPECT_EQ(Execute(), kExitBreak);
  EXPECT_EQ(terminal.key_waits, 1);
  // The entry is listed under the old DOS name, with the host path the file has now, /c/A.PAK.
  const std::string ending =
      std::string(kFatalLine2) + "\n*Break*\n\n" + std::string(kUndoneHeading) +
      "\nC:\\A.ARC (/c/A.PAK): converted and renamed to A.PAK: the run "
      "stopped before its stamp was put back\nThe run ended on error 70 "
      "(Permission denied) in C:\\; what lay after it was not searched\n";
  const std::string shown = WithoutSummary(terminal.written);
  ASSERT_GE(shown.size(), ending.size());
  EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);
}

TEST_F(RunSequenceTest, AnErrorAfterTheRenameNamesTheArchiveItStopped) {
  AddFile("C:\\A.ARC");
  AddDrive('D');
  // A device failure when the stamp is put back: the trap gives up C:.
  host.Fail(HostOperation::kOpenFile, "/c/A.PAK", EIO);
  // EIO on opening the file gives error 57 and costs only the drive; EROFS on setting the stamp
  // gives 70 and ends the run.
  EXPECT_EQ(Execute(), kExitSomeUnconverted);
  EXPECT_NE(terminal.written.find(
                "\nC:\\A.ARC (/c/A.PAK): converted and renamed to A.PAK: the "
                "run stopped before its stamp was put back\nDrive C: search "
                "cut short by error 57 (Device I/O error) in C:\\ (/c)\n"),
            std::string::npos)
      << terminal.written;
}

TEST_F(RunSequenceTest, AnUnconvertedArchiveMakesTheExitCodeTwo) {
  AddFile("C:\\BAD.ARC");
  AddFile("C:\\GOOD.ARC");
  commands().FailArchiverOn("C:\\BAD.ARC");
  EXPECT_EQ(Execute(), kExitSomeUnconverted);
  // A failed archive must keep its old name, and the other one is converted all the same.
  EXPECT_TRUE(Exists("C:\\BAD.ARC"));
  EXPECT_TRUE(Exists("C:\\GOOD.PAK"));
}

}  // namespace
}  // namespace kelvaro
