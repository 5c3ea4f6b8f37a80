/*
 * Runs command lines through the interpreter over an in-memory host and program doubles, and
 * checks both what it decided and what it touched. CarryOutLine splits a line and either finishes
 * it on the spot, as with a rename, a blank line or an error, or returns a launch that describes a
 * program to start. Starting is a separate step, taken by StartHostProgram or RunDosProgram, so a
 * test can inspect a launch while the doubles show that nothing has run yet. The doubles read
 * their sets at the time of the call, so directories, executables and DOS programs must be filled
 * in before the line is carried out.
 */
#include "command/interpreter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "command/command_doubles.h"

namespace kelvaro::command {
namespace {

using Ending = dos_machine::DosRunOutcome::Ending;

// Quote marks, shell signs, line feeds and carriage returns are ordinary characters here. The
// quoted pair therefore splits at its blank into two words that keep their quote marks, and a run
// of blanks yields no empty word.
TEST(SplitWordsTest, SplitsAtBlanksAndTabsOnly) {
  const std::vector<std::pair<std::string, Words>> cases = {
      {"", {}},
      {" \t  ", {}},
      {"PAK C C:\\UTIL\\OLD.ARC", {"PAK", "C", "C:\\UTIL\\OLD.ARC"}},
      {"\tREN  a\t\tb  ", {"REN", "a", "b"}},
      {"\"two words\"", {"\"two", "words\""}},
      {"a;rm$(touch /tmp/pwned)|x>y", {"a;rm$(touch", "/tmp/pwned)|x>y"}},
      {"x\ny\r", {"x\ny\r"}},
  };
  for (const auto& [line, words] : cases) {
    EXPECT_EQ(SplitWords(line), words) << "line [" << line << "]";
  }
}

// The switch counts in either case but only as the first argument; {"PAK", "/C"} gets the usage
// text. Arguments after it are joined with one blank, so {"/C", "REN", "A", "B"} and {"/C", "REN A
// B"} mean the same line. A line of blanks is kNothing, yet command_line still holds it unchanged.
TEST(ParseInvocationTest, TakesTheLineAfterSlashC) {
  using Kind = Invocation::Kind;
  const std::vector<std::tuple<Words, Kind, std::string>> cases = {
      {{}, Kind::kNothing, ""},
      {{"/C"}, Kind::kNothing, ""},
      {{"/C", " \t "}, Kind::kNothing, " \t "},
      {{"/C", "PAK C C:\\X.ARC"}, Kind::kCommandLine, "PAK C C:\\X.ARC"},
      {{"/c", "ren a b"}, Kind::kCommandLine, "ren a b"},
      {{"/C", "REN", "A", "B"}, Kind::kCommandLine, "REN A B"},
      {{"--help"}, Kind::kUsage, ""},
      {{"PAK", "/C"}, Kind::kUsage, ""},
      {{"/K", "PAK"}, Kind::kUsage, ""},
  };
  for (const auto& [arguments, kind, line] : cases) {
    const Invocation invocation = ParseInvocation(arguments);
    EXPECT_EQ(invocation.kind, kind) << ::testing::PrintToString(arguments);
    EXPECT_EQ(invocation.command_line, line);
  }
}

// The word must match as a whole: a prefix, a longer word, an added extension or a drive path
// makes it something other than the built-in command.
TEST(IsRenameCommandTest, KnowsBothNamesInAnyCase) {
  for (const char* word : {"REN", "ren", "Ren", "RENAME", "rename", "ReNaMe"}) {
    EXPECT_TRUE(IsRenameCommand(word)) << word;
  }
  for (const char* word : {"RE", "RENA", "RENAMES", "REN.EXE", "C:\\REN", ""}) {
    EXPECT_FALSE(IsRenameCommand(word)) << word;
  }
}

// Goes through CarryOutLine and not CarryOutRename, so that splitting the line and choosing the
// built-in command are covered as well.
TEST(RenameTest, RenamesWithinTheDirectory) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/OLD.ARC");
  FakeProgramExec programs;
  FakeDosMachine dos;
  const LineResult result = CarryOutLine("REN C:\\UTIL\\OLD.ARC OLD.PAK",
                                         drives.files, programs, dos);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.message, "");
  EXPECT_FALSE(result.launch);
  // The record holds the DOS path as typed, while the next check reads the host's own names;
  // together they show that the request was right and that it took effect.
  EXPECT_EQ(drives.Renamed(), Words{"C:\\UTIL\\OLD.ARC"});
  EXPECT_EQ(drives.host.Names("/drives/c/UTIL"), Words{"OLD.PAK"});
}

// Whatever the error number, the user sees one message and exit status 1, so a caller cannot tell
// the causes apart from the result.
TEST(RenameTest, RefusalsOfTheFileSystemPrintTheMessage) {
  for (const int error : {ENOENT, EEXIST, EINVAL, EACCES, EIO}) {
    Drives drives;
    drives.host.WriteFile("/drives/c/OLD.ARC");
    // The source exists and the new name is free, so the rename would succeed without this fault
    // and the refusal can come from nothing else.
    drives.files.Fail(testing::FileOperation::kRenameWithinDirectory, "",
                      error);
    const LineResult result =
        CarryOutRename({"ren", "C:\\OLD.ARC", "OLD.PAK"}, drives.files);
    EXPECT_EQ(result.exit_status, 1) << error;
    EXPECT_EQ(result.message, kRenameRefused);
    // One attempt is made and not repeated after the error, and the file keeps its old name.
    EXPECT_EQ(drives.Renamed().size(), 1u);
    EXPECT_EQ(drives.host.Names("/drives/c"), Words{"OLD.ARC"});
  }
}

// The words are checked before any file call. There must be exactly three, the new name must be a
// bare name without drive, directory or wildcard, and the source may hold no wildcard either.
TEST(RenameTest, BadWordsAreRefusedWithoutTouchingTheDrives) {
  const std::vector<Words> cases = {
      {"REN"},
      {"REN", "C:\\OLD.ARC"},
      {"REN", "C:\\OLD.ARC", "OLD.PAK", "EXTRA"},
      {"REN", "C:\\OLD.ARC", "D:OLD.PAK"},
      {"REN", "C:\\OLD.ARC", "..\\OLD.PAK"},
      {"REN", "C:\\OLD.ARC", "/tmp/OLD.PAK"},
      {"REN", "C:\\OLD.ARC", "*.PAK"},
      {"REN", "C:\\OLD.ARC", "OLD.PA?"},
      {"REN", "C:\\*.ARC", "OLD.PAK"},
  };
  for (const Words& words : cases) {
    // New drives for each case, since the call record would otherwise carry over and one case
    // could fail for what an earlier one did.
    Drives drives;
    drives.host.WriteFile("/drives/c/OLD.ARC");
    const LineResult result = CarryOutRename(words, drives.files);
    EXPECT_EQ(result.exit_status, 1) << ::testing::PrintToString(words);
    EXPECT_EQ(result.message, kRenameRefused);
    // OLD.ARC exists, so a check made too late would leave a call in this record even though the
    // final message looked the same.
    EXPECT_TRUE(drives.files.calls().empty())
        << ::testing::PrintToString(words);
  }
}

// PAK has no directory, so it is looked up along the search directories and found as the
// lower-case pak. The plain word C passes through as it is, while the DOS path is rewritten as a
// host path, because a host program cannot read drive letters.
TEST(CarryOutLineTest, ArchiverLineLaunchesTheHostProgramInTheDrive) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/OLD.ARC");
  FakeProgramExec programs;
  programs.directories = {"/build/tools/pak"};
  programs.executables = {"/build/tools/pak/pak"};
  FakeDosMachine dos;
  const LineResult result =
      CarryOutLine("PAK C C:\\UTIL\\OLD.ARC", drives.files, programs, dos);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->host_path, "/build/tools/pak/pak");
  EXPECT_EQ(result.launch->argv,
            (Words{"/build/tools/pak/pak", "C", "/drives/c/UTIL/OLD.ARC"}));
  // No directory was changed on C:, so its current directory is still the root of the drive.
  EXPECT_EQ(result.launch->working_directory, "/drives/c");
  // A launch without dos_line is one for a host program; a DOS program's launch carries its
  // command line there.
  EXPECT_FALSE(result.launch->dos_line);
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(drives.Renamed().empty());
}

// The line is cut at blanks and nothing else is done to it: no substitution, redirection, pipe or
// wildcard expansion. "$(touch /tmp/pwned)" thus arrives as two argv words, and the lone * stays a
// star because it is not a DOS path.
TEST(CarryOutLineTest, HostileWordsReachTheProgramLiterally) {
  Drives drives;
  FakeProgramExec programs;
  programs.executables = {"/bin/echo"};
  FakeDosMachine dos;
  const LineResult result =
      CarryOutLine("/bin/echo $(touch /tmp/pwned) ;rm -rf * `id` >out |x &&y",
                   drives.files, programs, dos);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->argv,
            (Words{"/bin/echo", "$(touch", "/tmp/pwned)", ";rm", "-rf", "*",
                   "`id`", ">out", "|x", "&&y"}));
}

// Covers a bare name missing from the search directory, a drive path that names no file, and a
// word with shell signs. All three end in the same message, with no launch.
TEST(CarryOutLineTest, UnknownCommandIsABadCommand) {
  Drives drives;
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  FakeDosMachine dos;
  for (const char* line : {"NOSUCH C X", "C:\\NOSUCH.EXE", "$(touch x)"}) {
    const LineResult result = CarryOutLine(line, drives.files, programs, dos);
    EXPECT_FALSE(result.launch) << line;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.message, kBadCommand);
  }
}

// A DOS path that names no file, and no file to be made in a directory of
// its drive, must never reach the program as some other path.
TEST(CarryOutLineTest, ArgumentNamingNoFileFailsTheLineBeforeAnythingStarts) {
  Drives drives;
  drives.host.WriteFile("/drives/c/OLD.ARC");
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  programs.executables = {"/usr/bin/pak"};
  FakeDosMachine dos;
  // The first argument is a good file, so the failure lies in the second: a drive that is not
  // mapped, a missing directory, a wildcard, and a file used as a directory.
  for (const char* argument :
       {"Q:\\X.ARC", "C:\\NODIR\\X.ARC", "C:\\*.ARC", "C:\\OLD.ARC\\X.ARC"}) {
    const LineResult result =
        CarryOutLine(std::string("PAK C C:\\OLD.ARC ") + argument, drives.files,
                     programs, dos);
    EXPECT_FALSE(result.launch) << argument;
    EXPECT_EQ(result.exit_status, 1);
    // The message repeats the argument as typed, not a translated path, so the user can find the
    // word in the line.
    EXPECT_EQ(result.message, std::string(kFileNotFound) + " - " + argument);
  }
  EXPECT_TRUE(dos.lines.empty());
}

// Both names exist as host programs and as DOS programs in the search directory. If the lookup
// came before the test for the built-in command, the result would hold a launch and A.ARC would
// keep its name.
TEST(CarryOutLineTest, RenameIsBuiltInEvenWhenAProgramHasItsName) {
  Drives drives;
  drives.host.WriteFile("/drives/c/A.ARC");
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  programs.executables = {"/usr/bin/ren", "/usr/bin/rename"};
  FakeDosMachine dos;
  dos.dos_programs = {"/usr/bin/REN.COM", "/usr/bin/RENAME.COM"};
  const LineResult result =
      CarryOutLine("rename C:\\A.ARC A.PAK", drives.files, programs, dos);
  EXPECT_FALSE(result.launch);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(drives.Renamed().size(), 1u);
  EXPECT_EQ(drives.host.Names("/drives/c"), Words{"A.PAK"});
}

// A blank line counts as success; it must not reach the program lookup, where a missing name gives
// kBadCommand and status 1.
TEST(CarryOutLineTest, BlankLineDoesNothing) {
  Drives drives;
  FakeProgramExec programs;
  FakeDosMachine dos;
  const LineResult result = CarryOutLine(" \t ", drives.files, programs, dos);
  EXPECT_FALSE(result.launch);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.message, "");
}

// A DOS program does not get rewritten argument text. Each argument keeps its words and, where it
// names a file, adds the host file it stands for, so that the DOS machine can present that file
// under a DOS name.
TEST(CarryOutLineTest, DosProgramGetsTheDrivesAndTheFilesItsWordsName) {
  Drives drives(/*with_d=*/true);
  drives.host.WriteFile("/drives/c/TOOLS/DOSPAK.COM");
  drives.host.WriteFile("/drives/c/ARC/OLD.ARC");
  // The blank and the length of this name do not fit the 8.3 form, so the view must show the file
  // under an alias.
  drives.host.WriteFile("/drives/c/ARC/My Collection.arc");
  FakeProgramExec programs;
  FakeDosMachine dos;
  dos.dos_programs = {"/drives/c/TOOLS/DOSPAK.COM"};
  // Must follow the writes, since the alias is read from the directory listing. AliasIn gives up
  // when it sees two aliases, so another long name in this directory would stop the test at the
  // next line.
  const std::string alias = drives.AliasIn("C:\\ARC\\");
  ASSERT_NE(alias, "");

  // Four arguments of different kinds: a plain letter, a file with a plain name, a file reached by
  // its alias, and a file that does not exist yet. The program's extension is left out and has to
  // be completed to .COM.
  const LineResult result =
      CarryOutLine("C:\\TOOLS\\DOSPAK C C:\\ARC\\OLD.ARC C:\\ARC\\" + alias +
                       " C:\\ARC\\new.pak",
                   drives.files, programs, dos);

  ASSERT_TRUE(result.launch);
  ASSERT_TRUE(result.launch->dos_line);
  const dos_machine::DosCommandLine& line = *result.launch->dos_line;
  // Both drives are passed on although the line names only C:.
  ASSERT_EQ(line.drives.size(), 2u);
  EXPECT_EQ(line.drives[0].letter, 'C');
  EXPECT_EQ(line.drives[0].host_root, "/drives/c");
  EXPECT_EQ(line.drives[1].letter, 'D');
  EXPECT_EQ(line.drives[1].host_root, "/drives/d");
  EXPECT_EQ(line.current_drive, 'C');
  EXPECT_EQ(line.program.host_path, "/drives/c/TOOLS/DOSPAK.COM");
  EXPECT_EQ(line.program.dos_path, "C:\\TOOLS\\DOSPAK.COM");
  EXPECT_TRUE(line.program.plain_all_the_way);
  ASSERT_EQ(line.arguments.size(), 4u);
  EXPECT_EQ(line.arguments[0].text, "C");
  // C without a colon is an ordinary word, not a drive or a file.
  EXPECT_FALSE(line.arguments[0].file);
  ASSERT_TRUE(line.arguments[1].file);
  EXPECT_EQ(line.arguments[1].file->host_path, "/drives/c/ARC/OLD.ARC");
  EXPECT_TRUE(line.arguments[1].file->plain_all_the_way);
  ASSERT_TRUE(line.arguments[2].file);
  EXPECT_EQ(line.arguments[2].file->host_path,
            "/drives/c/ARC/My Collection.arc");
  // The flag is false here because the path contains an alias; for OLD.ARC, whose path has none,
  // it is true.
  EXPECT_FALSE(line.arguments[2].file->plain_all_the_way);
  ASSERT_TRUE(line.arguments[3].file);
  // For a file yet to be made, the host path is that of the existing directory and the name
  // travels separately. It is put in capitals: new.pak becomes NEW.PAK.
  EXPECT_EQ(line.arguments[3].file->host_path, "/drives/c/ARC");
  EXPECT_EQ(line.arguments[3].new_name, "NEW.PAK");
  EXPECT_TRUE(dos.lines.empty()) << "nothing runs before the drives are let go";
}

TEST(CarryOutLineTest, ProgramsStartInTheCurrentDirectoryOfTheCurrentDrive) {
  Drives drives;
  drives.host.WriteFile("/drives/c/ARC/SUB/OLD.ARC");
  drives.host.WriteFile("/drives/c/TOOLS/DOSPAK.COM");
  // The change goes through the same view that CarryOutLine receives, as the current directory is
  // kept there. The files are written first because C:\ARC\SUB has to exist to be entered.
  ASSERT_EQ(drives.files.ChangeDirectory("C:\\ARC\\SUB"), 0);
  FakeProgramExec programs;
  programs.executables = {"/bin/tool"};
  FakeDosMachine dos;
  dos.dos_programs = {"/drives/c/TOOLS/DOSPAK.COM"};

  const LineResult host =
      CarryOutLine("/bin/tool", drives.files, programs, dos);
  ASSERT_TRUE(host.launch);
  EXPECT_EQ(host.launch->working_directory, "/drives/c/ARC/SUB");

  const LineResult on_dos =
      CarryOutLine("C:\\TOOLS\\DOSPAK.COM", drives.files, programs, dos);
  ASSERT_TRUE(on_dos.launch && on_dos.launch->dos_line);
  // The same directory in its other form: a host program gets one host path, while a DOS program
  // gets the names below the root of its drive.
  EXPECT_EQ(on_dos.launch->dos_line->drives[0].current_directory,
            (Words{"ARC", "SUB"}));
}

// Drives always maps C:, so this test builds its view by hand with D: alone. The missing current
// drive affects only the starting directory; the argument on D: is still translated.
TEST(CarryOutLineTest, WithoutTheCurrentDriveProgramsStartInTheHostRoot) {
  HostWithDriveRoots roots({"/drives/d"});
  platform::DosViewFileSystem files(
      roots.host,
      platform::DriveMap::FromEnvironment({"KELVARO_DRIVE_D=/drives/d"}));
  roots.host.WriteFile("/drives/d/OLD.ARC");
  FakeProgramExec programs;
  programs.executables = {"/bin/tool"};
  FakeDosMachine dos;
  const LineResult result =
      CarryOutLine("/bin/tool D:\\OLD.ARC", files, programs, dos);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->working_directory, "/");
  EXPECT_EQ(result.launch->argv, (Words{"/bin/tool", "/drives/d/OLD.ARC"}));
}

// An exit passes its errorlevel through unchanged, so 255 stays 255. A refusal or failure gives
// status 1 with the machine's message, and a break gives 128 plus the signal number, which for
// SIGINT is 130.
TEST(RunDosProgramTest, TheOutcomeGivesExitStatusMessageNotesOrTheBreak) {
  struct Case {
    Ending ending;
    int errorlevel;
    int signal_number;
    int exit_status;
    bool with_message;
  };
  for (const Case& outcome :
       {Case{Ending::kExited, 0, 0, 0, false},
        Case{Ending::kExited, 3, 0, 3, false},
        Case{Ending::kExited, 255, 0, 255, false},
        Case{Ending::kRefused, 0, 0, 1, true},
        Case{Ending::kFailed, 0, 0, 1, true},
        Case{Ending::kBroken, 0, SIGINT, 128 + SIGINT, false}}) {
    SCOPED_TRACE(static_cast<int>(outcome.ending));
    FakeDosMachine dos;
    dos.outcome.ending = outcome.ending;
    dos.outcome.errorlevel = outcome.errorlevel;
    dos.outcome.signal_number = outcome.signal_number;
    dos.outcome.message = outcome.with_message ? "why" : "";
    dos.outcome.notes = {"first note", "second note"};

    // An empty command line is enough, because the double returns the prepared outcome whatever
    // line it gets.
    const LineResult result = RunDosProgram(dos, {});

    EXPECT_EQ(dos.lines.size(), 1u);
    EXPECT_EQ(result.exit_status, outcome.exit_status);
    EXPECT_EQ(result.message, outcome.with_message ? "why" : "");
    // The notes are passed on for every ending in the table, not only for failures.
    EXPECT_EQ(result.notes, (Words{"first note", "second note"}));
    // Zero stands for no break, which is why the rows other than kBroken leave signal_number at 0.
    EXPECT_EQ(result.break_signal, outcome.signal_number);
    EXPECT_FALSE(result.launch);
  }
}

// The first value says whether entering the directory was the step that failed. That case adds the
// system's reason in brackets; a program that cannot be started gets the plain bad command
// message.
TEST(LaunchFailedTest, SaysWhichStepFailedAndWhy) {
  EXPECT_EQ(LaunchFailed({true, EACCES}).message,
            std::string(kInvalidDirectory) + " (Permission denied)");
  EXPECT_EQ(LaunchFailed({false, ENOEXEC}).message, kBadCommand);
  EXPECT_EQ(LaunchFailed({false, ENOEXEC}).exit_status, 1);
}

// A program starts in the current directory of C:, entered from the
// drive's root name by name; where that cannot be entered it starts in the
// host's root, and the interpreter says so first, with the reason.
TEST(StartHostProgramTest, ADirectoryThatCannotBeEnteredGivesTheHostRoot) {
  // started_in lists the directories of all attempts in order, said holds the notices given to the
  // user, and message is only the beginning of the final message.
  struct Case {
    std::string what;
    std::set<std::string> unenterable;
    Words started_in;
    Words said;
    std::string message;
  };
  // In the second case the first start fails on its directory, a notice is given, and the retry in
  // / gets as far as the program, which the double rejects. In the third, / fails as well, so the
  // final message is about the directory, but the notice is still given once.
  const std::vector<Case> cases = {
      {"enterable", {}, {"/drives/c/ARC/SUB"}, {}, "Bad command or file name"},
      {"not enterable",
       {"/drives/c/ARC/SUB"},
       {"/drives/c/ARC/SUB", "/"},
       {"C:\\ARC\\SUB cannot be entered (Permission denied); the program "
        "starts in /"},
       "Bad command or file name"},
      {"not even the root",
       {"/drives/c/ARC/SUB", "/"},
       {"/drives/c/ARC/SUB", "/"},
       {"C:\\ARC\\SUB cannot be entered (Permission denied); the program "
        "starts in /"},
       "Invalid directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drives drives;
    drives.host.WriteFile("/drives/c/ARC/SUB/OLD.ARC");
    ASSERT_EQ(drives.files.ChangeDirectory("C:\\ARC\\SUB"), 0);
    FakeProgramExec programs;
    programs.executables = {"/bin/tool"};
    programs.unenterable = c.unenterable;
    FakeDosMachine dos;
    const LineResult line =
        CarryOutLine("/bin/tool", drives.files, programs, dos);
    ASSERT_TRUE(line.launch);
    // The root and the names below it are kept apart so that each name can be entered in turn from
    // the root.
    EXPECT_EQ(line.launch->start_directory.root, "/drives/c");
    EXPECT_EQ(line.launch->start_directory.names, (Words{"ARC", "SUB"}));
    Words said;
    const LineResult result = StartHostProgram(
        *line.launch, programs,
        [&said](const std::string& text) { said.push_back(text); });
    EXPECT_EQ(programs.started_in, c.started_in);
    // The program finds the drive roots the interpreter used.
    EXPECT_EQ(programs.replacing_entries, (Words{"KELVARO_DRIVE_C=/drives/c"}));
    EXPECT_EQ(said, c.said);
    // The double fails every start, so even the enterable case ends with status 1; what differs is
    // which failure is reported.
    EXPECT_EQ(result.exit_status, 1);
    // Only the beginning is compared, since a directory failure has its reason added after the
    // fixed text.
    EXPECT_TRUE(result.message.starts_with(c.message)) << result.message;
  }
}

TEST(SplitSearchPathTest, KeepsAbsoluteDirectoriesInOrder) {
  EXPECT_EQ(platform::SplitSearchPath("/usr/bin:/bin"),
            (Words{"/usr/bin", "/bin"}));
  // In a shell's search path an empty entry or a dot means the current directory; here these and
  // the relative bin are dropped. A trailing slash is kept, so /b/ stays as written.
  EXPECT_EQ(platform::SplitSearchPath(":/a::bin:.:/b/:"), (Words{"/a", "/b/"}));
  EXPECT_EQ(platform::SplitSearchPath(""), Words{});
  // A directory named twice is searched where it is first named.
  EXPECT_EQ(platform::SplitSearchPath("/a:/b:/a:/c:/b"),
            (Words{"/a", "/b", "/c"}));
}

}  // namespace
}  // namespace kelvaro::command
