/*
 * Checks how a command word is turned into a program: first the list of file names to try, then
 * the search for them on a DOS drive, along the host's search directories, or in the directory of
 * a host path. The doubles' sets decide whether a file is a host program, a DOS program or
 * neither. On a drive the file must also exist in the in-memory host, because the word is resolved
 * through the DOS view; elsewhere being listed in a set is enough.
 */
#include "command/program_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/command_doubles.h"

namespace kelvaro::command {
namespace {

TEST(ProgramNameCandidatesTest, TriesTheDosExtensionsThenTheHostName) {
  const std::vector<std::pair<std::string, Words>> cases = {
      {"PAK", {"PAK.COM", "PAK.EXE", "PAK.BAT", "PAK"}},
      {"pak", {"pak.COM", "pak.EXE", "pak.BAT", "pak"}},
      {"PAK.EXE", {"PAK.EXE", "PAK"}},
      {"pak.com", {"pak.com", "pak"}},
      {"Go.Bat", {"Go.Bat", "Go"}},
      {"TOOL.SH", {"TOOL.SH"}},
      {"PAK.", {"PAK."}},
      {"A.B.EXE", {"A.B.EXE", "A.B"}},
      {".pak", {".pak.COM", ".pak.EXE", ".pak.BAT", ".pak"}},
  };
  for (const auto& [name, candidates] : cases) {
    EXPECT_EQ(ProgramNameCandidates(name), candidates) << name;
  }
}

// What C:\TOOLS holds, and what a word finds there.
struct DriveCase {
  Words executables;   // host programs below C:\TOOLS
  Words dos_programs;  // DOS programs below C:\TOOLS
  Words others;        // files that are neither
  std::string word;
  std::string found;  // below /drives/c/TOOLS; empty for nothing
  // Compared only when something is found; the test returns earlier for a case that expects
  // nothing.
  bool is_dos = false;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// DriveCase. A failure then shows the word looked up instead of the bytes of the struct.
void PrintTo(const DriveCase& lookup, std::ostream* out) {
  *out << lookup.word;
}

class LookupOnDriveTest : public ::testing::TestWithParam<DriveCase> {};

// Programs are both written to the drive and entered in the matching set, while the other files
// are only written. Those exist for the DOS view but count as neither kind of program, which is
// what lets a case check that the search passes them by.
TEST_P(LookupOnDriveTest, FindsTheProgramTheDosWay) {
  const DriveCase& lookup = GetParam();
  Drives drives;
  FakeProgramExec programs;
  FakeDosMachine dos;
  const std::string tools = "/drives/c/TOOLS/";
  for (const std::string& name : lookup.executables) {
    drives.host.WriteFile(tools + name);
    programs.executables.insert(tools + name);
  }
  for (const std::string& name : lookup.dos_programs) {
    drives.host.WriteFile(tools + name);
    dos.dos_programs.insert(tools + name);
  }
  for (const std::string& name : lookup.others) {
    drives.host.WriteFile(tools + name);
  }

  const std::optional<LocatedProgram> located =
      LocateProgram(lookup.word, drives.files, programs, dos);

  if (lookup.found.empty()) {
    // The streamed text is evaluated only if the expectation fails, that is when located holds a
    // value, so an empty result is not dereferenced here.
    EXPECT_FALSE(located) << located->file.host_path;
    return;
  }
  ASSERT_TRUE(located);
  EXPECT_EQ(located->file.host_path, tools + lookup.found);
  EXPECT_EQ(located->is_dos_program, lookup.is_dos);
}

// With X, X.COM, X.EXE and X.BAT all present, .COM wins and the host program comes last. An
// extension that was typed is not exchanged for another: X.COM does not find X.EXE. C:X finds
// nothing because the current directory is the root and X lies in TOOLS, whereas TOOLS\X is found
// from that same root. Letter case does not matter on a drive, so c:\tools\x finds X.BAT.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupOnDriveTest,
    ::testing::Values(
        DriveCase{{"X"},
                  {"X.COM", "X.EXE", "X.BAT"},
                  {},
                  "C:\\TOOLS\\X",
                  "X.COM",
                  true},
        DriveCase{{"X"}, {"X.EXE", "X.BAT"}, {}, "C:\\TOOLS\\X", "X.EXE", true},
        DriveCase{{"x"}, {"X.BAT"}, {}, "c:\\tools\\x", "X.BAT", true},
        DriveCase{{"x"}, {}, {}, "C:\\TOOLS\\X", "x", false},
        // The prompt's own example: PAK.EXE finds the host program pak.
        DriveCase{{"pak"}, {}, {}, "C:\\TOOLS\\PAK.EXE", "pak", false},
        DriveCase{
            {"pak"}, {"PAK.EXE"}, {}, "C:\\TOOLS\\PAK.EXE", "PAK.EXE", true},
        DriveCase{{}, {"X.EXE"}, {}, "C:\\TOOLS\\X.COM", "", false},
        // A file named like a program that is none is passed over.
        DriveCase{{"x"}, {}, {"X.COM", "X.EXE"}, "C:\\TOOLS\\X", "x", false},
        DriveCase{{}, {}, {"README.TXT"}, "C:\\TOOLS\\README.TXT", "", false},
        DriveCase{{"X"}, {}, {}, "C:\\TOOLS\\X\\..", "", false},
        DriveCase{{"X"}, {}, {}, "C:X", "", false},
        DriveCase{{}, {"X.COM"}, {}, "TOOLS\\X", "X.COM", true}),
    [](const ::testing::TestParamInfo<DriveCase>& param_info) {
      // Test names may hold only letters, digits and underscores, which rules out the words with
      // their backslashes. The number depends on the position, so inserting a case renames those
      // after it.
      return "Case" + std::to_string(param_info.index);
    });

// Lower case on the host does not spoil plainness: dospak.com is reported as DOSPAK.COM and still
// counts as plain. An alias anywhere in the path does, even when the file's own name is plain.
TEST(LocateProgramTest, DosPathTellsWhetherItIsPlainAllTheWay) {
  Drives drives;
  drives.host.WriteFile("/drives/c/TOOLS/dospak.com");
  drives.host.WriteFile("/drives/c/Long Tools/DOSPAK.COM");
  FakeProgramExec programs;
  FakeDosMachine dos;
  dos.dos_programs = {"/drives/c/TOOLS/dospak.com",
                      "/drives/c/Long Tools/DOSPAK.COM"};

  std::optional<LocatedProgram> located =
      LocateProgram("C:\\TOOLS\\DOSPAK", drives.files, programs, dos);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->file.dos_path, "C:\\TOOLS\\DOSPAK.COM");
  EXPECT_TRUE(located->file.plain_all_the_way);

  // TOOLS fits the 8.3 form and Long Tools does not, so the root shows exactly one alias, as
  // AliasIn requires.
  const std::string alias = drives.AliasIn("C:\\");
  ASSERT_NE(alias, "");
  located = LocateProgram("C:\\" + alias + "\\DOSPAK.COM", drives.files,
                          programs, dos);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->file.host_path, "/drives/c/Long Tools/DOSPAK.COM");
  EXPECT_FALSE(located->file.plain_all_the_way);
}

class LookupAlongPathTest : public ::testing::Test {
 protected:
  // The two search directories differ in a trailing slash, yet results from both must have a
  // single slash before the name. The programs in /usr/local/bin and /opt/dos lie outside the
  // search and can be reached only by their full path. No files are written, as the sets alone
  // answer for host directories.
  LookupAlongPathTest() {
    programs.directories = {"/opt/tools", "/usr/bin/"};
    programs.executables = {"/usr/bin/pak", "/opt/tools/Tool", "/usr/bin/tool",
                            "/usr/local/bin/other", "/opt/dos/pak"};
    dos.dos_programs = {"/opt/tools/DOSPAK.COM", "/usr/bin/DOSPAK.EXE",
                        "/usr/bin/TOOL.EXE", "/opt/dos/DOSPAK.COM"};
  }

  // Reduces a result to its host path and checks on the way that a program found outside the
  // drives has no DOS path.
  std::optional<std::string> Locate(std::string_view word) {
    const std::optional<LocatedProgram> located =
        LocateProgram(word, drives.files, programs, dos);
    if (!located) return std::nullopt;
    EXPECT_EQ(located->file.dos_path, "") << word;
    return located->file.host_path;
  }

  // GoogleTest builds a new fixture for each test, so a change to these sets in one test does not
  // reach another.
  Drives drives;
  FakeProgramExec programs;
  FakeDosMachine dos;
};

// In each directory all candidate names are tried before the next directory is looked at. PAK
// finds nothing in /opt/tools and then the lower-case pak in /usr/bin.
TEST_F(LookupAlongPathTest, BareNameIsSearchedDirectoryByDirectory) {
  EXPECT_EQ(Locate("PAK"), "/usr/bin/pak");
  EXPECT_EQ(Locate("pak"), "/usr/bin/pak");
  EXPECT_EQ(Locate("PAK.EXE"), "/usr/bin/pak");
  EXPECT_EQ(Locate("pak.com"), "/usr/bin/pak");
  // The first directory that has any candidate wins, even a host program
  // over a DOS program further on.
  EXPECT_EQ(Locate("DOSPAK"), "/opt/tools/DOSPAK.COM");
  // Typed in lower case, the word still finds the name in capitals.
  EXPECT_EQ(Locate("dospak"), "/opt/tools/DOSPAK.COM");
  // The .EXE was asked for, so the DOSPAK.COM in the earlier directory does not count and the
  // search goes on.
  EXPECT_EQ(Locate("DOSPAK.EXE"), "/usr/bin/DOSPAK.EXE");
  EXPECT_EQ(Locate("Tool"), "/opt/tools/Tool");
  // The mixed-case Tool in /opt/tools matches only when typed that way. For TOOL the search
  // therefore moves on to /usr/bin, where TOOL.EXE comes before the host program tool.
  EXPECT_EQ(Locate("TOOL"), "/usr/bin/TOOL.EXE");
  EXPECT_EQ(Locate("other"), std::nullopt);  // not along the search path
  EXPECT_EQ(Locate("PAK.TXT"), std::nullopt);
  // A bare name is not looked for on the drives: the DOS view was not asked to resolve any path.
  EXPECT_TRUE(drives.Resolved().empty());
}

// The extension rules hold here too, but only in the directory that was given: DOSPAK becomes
// DOSPAK.COM and PAK.EXE falls back to pak. A path ending in a slash has no name to look for and
// finds nothing.
TEST_F(LookupAlongPathTest, HostPathIsTriedInItsOwnDirectory) {
  EXPECT_EQ(Locate("/usr/local/bin/other"), "/usr/local/bin/other");
  EXPECT_EQ(Locate("/opt/dos/DOSPAK"), "/opt/dos/DOSPAK.COM");
  EXPECT_EQ(Locate("/opt/dos/PAK.EXE"), "/opt/dos/pak");
  EXPECT_EQ(Locate("/usr/local/bin/missing"), std::nullopt);
  EXPECT_EQ(Locate("/usr/local/bin/"), std::nullopt);
  EXPECT_TRUE(drives.Resolved().empty());
}

TEST_F(LookupAlongPathTest, RelativeHostPathIsNoProgram) {
  // Entering the exact relative path as executable shows that the word is refused for its form and
  // not because the program is missing. A relative path with backslashes is different: it is a DOS
  // path and is looked up on the drive.
  programs.executables.insert("bin/pak");
  EXPECT_EQ(Locate("bin/pak"), std::nullopt);
  EXPECT_EQ(Locate("./pak"), std::nullopt);
}

}  // namespace
}  // namespace kelvaro::command
