/*
 * Checks the text that drives one DOSBox session: the configuration and batch file made from a
 * MachinePlan, the path and argument rules that can refuse a plan, and the small file through
 * which the program's errorlevel comes back. ConversionPlan is the accepted starting point that
 * the script tests use as it is or change in one place, and Lines cuts the produced text up for
 * comparison. RecordFor acts out the batch lines that write the errorlevel, so that the writing
 * side and ReadErrorlevelRecord are held against each other without starting DOSBox.
 */
#include "platform/dos_machine/machine_script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro::platform::dos_machine {
namespace {

// Cuts the text at each CR LF and leaves the line ends out: "A\r\nB\r\n" moves start from 0 to 3
// to 6 and gives {"A", "B"}. Empty text gives no lines and no failure. A last line without CR LF
// fails the test and is left out of the result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "the text does not end in CR LF";
    // EXPECT_NE does not leave the function. Without this break, npos + 2 would wrap round to 1
    // and the search would go on without end.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Later tests change this plan by position: mounts[1] is C:, mounts[2] is X:,
// current_directories[0] is the one with ARC and OLD. Reordering the entries changes what those
// tests check. The kind of program stays at its default, for which the batch runs the preset
// first.
MachinePlan ConversionPlan() {
  MachinePlan plan;
  plan.mounts = {{'Y', "/tmp/kelvaro-dosbox-a1B2c3/drives/Y"},
                 {'C', "/tmp/kelvaro-dosbox-a1B2c3/drives/C"},
                 {'X', "/tmp/kelvaro-dosbox-a1B2c3/drives/X"}};
  plan.session_drive = 'Y';
  // X: is at its root, and the expected batch has no CD line for it; only C: gets one.
  plan.current_directories = {{'C', {"ARC", "OLD"}}, {'X', {}}};
  plan.current_drive = 'C';
  plan.program = "C:\\TOOLS\\DOSPAK.COM";
  plan.arguments = {"C", "X:\\F1.ARC"};
  return plan;
}

// MOUNT lines come in the order of the plan, each host directory with a slash added, and all
// before the CALL, since RUN.BAT itself lies on the mounted Y:. CALL brings control back, so that
// EXIT can close DOSBox.
TEST(MachineScriptTest, ConfigMountsEveryDriveThenCallsTheBatch) {
  const MachineScripts scripts = MakeScripts(ConversionPlan());
  ASSERT_EQ(scripts.refusal, "");
  const std::vector<std::string> lines = Lines(scripts.config);
  const auto autoexec = std::find(lines.begin(), lines.end(), "[autoexec]");
  ASSERT_NE(autoexec, lines.end());
  // Compared as a whole, so an extra or reordered command after the section heading fails too.
  // What stands before the heading is left open, except for the sound setting below.
  EXPECT_EQ(std::vector<std::string>(autoexec + 1, lines.end()),
            (std::vector<std::string>{
                "@ECHO OFF",
                "MOUNT Y /tmp/kelvaro-dosbox-a1B2c3/drives/Y/",
                "MOUNT C /tmp/kelvaro-dosbox-a1B2c3/drives/C/",
                "MOUNT X /tmp/kelvaro-dosbox-a1B2c3/drives/X/",
                "CALL Y:\\RUN.BAT",
                "EXIT",
            }));
  // Sound off: without it DOSBox may wait for an audio device.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "nosound=true"), lines.end());
}

// The order carries the meaning: directories and drive first, then the check that the program
// exists, the preset right before the program, and the record right after it, because another
// program run in between would leave its own errorlevel.
TEST(MachineScriptTest, BatchSetsTheScenePresetsTheErrorlevelAndRecordsIt) {
  const std::vector<std::string> lines =
      Lines(MakeScripts(ConversionPlan()).batch);
  const std::vector<std::string> record =
      ErrorlevelRecordLines("Y:\\ERRLEVEL.TXT");
  std::vector<std::string> expected = {
      "@ECHO OFF",
      "CD C:\\ARC\\OLD",
      "C:",
      "IF NOT EXIST C:\\TOOLS\\DOSPAK.COM GOTO MISSING",
      "Y:\\PRESET.COM",
      "C:\\TOOLS\\DOSPAK.COM C X:\\F1.ARC <NUL >Y:\\OUTPUT.TXT",
  };
  expected.insert(expected.end(), record.begin(), record.end());
  // GOTO END jumps over the MISSING part. Without it a finished run would fall through and
  // overwrite its record with M, which reads back as a program that was not there.
  for (const char* line :
       {"GOTO END", ":MISSING", "ECHO M>Y:\\ERRLEVEL.TXT", ":END"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(lines, expected);
}

// A batch file started without CALL would not return, and the lines that record the errorlevel
// would not run. Whole lines are counted, so the second check also pins the redirections.
TEST(MachineScriptTest, BatchProgramIsCalledWithoutThePreset) {
  MachinePlan plan = ConversionPlan();
  plan.program = "C:\\TOOLS\\PAK.BAT";
  plan.program_kind = ProgramKind::kBatch;
  const std::vector<std::string> lines = Lines(MakeScripts(plan).batch);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Y:\\PRESET.COM"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "CALL C:\\TOOLS\\PAK.BAT C X:\\F1.ARC <NUL "
                       ">Y:\\OUTPUT.TXT"),
            1);
}

// Each case spoils one thing in a plan that is otherwise accepted, so a refusal can only come from
// that change. A refused plan leaves both texts empty, so no half-made script can be run.
TEST(MachineScriptTest, PlansThatCannotBeWrittenSafelyAreRefused) {
  struct Case {
    const char* what;
    void (*change)(MachinePlan&);
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  // The last case is one over the limit: 126 letters and the blank before them make 127.
  const std::vector<Case> cases = {
      {"pipe in an argument", [](MachinePlan& p) { p.arguments[0] = "A|B"; }},
      {"redirection in an argument",
       [](MachinePlan& p) { p.arguments[0] = "A>NUL"; }},
      {"variable in an argument",
       [](MachinePlan& p) { p.arguments[0] = "%PATH%"; }},
      {"line end in an argument",
       [](MachinePlan& p) { p.arguments[0] = "C\r\nDEL *.*"; }},
      {"blank mount path",
       [](MachinePlan& p) { p.mounts[1].host_directory = "/tmp/My Drive"; }},
      {"relative mount path",
       [](MachinePlan& p) { p.mounts[1].host_directory = "drives/C"; }},
      {"drive Z", [](MachinePlan& p) { p.mounts[1].letter = 'Z'; }},
      {"a letter twice", [](MachinePlan& p) { p.mounts[2].letter = 'C'; }},
      {"session drive not mounted",
       [](MachinePlan& p) { p.session_drive = 'W'; }},
      {"current drive not mounted",
       [](MachinePlan& p) { p.current_drive = 'D'; }},
      {"long directory name",
       [](MachinePlan& p) {
         p.current_directories[0].components[0] = "My Dir";
       }},
      {"lower-case directory name",
       [](MachinePlan& p) { p.current_directories[0].components[0] = "arc"; }},
      {"program name with a blank",
       [](MachinePlan& p) { p.program = "C:\\DOS TOOLS\\PAK.EXE"; }},
      {"program with a redirection",
       [](MachinePlan& p) { p.program = "C:\\PAK.EXE>C:\\X"; }},
      {"program that is a root", [](MachinePlan& p) { p.program = "C:\\"; }},
      {"command tail over 126",
       [](MachinePlan& p) { p.arguments = {std::string(126, 'A')}; }},
  };
  for (const Case& refused : cases) {
    MachinePlan plan = ConversionPlan();
    refused.change(plan);
    const MachineScripts scripts = MakeScripts(plan);
    EXPECT_NE(scripts.refusal, "") << refused.what;
    EXPECT_EQ(scripts.config, "") << refused.what;
    EXPECT_EQ(scripts.batch, "") << refused.what;
  }
}

// The largest tail accepted: one blank and 125 letters. DOS holds the tail in 128 bytes, of which
// a length byte and the closing carriage return take two.
TEST(MachineScriptTest, CommandTailOfExactly126IsTaken) {
  MachinePlan plan = ConversionPlan();
  plan.arguments = {std::string(125, 'A')};  // the blank before it counts
  EXPECT_EQ(MakeScripts(plan).refusal, "");
}

TEST(MachineScriptTest, ArgumentsDosWouldActOnAreRefused) {
  for (const std::string& fine : std::vector<std::string>{
           "C", "/X", "-y", "C:\\ARC\\OLD.ARC", "caf\xE9", "A=B", "(1)"}) {
    EXPECT_EQ(ArgumentRefusal(fine), "") << fine;
  }
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
  // end after "A". Bytes above 0x7F pass, as the \xE9 above shows, but 0x7F itself does not.
  for (const std::string& refused : std::vector<std::string>{
           "", "A|B", "A<B", "A>B", "A&B", "100%", "A^B", "\"Q\"", "A B",
           "A\tB", "A\rB", "A\nB", std::string("A\0B", 3), "\x7F"}) {
    EXPECT_NE(ArgumentRefusal(refused), "") << refused;
  }
}

TEST(MachineScriptTest, MountablePathsAndQuietDosPaths) {
  EXPECT_TRUE(IsMountablePath("/tmp/kelvaro-dosbox-AbC123/drives/C"));
  for (const char* path : {"", "drives/C", "/tmp/My Dir", "/tmp/a%b",
                           "/tmp/a\"b", "/tmp/a\nb", "/tmp/caf\xC3\xA9"}) {
    EXPECT_FALSE(IsMountablePath(path)) << path;
  }
  for (const char* path : {"C:\\", "C:\\TOOLS\\DOSPAK.COM", "Y:\\F1.ARC"}) {
    EXPECT_TRUE(IsQuietDosPath(path)) << path;
  }
  // Lower case, forward slashes, a doubled or trailing backslash and a path without a root are
  // refused, not put right. A bare root passes here, though MakeScripts refuses it as a program.
  for (const char* path :
       {"C:", "C:X.COM", "Z:\\X.COM", "C:\\tools\\X.COM", "C:\\A\\\\B",
        "C:\\A\\", "C:/A", "C:\\MYCOLL~1.ARC", "CC:\\X"}) {
    EXPECT_FALSE(IsQuietDosPath(path)) << path;
  }
}

// A record is L and exactly three decimal digits up to 255, with or without CR LF and an
// end-of-file byte 0x1A. Anything else, two records included, is kNone with errorlevel 0, so a
// reader must look at the kind before the number.
TEST(MachineScriptTest, ErrorlevelRecords) {
  using Kind = ErrorlevelRecord::Kind;
  const std::vector<std::tuple<std::string, Kind, int>> cases = {
      {"L000\r\n", Kind::kErrorlevel, 0},
      {"L003\r\n", Kind::kErrorlevel, 3},
      {"L255\r\n", Kind::kErrorlevel, 255},
      {"L042", Kind::kErrorlevel, 42},
      {"L007\r\n\x1A", Kind::kErrorlevel, 7},
      {"M\r\n", Kind::kProgramMissing, 0},
      {"", Kind::kNone, 0},
      {"L256\r\n", Kind::kNone, 0},
      {"L12\r\n", Kind::kNone, 0},
      {"L0001\r\n", Kind::kNone, 0},
      {"LA12\r\n", Kind::kNone, 0},
      {"X003\r\n", Kind::kNone, 0},
      {"L003\r\nL004\r\n", Kind::kNone, 0},
  };
  for (const auto& [contents, kind, errorlevel] : cases) {
    const ErrorlevelRecord record = ReadErrorlevelRecord(contents);
    EXPECT_EQ(record.kind, kind) << contents;
    EXPECT_EQ(record.errorlevel, errorlevel) << contents;
  }
}

// Carries out the record lines the way DOSBox does: variables are expanded
// when a line is read, "IF ERRORLEVEL n" holds when the errorlevel is at
// least n modulo 256. The real DOSBox runs them in the DOS machine's own
// tests; this runs wherever the unit tests do.
std::string RecordFor(int errorlevel) {
  std::map<std::string, std::string> variables;
  std::string written;
  for (const std::string& raw : ErrorlevelRecordLines("S:\\R.TXT")) {
    std::string line;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const std::size_t close = raw.find('%', i + 1);
      if (raw[i] == '%' && close != std::string::npos) {
        // A name not set yet expands to nothing, since the map makes an empty string for it. A
        // percent sign with no partner is copied as it stands.
        line += variables[raw.substr(i + 1, close - i - 1)];
        i = close;
      } else {
        line += raw[i];
      }
    }
    // Each pass takes one condition off the front, so chained IFs work. A condition that does not
    // hold drops the rest of the line; a SET or ECHO ends it.
    for (;;) {
      if (line.starts_with("IF NOT ")) {
        const std::size_t equals = line.find("==");
        const std::size_t blank = line.find(' ', equals);
        const bool same = line.substr(7, equals - 7) ==
                          line.substr(equals + 2, blank - equals - 2);
        if (same) break;
        line = line.substr(blank + 1);
      } else if (line.starts_with("IF ERRORLEVEL ")) {
        const std::size_t blank = line.find(' ', 14);
        // Modulo 256 makes a test for 256 the same as one for 0, which holds for any errorlevel,
        // so record lines that counted past 255 would show up here.
        const int at_least = std::stoi(line.substr(14, blank - 14)) % 256;
        if (errorlevel < at_least) break;
        line = line.substr(blank + 1);
      } else if (line.starts_with("SET ")) {
        const std::size_t equals = line.find('=');
        variables[line.substr(4, equals - 4)] = line.substr(equals + 1);
        break;
      } else {
        EXPECT_TRUE(line.starts_with("ECHO ")) << line;
        EXPECT_TRUE(line.ends_with(">S:\\R.TXT")) << line;
        // Takes what stands between "ECHO " and the redirection: "ECHO L003>S:\R.TXT" gives
        // "L003".
        written = line.substr(5, line.find('>') - 5);
        break;
      }
    }
  }
  return written;
}

// Goes through the whole range of one byte, writer and reader together. The added CR LF is the
// line end that ECHO would write.
TEST(MachineScriptTest, RecordLinesGiveEveryErrorlevelBack) {
  for (int errorlevel = 0; errorlevel <= 255; ++errorlevel) {
    const ErrorlevelRecord record =
        ReadErrorlevelRecord(RecordFor(errorlevel) + "\r\n");
    EXPECT_EQ(record.kind, ErrorlevelRecord::Kind::kErrorlevel) << errorlevel;
    EXPECT_EQ(record.errorlevel, errorlevel);
  }
}

// The shell takes a redirection off the line before it runs the command, so one behind an IF that
// does not hold would still empty the file.
TEST(MachineScriptTest, RecordLinesRedirectOnlyOnceAndOutsideAnyIf) {
  int redirections = 0;
  for (const std::string& line : ErrorlevelRecordLines("S:\\R.TXT")) {
    if (line.find('>') == std::string::npos) continue;
    ++redirections;
    EXPECT_FALSE(line.starts_with("IF")) << line;
  }
  EXPECT_EQ(redirections, 1);
}

// Only a CR directly before an LF is dropped: "\r\r\n" keeps its first CR, and a CR at the very
// end stays.
TEST(MachineScriptTest, DosTextBecomesHostText) {
  EXPECT_EQ(HostTextFromDos("DOSPAK: converted\r\nnext\r\n"),
            "DOSPAK: converted\nnext\n");
  EXPECT_EQ(HostTextFromDos("a\rb\n"), "a\rb\n");
  EXPECT_EQ(HostTextFromDos("\r\r\n"), "\r\n");
  EXPECT_EQ(HostTextFromDos("end\r"), "end\r");
}

// Counts down from Y, passing over letters in use in either case. When letters run out the result
// is shorter than asked: with A to W taken, a request for five gives Y and X. With none taken, 25
// remain.
TEST(MachineScriptTest, SpareLettersComeFromTheEndAndNeverAreZ) {
  EXPECT_EQ(SpareDriveLetters("CDE", 3), (std::vector<char>{'Y', 'X', 'W'}));
  EXPECT_EQ(SpareDriveLetters("yxc", 2), (std::vector<char>{'W', 'V'}));
  EXPECT_EQ(SpareDriveLetters("CDE", 0), std::vector<char>{});
  EXPECT_EQ(SpareDriveLetters("ABCDEFGHIJKLMNOPQRSTUVW", 5),
            (std::vector<char>{'Y', 'X'}));
  EXPECT_EQ(SpareDriveLetters("", 26).size(), 25u);
}

}  // namespace
}  // namespace kelvaro::platform::dos_machine
