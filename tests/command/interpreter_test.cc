#include "command/interpreter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/dos_view.h"
#include "support/fault_injecting_file_system.h"
#include "support/in_memory_host.h"

namespace kelvaro::command {
namespace {

using Words = std::vector<std::string>;

// The host, with the root of drive C: made before any view of it.
struct HostWithDriveC {
  HostWithDriveC() { host.MakeDirectory("/drives/c"); }
  testing::InMemoryHost host;
};

// Drive C: at /drives/c over the in-memory host, seen through the real DOS
// view, with a record of what the interpreter asked of it.
struct Drives : HostWithDriveC {
  Drives()
      : view(host, platform::DriveMap::FromEnvironment(
                       {"KELVARO_DRIVE_C=/drives/c"})),
        files(view) {}

  Words Resolved() const {
    return files.PathsOf(testing::FileOperation::kResolveExistingPath);
  }
  Words Renamed() const {
    return files.PathsOf(testing::FileOperation::kRenameWithinDirectory);
  }

  platform::DosViewFileSystem view;
  testing::FaultInjectingFileSystem files;
};

class FakeProgramExec : public platform::ProgramExec {
 public:
  const std::vector<std::string>& SearchDirectories() const override {
    return directories;
  }
  bool IsExecutableFile(const std::string& host_path) const override {
    return executables.contains(host_path);
  }
  int Exec(const std::string&, const std::vector<std::string>&) override {
    return ENOEXEC;
  }

  std::vector<std::string> directories;
  std::set<std::string> executables;
};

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

TEST(IsRenameCommandTest, KnowsBothNamesInAnyCase) {
  for (const char* word : {"REN", "ren", "Ren", "RENAME", "rename", "ReNaMe"}) {
    EXPECT_TRUE(IsRenameCommand(word)) << word;
  }
  for (const char* word : {"RE", "RENA", "RENAMES", "REN.EXE", "C:\\REN", ""}) {
    EXPECT_FALSE(IsRenameCommand(word)) << word;
  }
}

TEST(RenameTest, RenamesWithinTheDirectory) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/OLD.ARC");
  FakeProgramExec programs;
  const LineResult result =
      CarryOutLine("REN C:\\UTIL\\OLD.ARC OLD.PAK", drives.files, programs);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.message, "");
  EXPECT_FALSE(result.launch);
  EXPECT_EQ(drives.Renamed(), Words{"C:\\UTIL\\OLD.ARC"});
  EXPECT_EQ(drives.host.Names("/drives/c/UTIL"), Words{"OLD.PAK"});
}

TEST(RenameTest, RefusalsOfTheFileSystemPrintTheMessage) {
  for (const int error : {ENOENT, EEXIST, EINVAL, EACCES, EIO}) {
    Drives drives;
    drives.host.WriteFile("/drives/c/OLD.ARC");
    drives.files.Fail(testing::FileOperation::kRenameWithinDirectory, "",
                      error);
    const LineResult result =
        CarryOutRename({"ren", "C:\\OLD.ARC", "OLD.PAK"}, drives.files);
    EXPECT_EQ(result.exit_status, 1) << error;
    EXPECT_EQ(result.message, kRenameRefused);
    EXPECT_EQ(drives.Renamed().size(), 1u);
    EXPECT_EQ(drives.host.Names("/drives/c"), Words{"OLD.ARC"});
  }
}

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
    Drives drives;
    drives.host.WriteFile("/drives/c/OLD.ARC");
    const LineResult result = CarryOutRename(words, drives.files);
    EXPECT_EQ(result.exit_status, 1) << ::testing::PrintToString(words);
    EXPECT_EQ(result.message, kRenameRefused);
    EXPECT_TRUE(drives.files.calls().empty())
        << ::testing::PrintToString(words);
  }
}

class LocateProgramTest : public ::testing::Test {
 protected:
  LocateProgramTest() {
    programs.directories = {"/opt/tools", "/usr/bin/"};
    programs.executables = {"/usr/bin/pak", "/opt/tools/Tool", "/usr/bin/tool",
                            "/drives/c/UTIL/PAK.EXE", "/usr/local/bin/other"};
    drives.host.WriteFile("/drives/c/UTIL/PAK.EXE");
    drives.host.WriteFile("/drives/c/UTIL/README.TXT");
  }

  std::optional<std::string> Locate(std::string_view word) {
    return LocateProgram(word, drives.files, programs);
  }

  Drives drives;
  FakeProgramExec programs;
};

TEST_F(LocateProgramTest, DosPathGoesThroughTheDrives) {
  EXPECT_EQ(Locate("C:\\UTIL\\PAK.EXE"), "/drives/c/UTIL/PAK.EXE");
  EXPECT_EQ(Locate("UTIL\\PAK.EXE"), "/drives/c/UTIL/PAK.EXE");
  EXPECT_EQ(Locate("C:\\UTIL\\MISSING.EXE"), std::nullopt);
  EXPECT_EQ(Locate("C:\\UTIL\\README.TXT"), std::nullopt);  // not executable
  EXPECT_EQ(Locate("C:PAK.EXE"), std::nullopt);
  EXPECT_EQ(drives.Resolved().size(), 5u);
}

TEST_F(LocateProgramTest, HostPathIsTakenAsItStands) {
  EXPECT_EQ(Locate("/usr/local/bin/other"), "/usr/local/bin/other");
  EXPECT_EQ(Locate("/usr/local/bin/missing"), std::nullopt);
  EXPECT_TRUE(drives.Resolved().empty());
}

TEST_F(LocateProgramTest, BareNameIsSearchedAsGivenThenInLowerCase) {
  EXPECT_EQ(Locate("PAK"), "/usr/bin/pak");
  EXPECT_EQ(Locate("pak"), "/usr/bin/pak");
  // The first directory that has either spelling wins.
  EXPECT_EQ(Locate("Tool"), "/opt/tools/Tool");
  EXPECT_EQ(Locate("TOOL"), "/usr/bin/tool");
  EXPECT_EQ(Locate("other"), std::nullopt);  // not along the search path
  EXPECT_EQ(Locate("PAK.EXE"), std::nullopt);
  EXPECT_TRUE(drives.Resolved().empty());
}

TEST_F(LocateProgramTest, RelativeHostPathIsNoProgram) {
  programs.executables.insert("bin/pak");
  EXPECT_EQ(Locate("bin/pak"), std::nullopt);
  EXPECT_EQ(Locate("./pak"), std::nullopt);
}

TEST(MapArgumentTest, AbsoluteDosPathsBecomeHostPaths) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/old.arc");
  drives.host.WriteFile("/drives/c/X");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\UTIL\\OLD.ARC", "/drives/c/UTIL/old.arc"},
      {"c:\\x", "/drives/c/X"},
      {"C:\\UTIL\\NEW.ARC", "C:\\UTIL\\NEW.ARC"},  // names nothing
      {"Q:\\X", "Q:\\X"},                          // no such drive
  };
  for (const auto& [word, mapped] : cases) {
    EXPECT_EQ(MapArgument(word, drives.files), mapped) << word;
  }
  EXPECT_EQ(drives.Resolved().size(), cases.size());
}

TEST(MapArgumentTest, OtherWordsPassUnchangedWithoutLookingAtTheDrives) {
  Drives drives;
  for (const char* word : {"C", "C:", "C:X.ARC", "UTIL\\OLD.ARC", "/etc/passwd",
                           "$(touch /tmp/pwned)", ";rm", "1:\\X", "-rf"}) {
    EXPECT_EQ(MapArgument(word, drives.files), word);
  }
  EXPECT_TRUE(drives.Resolved().empty());
}

TEST(CarryOutLineTest, ArchiverLineLaunchesTheProgramWithHostPaths) {
  Drives drives;
  drives.host.WriteFile("/drives/c/UTIL/OLD.ARC");
  FakeProgramExec programs;
  programs.directories = {"/build/tools/pak"};
  programs.executables = {"/build/tools/pak/pak"};
  const LineResult result =
      CarryOutLine("PAK C C:\\UTIL\\OLD.ARC", drives.files, programs);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->host_path, "/build/tools/pak/pak");
  EXPECT_EQ(result.launch->argv,
            (Words{"/build/tools/pak/pak", "C", "/drives/c/UTIL/OLD.ARC"}));
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(drives.Renamed().empty());
}

TEST(CarryOutLineTest, HostileWordsReachTheProgramLiterally) {
  Drives drives;
  FakeProgramExec programs;
  programs.executables = {"/bin/echo"};
  const LineResult result =
      CarryOutLine("/bin/echo $(touch /tmp/pwned) ;rm -rf * `id` >out |x &&y",
                   drives.files, programs);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->argv,
            (Words{"/bin/echo", "$(touch", "/tmp/pwned)", ";rm", "-rf", "*",
                   "`id`", ">out", "|x", "&&y"}));
}

TEST(CarryOutLineTest, UnknownCommandIsABadCommand) {
  Drives drives;
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  for (const char* line : {"NOSUCH C X", "C:\\NOSUCH.EXE", "$(touch x)"}) {
    const LineResult result = CarryOutLine(line, drives.files, programs);
    EXPECT_FALSE(result.launch) << line;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.message, kBadCommand);
  }
}

TEST(CarryOutLineTest, RenameIsBuiltInEvenWhenAProgramHasItsName) {
  Drives drives;
  drives.host.WriteFile("/drives/c/A.ARC");
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  programs.executables = {"/usr/bin/ren", "/usr/bin/rename"};
  const LineResult result =
      CarryOutLine("rename C:\\A.ARC A.PAK", drives.files, programs);
  EXPECT_FALSE(result.launch);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(drives.Renamed().size(), 1u);
  EXPECT_EQ(drives.host.Names("/drives/c"), Words{"A.PAK"});
}

TEST(CarryOutLineTest, BlankLineDoesNothing) {
  Drives drives;
  FakeProgramExec programs;
  const LineResult result = CarryOutLine(" \t ", drives.files, programs);
  EXPECT_FALSE(result.launch);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.message, "");
}

TEST(SplitSearchPathTest, KeepsAbsoluteDirectoriesInOrder) {
  EXPECT_EQ(platform::SplitSearchPath("/usr/bin:/bin"),
            (Words{"/usr/bin", "/bin"}));
  EXPECT_EQ(platform::SplitSearchPath(":/a::bin:.:/b/:"), (Words{"/a", "/b/"}));
  EXPECT_EQ(platform::SplitSearchPath(""), Words{});
}

}  // namespace
}  // namespace kelvaro::command
