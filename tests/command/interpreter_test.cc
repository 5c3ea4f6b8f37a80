#include "command/interpreter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro::command {
namespace {

using Words = std::vector<std::string>;

// Drives whose entries are a table of DOS path -> host path, and whose
// renames answer what the test sets.
class FakeFileSystem : public platform::FileSystem {
 public:
  platform::DriveMap& Drives() override { return drives_; }
  int ChangeDirectory(std::string_view) override { return 0; }
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override {
    resolved.emplace_back(dos_path);
    const auto found = entries.find(std::string(dos_path));
    if (found == entries.end()) return ENOENT;
    *host_path = found->second;
    return 0;
  }
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override {
    renames.emplace_back(dos_path, new_dos_name);
    return rename_result;
  }
  void FlushDrives() override {}

  std::map<std::string, std::string> entries;
  int rename_result = 0;
  std::vector<std::string> resolved;
  std::vector<std::pair<std::string, std::string>> renames;

 private:
  platform::DriveMap drives_;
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
  FakeFileSystem files;
  FakeProgramExec programs;
  const LineResult result =
      CarryOutLine("REN C:\\UTIL\\OLD.ARC OLD.PAK", files, programs);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.message, "");
  EXPECT_FALSE(result.launch);
  ASSERT_EQ(files.renames.size(), 1u);
  EXPECT_EQ(files.renames[0].first, "C:\\UTIL\\OLD.ARC");
  EXPECT_EQ(files.renames[0].second, "OLD.PAK");
}

TEST(RenameTest, RefusalsOfTheFileSystemPrintTheMessage) {
  for (const int error : {ENOENT, EEXIST, EINVAL, EACCES, EIO}) {
    FakeFileSystem files;
    files.rename_result = error;
    const LineResult result =
        CarryOutRename({"ren", "C:\\OLD.ARC", "OLD.PAK"}, files);
    EXPECT_EQ(result.exit_status, 1) << error;
    EXPECT_EQ(result.message, kRenameRefused);
    EXPECT_EQ(files.renames.size(), 1u);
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
    FakeFileSystem files;
    const LineResult result = CarryOutRename(words, files);
    EXPECT_EQ(result.exit_status, 1) << ::testing::PrintToString(words);
    EXPECT_EQ(result.message, kRenameRefused);
    EXPECT_TRUE(files.renames.empty()) << ::testing::PrintToString(words);
  }
}

class LocateProgramTest : public ::testing::Test {
 protected:
  LocateProgramTest() {
    programs.directories = {"/opt/tools", "/usr/bin/"};
    programs.executables = {"/usr/bin/pak", "/opt/tools/Tool", "/usr/bin/tool",
                            "/drives/c/UTIL/PAK.EXE", "/usr/local/bin/other"};
    files.entries = {{"C:\\UTIL\\PAK.EXE", "/drives/c/UTIL/PAK.EXE"},
                     {"C:\\UTIL\\README.TXT", "/drives/c/UTIL/README.TXT"},
                     {"UTIL\\PAK.EXE", "/drives/c/UTIL/PAK.EXE"}};
  }

  std::optional<std::string> Locate(std::string_view word) {
    return LocateProgram(word, files, programs);
  }

  FakeFileSystem files;
  FakeProgramExec programs;
};

TEST_F(LocateProgramTest, DosPathGoesThroughTheDrives) {
  EXPECT_EQ(Locate("C:\\UTIL\\PAK.EXE"), "/drives/c/UTIL/PAK.EXE");
  EXPECT_EQ(Locate("UTIL\\PAK.EXE"), "/drives/c/UTIL/PAK.EXE");
  EXPECT_EQ(Locate("C:\\UTIL\\MISSING.EXE"), std::nullopt);
  EXPECT_EQ(Locate("C:\\UTIL\\README.TXT"), std::nullopt);  // not executable
  EXPECT_EQ(Locate("C:PAK.EXE"), std::nullopt);
  EXPECT_EQ(files.resolved.size(), 5u);
}

TEST_F(LocateProgramTest, HostPathIsTakenAsItStands) {
  EXPECT_EQ(Locate("/usr/local/bin/other"), "/usr/local/bin/other");
  EXPECT_EQ(Locate("/usr/local/bin/missing"), std::nullopt);
  EXPECT_TRUE(files.resolved.empty());
}

TEST_F(LocateProgramTest, BareNameIsSearchedAsGivenThenInLowerCase) {
  EXPECT_EQ(Locate("PAK"), "/usr/bin/pak");
  EXPECT_EQ(Locate("pak"), "/usr/bin/pak");
  // The first directory that has either spelling wins.
  EXPECT_EQ(Locate("Tool"), "/opt/tools/Tool");
  EXPECT_EQ(Locate("TOOL"), "/usr/bin/tool");
  EXPECT_EQ(Locate("other"), std::nullopt);  // not along the search path
  EXPECT_EQ(Locate("PAK.EXE"), std::nullopt);
  EXPECT_TRUE(files.resolved.empty());
}

TEST_F(LocateProgramTest, RelativeHostPathIsNoProgram) {
  programs.executables.insert("bin/pak");
  EXPECT_EQ(Locate("bin/pak"), std::nullopt);
  EXPECT_EQ(Locate("./pak"), std::nullopt);
}

TEST(MapArgumentTest, AbsoluteDosPathsBecomeHostPaths) {
  FakeFileSystem files;
  files.entries = {{"C:\\UTIL\\OLD.ARC", "/drives/c/UTIL/old.arc"},
                   {"c:\\x", "/drives/c/X"}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\UTIL\\OLD.ARC", "/drives/c/UTIL/old.arc"},
      {"c:\\x", "/drives/c/X"},
      {"C:\\UTIL\\NEW.ARC", "C:\\UTIL\\NEW.ARC"},  // names nothing
      {"Q:\\X", "Q:\\X"},                          // no such drive
  };
  for (const auto& [word, mapped] : cases) {
    EXPECT_EQ(MapArgument(word, files), mapped) << word;
  }
  EXPECT_EQ(files.resolved.size(), cases.size());
}

TEST(MapArgumentTest, OtherWordsPassUnchangedWithoutLookingAtTheDrives) {
  FakeFileSystem files;
  for (const char* word : {"C", "C:", "C:X.ARC", "UTIL\\OLD.ARC", "/etc/passwd",
                           "$(touch /tmp/pwned)", ";rm", "1:\\X", "-rf"}) {
    EXPECT_EQ(MapArgument(word, files), word);
  }
  EXPECT_TRUE(files.resolved.empty());
}

TEST(CarryOutLineTest, ArchiverLineLaunchesTheProgramWithHostPaths) {
  FakeFileSystem files;
  files.entries = {{"C:\\UTIL\\OLD.ARC", "/drives/c/UTIL/OLD.ARC"}};
  FakeProgramExec programs;
  programs.directories = {"/build/tools/pak"};
  programs.executables = {"/build/tools/pak/pak"};
  const LineResult result =
      CarryOutLine("PAK C C:\\UTIL\\OLD.ARC", files, programs);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->host_path, "/build/tools/pak/pak");
  EXPECT_EQ(result.launch->argv,
            (Words{"/build/tools/pak/pak", "C", "/drives/c/UTIL/OLD.ARC"}));
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(files.renames.empty());
}

TEST(CarryOutLineTest, HostileWordsReachTheProgramLiterally) {
  FakeFileSystem files;
  FakeProgramExec programs;
  programs.executables = {"/bin/echo"};
  const LineResult result =
      CarryOutLine("/bin/echo $(touch /tmp/pwned) ;rm -rf * `id` >out |x &&y",
                   files, programs);
  ASSERT_TRUE(result.launch);
  EXPECT_EQ(result.launch->argv,
            (Words{"/bin/echo", "$(touch", "/tmp/pwned)", ";rm", "-rf", "*",
                   "`id`", ">out", "|x", "&&y"}));
}

TEST(CarryOutLineTest, UnknownCommandIsABadCommand) {
  FakeFileSystem files;
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  for (const char* line : {"NOSUCH C X", "C:\\NOSUCH.EXE", "$(touch x)"}) {
    const LineResult result = CarryOutLine(line, files, programs);
    EXPECT_FALSE(result.launch) << line;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.message, kBadCommand);
  }
}

TEST(CarryOutLineTest, RenameIsBuiltInEvenWhenAProgramHasItsName) {
  FakeFileSystem files;
  FakeProgramExec programs;
  programs.directories = {"/usr/bin"};
  programs.executables = {"/usr/bin/ren", "/usr/bin/rename"};
  const LineResult result =
      CarryOutLine("rename C:\\A.ARC A.PAK", files, programs);
  EXPECT_FALSE(result.launch);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(files.renames.size(), 1u);
}

TEST(CarryOutLineTest, BlankLineDoesNothing) {
  FakeFileSystem files;
  FakeProgramExec programs;
  const LineResult result = CarryOutLine(" \t ", files, programs);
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
