/*
 * Feeds command lines to a PredictingCommandRunner over an in-memory drive C: and checks the exit
 * status and message it foretells, with the host tree left as it was. The Runner fixture builds
 * the tree first, then the run's own view of it and a second view for the interpreter; a rename
 * planned through one is seen through the other. Lines mostly go in through Run, which pairs the
 * status with the last recorded message. Where the interpreter cannot start or the line is too
 * long, the runner throws and records nothing, so those tests call it directly.
 */
#include "dry_run/predicting_command_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "command/command_doubles.h"
#include "dry_run/dry_run_doubles.h"
#include "errors/error_number.h"
#include "support/fixed_environment.h"

namespace kelvaro::dry_run {
namespace {

using testing::InMemoryHost;

// Drive C: with archives and a DOS archiver, made before any view of it.
struct ArchiveTree {
  ArchiveTree() {
    for (const char* file :
         {"/c/OLD.ARC", "/c/DUP.ARC", "/c/DUP.PAK", "/c/RO.ARC",
          "/c/LOCKED/IN.ARC", "/c/TOOLS/PAK.COM"}) {
      host.WriteFile(file);
    }
    // Mode 0444 takes the write permission away, which is what makes an archiver line on RO.ARC
    // end with 1.
    host.ChangePermissions("/c/RO.ARC", 0444);
  }
  InMemoryHost host;
};

// The tree, the archiver pak along the search path /bin, and the
// interpreter that COMSPEC names.
struct Runner : ArchiveTree {
  // By default COMSPEC names an interpreter that the fake /bin holds, so a test that passes its
  // own entries must repeat KELVARO_DRIVE_C to keep drive C: on /c.
  explicit Runner(std::vector<std::string> environment_entries =
                      {"COMSPEC=/bin/kelvaro-command", "KELVARO_DRIVE_C=/c"},
                  bool dosbox_found = false)
      : drives(host),
        environment(std::move(environment_entries)),
        interpreter(environment, drives.files, "/opt/kelvaro"),
        runner(interpreter, drives.access, drives.interpreter_files,
               drives.files.Drives(),
               InterpreterHost{programs, dos, dosbox_found}) {
    programs.directories = {"/bin"};
    programs.executables = {"/bin/pak", "/bin/kelvaro-command"};
    dos.dos_programs = {"/c/TOOLS/PAK.COM"};
  }

  // The line's exit status, as the outcome gives it, and what the
  // interpreter would have printed.
  std::pair<int, std::string> Run(const std::string& line) {
    // RunCommandLine throws when the interpreter cannot start, and then no line is recorded. Use
    // this helper only for lines that get as far as an outcome, since back() on an empty list is
    // undefined.
    const platform::CommandOutcome outcome = runner.RunCommandLine(line);
    EXPECT_TRUE(outcome.exited && !outcome.signaled) << line;
    return {outcome.exit_status, runner.lines().back().message};
  }

  // Members are built in the order they are declared, and the later ones take the earlier ones:
  // interpreter needs environment and drives, and runner needs all of them. Moving runner up would
  // hand it objects that do not exist yet.
  RecordingDrives drives;
  testing::FixedEnvironment environment;
  platform::InterpreterLookup interpreter;
  command::FakeProgramExec programs;
  command::FakeDosMachine dos;
  PredictingCommandRunner runner;
};

TEST(PredictingCommandRunnerTest, RenIsTheInterpretersAndIsOnlyPlanned) {
  Runner runner;
  const auto before = Snapshot(runner.host, "/c");
  // The steps below share one runner, so each plan stays in force for the next line: from here on
  // OLD.ARC is gone and OLD.PAK is there.
  EXPECT_EQ(runner.Run("REN C:\\OLD.ARC OLD.PAK"),
            std::make_pair(0, std::string()));
  const std::pair<int, std::string> refused = {
      1, std::string(command::kRenameRefused)};
  // A taken name, a missing second name and a wildcard in the old name all end alike, with status
  // 1 and the one refusal text.
  EXPECT_EQ(runner.Run("REN C:\\DUP.ARC DUP.PAK"), refused);
  EXPECT_EQ(runner.Run("ren C:\\OLD.ARC"), refused);
  EXPECT_EQ(runner.Run("RENAME C:\\*.ARC X.PAK"), refused);
  EXPECT_EQ(runner.Run("REN C:\\LOCKED\\IN.ARC IN.PAK"),
            std::make_pair(0, std::string()));
  // Denied only now, after the first rename in LOCKED was planned. IN.PAK therefore exists for the
  // run, and the refusal that follows comes from the directory and not from a missing file.
  runner.drives.access.denied = {"/c/LOCKED"};
  EXPECT_EQ(runner.Run("REN C:\\LOCKED\\IN.PAK IN.ARC"), refused);

  // The run's own view finds the file under its new name.
  std::uint8_t attribute = 0;
  EXPECT_EQ(runner.drives.files.GetAttribute("C:\\OLD.PAK", &attribute), 0);
  EXPECT_EQ(runner.drives.files.GetAttribute("C:\\OLD.ARC", &attribute),
            ENOENT);
  // The renames foretold as done are in the plan alone; the host still holds OLD.ARC and
  // LOCKED/IN.ARC.
  EXPECT_EQ(Snapshot(runner.host, "/c"), before);
  EXPECT_TRUE(runner.drives.OnlyReadsReachedTheDrives());
  // Refused lines are recorded as well: two renames that succeed and four refusals make six.
  EXPECT_EQ(runner.runner.lines().size(), 6u);
}

// A relative name goes from the current directory the run has reached, as
// the real interpreter inherits it.
TEST(PredictingCommandRunnerTest,
     TheInterpreterInheritsTheRunsCurrentDirectory) {
  Runner runner;
  const std::pair<int, std::string> refused = {
      1, std::string(command::kRenameRefused)};
  // No IN.ARC lies in the directory the run starts in, so the same line that succeeds after the
  // change to LOCKED is refused here.
  EXPECT_EQ(runner.Run("REN IN.ARC IN.PAK"), refused);
  // The change goes through the run's view, while the runner was given interpreter_files; the next
  // line succeeds only if both follow one current directory.
  ASSERT_EQ(runner.drives.files.ChangeDirectory("C:\\LOCKED"), 0);
  EXPECT_EQ(runner.Run("REN IN.ARC IN.PAK"), std::make_pair(0, std::string()));
  ASSERT_EQ(runner.drives.files.ChangeDirectory("C:\\"), 0);
  EXPECT_EQ(runner.Run("REN OLD.ARC OLD.PAK"),
            std::make_pair(0, std::string()));
}

// One archiver line and its expected end. A null arrange leaves the fixture as built; otherwise it
// sets up denials, start errors or earlier renames before the line runs.
struct LaunchCase {
  std::string what;
  std::string line;
  std::function<void(Runner&)> arrange;
  int exit_status;
  std::string message;
};

TEST(PredictingCommandRunnerTest, ArchiverLinesEndAsTheyWouldHave) {
  // An empty message with status 1 means the program was started and failed by itself, as with
  // RO.ARC; text appears where the line fails before that, as for an unknown program or a path
  // whose directory does not exist.
  const std::vector<LaunchCase> cases = {
      {"converted", "PAK C C:\\OLD.ARC", nullptr, 0, ""},
      {"by its host path", "/bin/pak C C:\\OLD.ARC", nullptr, 0, ""},
      {"no such program", "NOPE C C:\\OLD.ARC", nullptr, 1,
       std::string(command::kBadCommand)},
      {"a program that would not start", "PAK C C:\\OLD.ARC",
       [](Runner& r) { r.drives.access.start_errors["/bin/pak"] = ENOEXEC; }, 1,
       std::string(command::kBadCommand)},
      {"no such archive", "PAK C C:\\NO\\SUCH.ARC", nullptr, 1,
       std::string(command::kFileNotFound) + " - C:\\NO\\SUCH.ARC"},
      {"read-only archive", "PAK C C:\\RO.ARC", nullptr, 1, ""},
      {"archive this process may not write", "PAK C C:\\OLD.ARC",
       [](Runner& r) { r.drives.access.denied = {"/c/OLD.ARC"}; }, 1, ""},
      {"directory this process may not write in", "PAK C C:\\LOCKED\\IN.ARC",
       [](Runner& r) { r.drives.access.denied = {"/c/LOCKED"}; }, 1, ""},
      {"the archive under its planned new name", "PAK C C:\\OLD.PAK",
       [](Runner& r) {
         // Planned through the interpreter's view, as a REN line would do it. The host has no
         // OLD.PAK, so status 0 shows that the archive is looked up in the plan.
         r.drives.interpreter_files.RenameWithinDirectory("C:\\OLD.ARC",
                                                          "OLD.PAK");
       },
       0, ""},
      {"the archive renamed away", "PAK C C:\\OLD.ARC",
       [](Runner& r) {
         // The host still has OLD.ARC, yet the line must fail because the plan moved it. Its
         // directory exists, so unlike C:\NO\SUCH.ARC it gives no message.
         r.drives.interpreter_files.RenameWithinDirectory("C:\\OLD.ARC",
                                                          "OLD.PAK");
       },
       1, ""},
      {"a DOS program without DOSBox", "C:\\TOOLS\\PAK C C:\\OLD.ARC", nullptr,
       1,
       "The DOS program C:\\TOOLS\\PAK.COM needs DOSBox, and no dosbox is on "
       "the PATH"},
  };
  for (const LaunchCase& launch : cases) {
    SCOPED_TRACE(launch.what);
    Runner runner;
    // Calling an empty std::function throws, hence the test. The snapshot comes after this step,
    // so that it holds whatever the case arranged.
    if (launch.arrange) launch.arrange(runner);
    const auto before = Snapshot(runner.host, "/c");
    EXPECT_EQ(runner.Run(launch.line),
              std::make_pair(launch.exit_status, launch.message));
    EXPECT_EQ(runner.runner.lines().back().command_line, launch.line);
    EXPECT_TRUE(runner.dos.lines.empty()) << "a DOS program ran";
    EXPECT_EQ(Snapshot(runner.host, "/c"), before);
    EXPECT_TRUE(runner.drives.OnlyReadsReachedTheDrives());
  }
}

TEST(PredictingCommandRunnerTest, ADosProgramWithDosBoxIsForeseenToRun) {
  // The DOS program is never started, so its status is worked out from the archive: 0 for the
  // writable OLD.ARC, 1 for the read-only RO.ARC.
  Runner runner({"COMSPEC=/bin/kelvaro-command", "KELVARO_DRIVE_C=/c"},
                /*dosbox_found=*/true);
  EXPECT_EQ(runner.Run("C:\\TOOLS\\PAK C C:\\OLD.ARC"),
            std::make_pair(0, std::string()));
  EXPECT_EQ(runner.Run("C:\\TOOLS\\PAK C C:\\RO.ARC"),
            std::make_pair(1, std::string()));
  EXPECT_TRUE(runner.dos.lines.empty());
}

// An environment, an optional start error, and the three texts expected from LastStartFailure: the
// interpreter, where it was looked for, and the reason.
struct StartCase {
  std::string what;
  std::vector<std::string> environment;
  std::function<void(Runner&)> arrange;
  platform::InterpreterStartFailure failure;
};

// The same failures, in the same words, as the runner that starts it.
TEST(PredictingCommandRunnerTest, AnInterpreterThatWouldNotStartRaises5) {
  const std::vector<StartCase> cases = {
      {"beside kelvaro",
       {"KELVARO_DRIVE_C=/c"},
       [](Runner& r) {
         // The key is the directory given to InterpreterLookup in the fixture, /opt/kelvaro, with
         // the interpreter's file name added; the two must change together.
         r.drives.access.start_errors["/opt/kelvaro/kelvaro-command"] = ENOENT;
       },
       {"/opt/kelvaro/kelvaro-command", "beside kelvaro, as COMSPEC is not set",
        "No such file or directory"}},
      // An empty COMSPEC names no program, not the root of the drives.
      {"an empty COMSPEC",
       {"COMSPEC=", "KELVARO_DRIVE_C=/c"},
       [](Runner& r) {
         r.drives.access.start_errors["/opt/kelvaro/kelvaro-command"] = ENOENT;
       },
       {"/opt/kelvaro/kelvaro-command", "beside kelvaro, as COMSPEC is not set",
        "No such file or directory"}},
      {"a host path",
       {"COMSPEC=/bin/sh-less", "KELVARO_DRIVE_C=/c"},
       [](Runner& r) { r.drives.access.start_errors["/bin/sh-less"] = EACCES; },
       {"/bin/sh-less", "where COMSPEC names it", "Permission denied"}},
      {"a DOS path",
       {"COMSPEC=C:\\DOS\\COMMAND.COM", "KELVARO_DRIVE_C=/c"},
       nullptr,
       {"C:\\DOS\\COMMAND.COM", "on the drives, where COMSPEC names it",
        "no such file on the drives"}},
  };
  for (const StartCase& start : cases) {
    SCOPED_TRACE(start.what);
    Runner runner(start.environment);
    if (start.arrange) start.arrange(runner);
    try {
      runner.runner.RunCommandLine("PAK C C:\\OLD.ARC");
      // Reached only if nothing was thrown. It does not end the test, so the checks below still
      // run for this case.
      ADD_FAILURE() << "no error raised";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), kIllegalFunctionCall);
    }
    const std::optional<platform::InterpreterStartFailure> failure =
        runner.runner.LastStartFailure();
    // An assertion, because the lines below dereference the optional, which is undefined when it
    // is empty. A failure here also skips the remaining cases.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->interpreter, start.failure.interpreter);
    EXPECT_EQ(failure->looked_for, start.failure.looked_for);
    EXPECT_EQ(failure->reason, start.failure.reason);
    EXPECT_TRUE(runner.runner.lines().empty());
  }
}

TEST(PredictingCommandRunnerTest, ALineOverTheLimitRaises5BeforeAnything) {
  Runner runner;
  // The beginning is 9 characters long, so with 116 more the line has 125, one over the limit of
  // 124. The next line fails if the limit changes and this length does not follow.
  const std::string line = "PAK C C:\\" + std::string(116, 'A');
  ASSERT_EQ(line.size(), platform::kMaxCommandLine + 1);
  EXPECT_THROW(runner.runner.RunCommandLine(line), RunTimeError);
  // The empty result tells this error from a failed start, which raises the same type but leaves a
  // failure behind.
  EXPECT_FALSE(runner.runner.LastStartFailure());
  EXPECT_TRUE(runner.runner.lines().empty());
}

}  // namespace
}  // namespace kelvaro::dry_run
