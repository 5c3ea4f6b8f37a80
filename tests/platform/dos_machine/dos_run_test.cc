// The DOS machine with the real DOSBox: DOS programs built from the
// assembly sources in tests/e2e/dos with nasm, drives in temporary
// directories. Reported as skipped where dosbox or nasm is missing.
#include "platform/dos_machine/dos_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_machine/dosbox_process-linux.h"
#include "platform/dos_machine/machine_script.h"

namespace kelvaro::platform::dos_machine {
namespace {

namespace fs = std::filesystem;
using Ending = DosRunOutcome::Ending;

// The text DOSPAK appends when it converts a file. The tests compare whole contents, so "arcdata"
// must become exactly "arcdataDOSPAK"; a second conversion or a lost byte would show.
constexpr std::string_view kMarker = "DOSPAK";

std::optional<std::string> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = directory + "/" + name;
    // An empty PATH entry is skipped, or the candidate would be "/nasm" in the root directory.
    if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Runs a program to its end with no shell; true when it exited with 0.
bool RunTool(const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      // execv takes pointers to non-const characters but does not write through them. The strings
      // belong to arguments, whose copy in the child lives until the new program replaces it.
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // An exit status of 127 is what the child gives when execv fails. That and a death by signal
  // both count as failure, just like an error the tool reports itself.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the whole file. One that cannot be opened gives the empty string, the same as an empty
// file, so an expectation of non-empty contents also proves that the file is there.
std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void Write(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes have left its buffer
  // before a run looks at the file. Contents from an earlier call are replaced.
  std::ofstream(path, std::ios::binary) << contents;
}

// Tests compare this number before and after a run: the same number means the file was written in
// place, another one that a new file took over its name. lstat looks at the entry itself and not
// at the target of a link; 0 stands for no entry.
ino_t Inode(const fs::path& path) {
  struct stat status = {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order. Sorting by bytes lets a test compare against a literal
  // list, which must be in that order too: "My BAD one.arc" comes before "My Collection.arc".
  std::sort(names.begin(), names.end());
  return names;
}

// Waits, through inotify, until path exists; false once limit has passed
// without it.
bool WaitForFile(const fs::path& path, std::chrono::seconds limit) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(watch, path.parent_path().c_str(),
                      IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The watch is set before this first look, so a file made between the two steps still raises an
  // event.
  bool found = fs::exists(path);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    pollfd ready = {watch, POLLIN, 0};
    ::poll(&ready, 1, 1000);
    char events[4096];
    (void)!::read(watch, events, sizeof events);
    // An event may concern another entry of the same directory, so it is this look that decides.
    found = fs::exists(path);
  }
  ::close(watch);
  return found;
}

// Writes the outcome as lines for the pipe: the mark "O", then ending, errorlevel, signal, number
// of starts and message, then one line for each note. The message line is written even when empty,
// so the notes begin at a fixed place. A line break inside the message would turn its rest into a
// note.
std::string Serialized(const DosRunOutcome& outcome) {
  std::string text = "O\n" + std::to_string(static_cast<int>(outcome.ending)) +
                     "\n" + std::to_string(outcome.errorlevel) + "\n" +
                     std::to_string(outcome.signal_number) + "\n" +
                     std::to_string(outcome.dosbox_starts) + "\n" +
                     outcome.message + "\n";
  for (const std::string& note : outcome.notes) text += note + "\n";
  return text;
}

DosRunOutcome Parsed(const std::string& text) {
  // Skips the process id line that may come first: in "P4711\nO\n..." the mark is at 6 and the
  // fields start at 8. The mark must be present, which Finish checks before it calls this. The
  // fields are then read in the order in which Serialized writes them.
  std::stringstream lines(text.substr(text.find("O\n") + 2));
  std::string line;
  DosRunOutcome outcome;
  std::getline(lines, line);
  outcome.ending = static_cast<Ending>(std::stoi(line));
  std::getline(lines, line);
  outcome.errorlevel = std::stoi(line);
  std::getline(lines, line);
  outcome.signal_number = std::stoi(line);
  std::getline(lines, line);
  outcome.dosbox_starts = std::stoi(line);
  std::getline(lines, outcome.message);
  while (std::getline(lines, line)) outcome.notes.push_back(line);
  return outcome;
}

// A run of the DOS machine in a child process of its own process group, as
// the interpreter is when the user presses Ctrl+C: the child reports
// DOSBox's process id and the outcome through a pipe, and ends the way the
// interpreter would, by the break signal itself.
class ChildRun {
 public:
  // Forks at once. The child works on its own copy of everything run refers to, so what it changes
  // in memory is not seen by the test; files and the pipe are the only ways back. The settings are
  // taken by value, as the child adds its own callback to them.
  ChildRun(const std::function<DosRunOutcome(MachineSettings&)>& run,
           MachineSettings settings, bool as_nobody) {
    int report[2];
    // Close-on-exec keeps the pipe out of programs the child starts. A DOSBox holding the write
    // end would keep Finish waiting for an end of file.
    EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
    pid_ = ::fork();
    // The child leaves this block by a signal or by _exit, never by returning. Otherwise a second
    // process would go on with the test and run its TearDown on the same directories.
    if (pid_ == 0) {
      ::close(report[0]);
      ::setpgid(0, 0);
      // The group ids go first, because once the user id is given up the process may no longer
      // change them. If either call fails the child exits with no report, and Finish sees a
      // missing mark.
      if (as_nobody && (::setresgid(65534, 65534, 65534) != 0 ||
                        ::setresuid(65534, 65534, 65534) != 0)) {
        ::_exit(99);
      }
      const int out = report[1];
      // dprintf writes straight to the descriptor, without a buffer, so the test learns the
      // process id while DOSBox is still running and can break the run off then.
      settings.on_started = [out](int pid) { ::dprintf(out, "P%d\n", pid); };
      const DosRunOutcome outcome = run(settings);
      const std::string text = Serialized(outcome);
      (void)!::write(out, text.data(), text.size());
      // Comes after the report is written, since nothing can be sent once the signal has ended the
      // child. The test thus gets both the outcome and a wait status that names the signal.
      if (outcome.ending == Ending::kBroken) EndBySignal(outcome.signal_number);
      ::_exit(0);
    }
    ::setpgid(pid_, pid_);  // also here, so that it holds before any kill
    ::close(report[1]);
    // The parent has just closed its own write end. Reading here reaches end of file only when no
    // process holds one any more, and that is how Finish knows that the child is done.
    report_ = report[0];
  }
  // An object owns one process and one descriptor; a copy would kill and close them a second time.
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;
  ~ChildRun() {
    // Reached without Finish when an ASSERT leaves the test early; the group is then killed so
    // that nothing outlives the test. After the child has been reaped its number may belong to
    // another process, so no signal may be sent any more.
    if (!reaped_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(report_);
  }

  // DOSBox's process id, once the child reports it started.
  int DosBoxPid() {
    while (text_.find('\n') == std::string::npos && ReadMore()) {
    }
    // The first line is "P4711" if DOSBox started, and std::stoi stops at the line break. If the
    // run ended without a start, the first line is the outcome's mark, or there is none at all,
    // and the result is -1.
    return text_.starts_with("P") ? std::stoi(text_.substr(1)) : -1;
  }

  // A negative number addresses the whole process group, which is how a terminal delivers Ctrl+C
  // to the program in the foreground.
  void BreakOff(int signal_number) { ::kill(-pid_, signal_number); }

  // The outcome and the child's wait status, once it has ended.
  std::pair<DosRunOutcome, int> Finish() {
    // The pipe is emptied before the wait. In the other order a child with a report larger than
    // the pipe holds would block in its write while the parent blocked in waitpid.
    while (ReadMore()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    // The child ended before it could report, for example because it could not change its user.
    // The caller gets a default outcome, and the wait status is the only thing that says more.
    if (text_.find("O\n") == std::string::npos)
      return {DosRunOutcome{}, status};
    return {Parsed(text_), status};
  }

 private:
  // Blocks until the child writes or its end of the pipe closes. One read may bring part of a line
  // or several lines, so pieces are appended and the callers search the text as a whole. End of
  // file and a read error both give false.
  bool ReadMore() {
    char buffer[4096];
    const ssize_t got = ::read(report_, buffer, sizeof buffer);
    if (got <= 0) return false;
    text_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int report_ = -1;
  bool reaped_ = false;
  // Everything read so far. DosBoxPid takes nothing out of it, so Finish still finds the outcome
  // even if it arrived together with the process id.
  std::string text_;
};

// Drives C: and D: in a temporary directory, the run's scratch parent
// beside them, and DOSPAK.COM in C:\TOOLS.
class DosMachineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/kelvaro-dos-machine-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    // Open to all, for the runs as an unprivileged user.
    fs::permissions(base_, fs::perms::all & ~fs::perms::others_write &
                               ~fs::perms::group_write);
    c_ = base_ / "c";
    d_ = base_ / "d";
    scratch_ = base_ / "scratch";
    for (const fs::path& directory : {c_, d_, scratch_}) {
      fs::create_directories(directory);
    }
    // Set in a step of its own, because the umask narrows the mode a new directory gets. A run
    // under another user has to make its private directory in here.
    fs::permissions(scratch_, fs::perms::all);
    output_path_ = base_ / "output.txt";
    // O_APPEND lets a test empty the file between runs: the next write goes to the new end, offset
    // 0. Without it the old offset would stay, and the file would begin with a gap of zero bytes.
    output_ = ::open(output_path_.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    ASSERT_GE(output_, 0);
    // The fallback path only fills the field: tests that start DOSBox are skipped when it was not
    // found, and the test of a failing start puts in a path of its own.
    settings_.dosbox_program = dosbox_ ? *dosbox_ : "/usr/bin/dosbox";
    settings_.scratch_parent = scratch_.string();
    settings_.output_descriptor = output_;
  }

  void TearDown() override {
    // TearDown also runs after a SetUp that failed or was skipped. The descriptor is then still -1
    // and must not be closed.
    if (output_ >= 0) ::close(output_);
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // Builds what the interpreter would pass for a file on a mapped drive. The host path and the DOS
  // path are given separately and not checked against each other, so a test can pair a long host
  // name with any short one. The letter matters only for an empty dos_path, which stands for the
  // root: 'E' gives E:\.
  static NamedFile OnDrive(const fs::path& root, char letter,
                           const std::string& relative,
                           const std::string& dos_path, bool plain) {
    NamedFile file;
    file.host_path = (root / relative).string();
    file.dos_path =
        dos_path.empty() ? std::string(1, letter) + ":\\" : dos_path;
    file.plain_all_the_way = plain;
    return file;
  }
  NamedFile OnC(const std::string& relative, const std::string& dos_path,
                bool plain) const {
    return OnDrive(c_, 'C', relative, dos_path, plain);
  }

  static LineArgument Text(std::string text) {
    LineArgument argument;
    argument.text = std::move(text);
    return argument;
  }
  static LineArgument File(NamedFile file) {
    LineArgument argument;
    // The text is copied before the file is moved from; after the move dos_path could no longer be
    // relied on.
    argument.text = file.dos_path;
    argument.file = std::move(file);
    return argument;
  }

  // c_directory is the current directory of C:, one name for each level, so {"LONG~Q0Z", "SUB"}
  // means C:\LONG~Q0Z\SUB and an empty list the root. Both drives are mapped in each line, also
  // when a test uses only C:.
  DosCommandLine Line(NamedFile program, std::vector<LineArgument> arguments,
                      std::vector<std::string> c_directory = {}) const {
    DosCommandLine line;
    line.drives = {{'C', c_.string(), std::move(c_directory)},
                   {'D', d_.string(), {}}};
    line.current_drive = 'C';
    line.program = std::move(program);
    line.arguments = std::move(arguments);
    return line;
  }

  NamedFile Dospak() const {
    return OnC("TOOLS/DOSPAK.COM", "C:\\TOOLS\\DOSPAK.COM", true);
  }

  // DOSPAK <mode> <file>
  DosCommandLine DospakLine(const std::string& mode, NamedFile file) const {
    // The mode picks what DOSPAK does: C appends to the file in place, R writes it anew, and F
    // writes it anew but then fails. W takes the path of a ready file before the archive, so the
    // test that uses it builds its own line.
    return Line(Dospak(), {Text(mode), File(std::move(file))});
  }

  // Runs inside the test process with the settings as they are at the time of the call, so a test
  // may change settings_ first. Runs that end by a signal or need another user go through
  // ChildRun.
  DosRunOutcome Run(const DosCommandLine& line) {
    return RunDosCommandLine(line, settings_);
  }

  std::string Output() const { return Contents(output_path_); }

  // No scratch directory is left anywhere: neither the run's private one
  // nor one beside a handed-over file.
  void ExpectNothingLeft() const {
    // The streamed part is evaluated only when the expectation fails, that is, when there is at
    // least one name for front() to return.
    EXPECT_TRUE(fs::is_empty(scratch_)) << Names(scratch_).front();
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(base_)) {
      EXPECT_FALSE(
          entry.path().filename().string().starts_with(".kelvaro-dos-"))
          << entry.path();
    }
  }

  // Looked up once, before main, so that SetUpTestSuite and SetUp decide from the same answer.
  static inline std::optional<std::string> dosbox_ = OnPath("dosbox");
  fs::path base_, c_, d_, scratch_, output_path_;
  int output_ = -1;
  MachineSettings settings_;
};

// The same, with DOSBox and the assembled DOS programs.
class DosMachineTest : public DosMachineFiles {
 protected:
  // Assembles the programs once for a suite and not for each test. The parameterized fixtures
  // derived from this one are suites of their own, so this runs again for them, and
  // TearDownTestSuite removes the directory each time.
  static void SetUpTestSuite() {
    const std::optional<std::string> nasm = OnPath("nasm");
    // Leaves without a word, since SetUp then skips each test and gives the reason.
    if (!nasm || !dosbox_) return;
    char pattern[] = "/tmp/kelvaro-dos-programs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    programs_ = pattern;
    const fs::path sources = KELVARO_DOS_SOURCES;
    // The bin format is the bare code with no header, which is just what DOS expects of a .COM
    // file. The second program is assembled only if the first one succeeded.
    assembled_ =
        RunTool({*nasm, "-f", "bin", "-o", (programs_ / "DOSPAK.COM").string(),
                 (sources / "dospak.asm").string()}) &&
        RunTool({*nasm, "-f", "bin", "-o",
                 (programs_ / "ERRLEVEL.COM").string(),
                 (sources / "errorlevel.asm").string()});
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!programs_.empty()) fs::remove_all(programs_, ignored);
  }

  void SetUp() override {
    // The skips come before the assertion, or a machine without nasm would report failures.
    // GTEST_SKIP returns from SetUp, so no directory is made for a skipped test.
    if (!dosbox_) GTEST_SKIP() << "dosbox is not installed";
    if (!OnPath("nasm")) GTEST_SKIP() << "nasm is not installed";
    ASSERT_TRUE(assembled_) << "the DOS programs did not assemble";
    DosMachineFiles::SetUp();
    fs::create_directories(c_ / "TOOLS");
    fs::copy_file(programs_ / "DOSPAK.COM", c_ / "TOOLS" / "DOSPAK.COM");
  }

  static inline fs::path programs_;
  static inline bool assembled_ = false;
};

// Even a plain file is handed over, through a directory held open beside
// it, under its own name: DOSBox follows every link on a path it is given.
TEST_F(DosMachineTest, PlainFileIsConvertedInPlaceUnderItsOwnName) {
  const fs::path archive = c_ / "ARC" / "OLD.ARC";
  Write(archive, "arcdata");
  // An unchanged inode together with the appended marker shows that the program's writes reached
  // this very file, not a copy moved over it.
  const ino_t inode = Inode(archive);

  const DosRunOutcome outcome =
      Run(DospakLine("C", OnC("ARC/OLD.ARC", "C:\\ARC\\OLD.ARC", true)));

  EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
  EXPECT_EQ(outcome.errorlevel, 0);
  EXPECT_EQ(outcome.dosbox_starts, 1);
  EXPECT_EQ(Contents(archive), "arcdata" + std::string(kMarker));
  EXPECT_EQ(Inode(archive), inode);
  EXPECT_EQ(Output(), "DOSPAK: converted X:\\OLD.ARC\n");
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, DriveRootIsMountedWhateverItsHostPathHolds) {
  // A MOUNT line never names the host path itself.
  const fs::path root = base_ / "Drive & Root %PATH% > x";
  Write(root / "OLD.ARC", "arcdata");
  DosCommandLine line = Line(Dospak(), {Text("C")});
  // Line maps only C: and D:. The drive with the odd path comes third and holds just the archive,
  // while the program is still taken from C:.
  line.drives.push_back({'E', root.string(), {}});
  line.arguments.push_back(
      File(OnDrive(root, 'E', "OLD.ARC", "E:\\OLD.ARC", true)));

  const DosRunOutcome outcome = Run(line);

  EXPECT_EQ(outcome.errorlevel, 0) << outcome.message;
  EXPECT_EQ(Contents(root / "OLD.ARC"), "arcdata" + std::string(kMarker));
  EXPECT_EQ(Output(), "DOSPAK: converted X:\\OLD.ARC\n");
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, BatchProgramPassesItsErrorlevelOn) {
  // The batch file does nothing after DOSPAK, so the errorlevel DOSPAK leaves is the one the run
  // has to report. %1 is the mode and %2 the file.
  Write(c_ / "TOOLS" / "PAK.BAT",
        "@ECHO OFF\r\nC:\\TOOLS\\DOSPAK.COM %1 %2\r\n");
  Write(c_ / "OLD.ARC", "arcdata");
  Write(c_ / "BAD.ARC", "baddata");
  const NamedFile batch = OnC("TOOLS/PAK.BAT", "C:\\TOOLS\\PAK.BAT", true);

  // The refused file comes first: the 0 from the second run then also shows that the 3 was not
  // carried over.
  EXPECT_EQ(
      Run(Line(batch, {Text("C"), File(OnC("BAD.ARC", "C:\\BAD.ARC", true))}))
          .errorlevel,
      3);
  EXPECT_EQ(
      Run(Line(batch, {Text("C"), File(OnC("OLD.ARC", "C:\\OLD.ARC", true))}))
          .errorlevel,
      0);
  EXPECT_EQ(Contents(c_ / "BAD.ARC"), "baddata");
  EXPECT_EQ(Contents(c_ / "OLD.ARC"), "arcdata" + std::string(kMarker));
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, NewFileIsMadeInTheDirectoryItIsNamedIn) {
  // There is no blank before the redirection sign because ECHO would write it to the file, and the
  // contents are compared exactly.
  Write(c_ / "TOOLS" / "MAKE.BAT", "@ECHO made>%1\r\n");
  const NamedFile batch = OnC("TOOLS/MAKE.BAT", "C:\\TOOLS\\MAKE.BAT", true);
  struct Case {
    const char* directory;  // below C:, made before the run
    const char* dos_path;   // of the directory, as the interpreter names it
    bool plain;
  };
  // Reached by its DOS path, and mounted as a drive of its own (a name
  // DOSBox shows under another, and one that a batch line would act on).
  for (const Case& made : {Case{"SUB", "C:\\SUB", true},
                           Case{"Long Dir Name", "C:\\LONG~Q0Z", false},
                           Case{"A%B", "C:\\A%B", true}}) {
    SCOPED_TRACE(made.directory);
    fs::create_directories(c_ / made.directory);
    LineArgument argument;
    argument.text = std::string(made.dos_path) + "\\NEW.TXT";
    // For a file that does not exist yet, file names the directory that will hold it and new_name
    // the entry to make there; text is the full path as the program would see it.
    argument.file = OnC(made.directory, made.dos_path, made.plain);
    argument.new_name = "NEW.TXT";

    const DosRunOutcome outcome = Run(Line(batch, {argument}));

    EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
    EXPECT_EQ(Names(c_ / made.directory), std::vector<std::string>{"NEW.TXT"});
    EXPECT_EQ(Contents(c_ / made.directory / "NEW.TXT"), "made\r\n");
    ExpectNothingLeft();
  }
}

TEST_F(DosMachineTest, NewFileDosBoxWouldNotMakeUnderItsNameIsRefused) {
  Write(c_ / "TOOLS" / "MAKE.BAT", "@ECHO made>%1\r\n");
  const NamedFile batch = OnC("TOOLS/MAKE.BAT", "C:\\TOOLS\\MAKE.BAT", true);
  // DOSBox would open the host file "NEW.TXT." by the name NEW.TXT.
  Write(c_ / "SUB" / "NEW.TXT.", "kept");
  // Each name is refused on a different ground: the first meets the file with the trailing dot,
  // the second would be created in upper case, the third has a percent sign that a batch line acts
  // on, and the fourth has the form of a generated short name.
  for (const char* name : {"NEW.TXT", "new.txt", "A%B.TXT", "MYCOLL~1.TXT"}) {
    SCOPED_TRACE(name);
    LineArgument argument;
    argument.text = std::string("C:\\SUB\\") + name;
    argument.file = OnC("SUB", "C:\\SUB", true);
    argument.new_name = name;

    const DosRunOutcome outcome = Run(Line(batch, {argument}));

    EXPECT_EQ(outcome.ending, Ending::kRefused);
    EXPECT_NE(outcome.message.find(argument.text), std::string::npos)
        << outcome.message;
    EXPECT_EQ(outcome.dosbox_starts, 0);
  }
  EXPECT_EQ(Names(c_ / "SUB"), std::vector<std::string>{"NEW.TXT."});
  ExpectNothingLeft();
}

// A file that DOSBox would show under another name, or that a program
// writing anew would rename, or whose name a batch line would act on.
struct HandedCase {
  const char* label;
  const char* relative;  // below C:
  const char* dos_path;  // as the interpreter names it
  bool plain;            // listed under its own 8.3 name all the way
  const char* sibling;   // another file beside it that must stay untouched
  const char* handed;    // the name the DOS program gets
};

// googletest finds this by the type's namespace and prints the path in failure messages; otherwise
// it would dump the bytes of the struct.
void PrintTo(const HandedCase& handed, std::ostream* out) {
  *out << handed.relative;
}

class HandOverTest : public DosMachineTest,
                     public ::testing::WithParamInterface<HandedCase> {};

TEST_P(HandOverTest, IsConvertedInPlaceUnderItsHostName) {
  const HandedCase& handed = GetParam();
  const fs::path archive = c_ / handed.relative;
  Write(archive, "arcdata");
  if (*handed.sibling != '\0')
    Write(archive.parent_path() / handed.sibling, "other");
  // Taken after the sibling is written. Equal lists after the run mean that no name was lost,
  // changed in case or left behind.
  const std::vector<std::string> names_before = Names(archive.parent_path());
  const ino_t inode = Inode(archive);

  const DosRunOutcome outcome =
      Run(DospakLine("C", OnC(handed.relative, handed.dos_path, handed.plain)));

  EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
  EXPECT_EQ(outcome.errorlevel, 0);
  EXPECT_EQ(Contents(archive), "arcdata" + std::string(kMarker));
  EXPECT_EQ(Inode(archive), inode);
  EXPECT_EQ(Names(archive.parent_path()), names_before);
  if (*handed.sibling != '\0') {
    EXPECT_EQ(Contents(archive.parent_path() / handed.sibling), "other");
  }
  // Y: is the session drive, X: the scratch directory beside the file.
  EXPECT_EQ(Output(),
            "DOSPAK: converted X:\\" + std::string(handed.handed) + "\n");
  ExpectNothingLeft();
}

// The last field shows how a name is made for DOS: letters go to upper case, characters such as
// blanks, % and ~ are dropped, and at most seven characters are kept before a digit. "Deep Name
// Here" becomes DEEPNAM and then DEEPNAM1, while MYCOLL~1 becomes MYCOLL1 and then MYCOLL11.
// OLD.ARC and A.ARC keep their names.
INSTANTIATE_TEST_SUITE_P(
    Names, HandOverTest,
    ::testing::Values(
        HandedCase{"LowerCase", "lower.arc", "C:\\LOWER.ARC", true, "",
                   "LOWER1.ARC"},
        HandedCase{"Blanks", "My Collection.arc", "C:\\MYCO~I29.ARC", false, "",
                   "MYCOLLE1.ARC"},
        HandedCase{"NestedLongNames", "SUB/DEEPER/Deep Name Here.arc",
                   "C:\\SUB\\DEEPER\\DEEP~K2P.ARC", false, "", "DEEPNAM1.ARC"},
        HandedCase{"LongDirectory", "Long Dir Name/OLD.ARC",
                   "C:\\LONG~Q0Z\\OLD.ARC", false, "", "OLD.ARC"},
        HandedCase{"PercentSign", "100%.ARC", "C:\\100%.ARC", true, "",
                   "1001.ARC"},
        HandedCase{"CaseTwin", "A.ARC", "C:\\A.ARC", true, "a.arc", "A.ARC"},
        HandedCase{"ShortNameForm", "MYCOLL~1.ARC", "C:\\MYCOLL~1.ARC", true,
                   "My Collection.arc", "MYCOLL11.ARC"}),
    [](const ::testing::TestParamInfo<HandedCase>& param_info) {
      // The label ends the test's full name, as in
      // Names/HandOverTest.IsConvertedInPlaceUnderItsHostName/Blanks, so it must be unique and
      // made of letters and digits only.
      return std::string(param_info.param.label);
    });

TEST_F(DosMachineTest, FileWrittenAnewTakesTheHostNameItWasGiven) {
  // DOSBox creates every new file in upper case: rep.arc written anew
  // through its own DOS path would come back as REP.ARC.
  for (const char* relative : {"rep.arc", "REP2.ARC", "My Rep.arc"}) {
    SCOPED_TRACE(relative);
    const fs::path archive = c_ / "R" / relative;
    Write(archive, "arcdata");
    const ino_t inode = Inode(archive);
    const std::vector<std::string> names_before = Names(archive.parent_path());

    const std::string dos_path = std::string("C:\\R\\") + relative;
    const DosRunOutcome outcome =
        Run(DospakLine("R", OnC(std::string("R/") + relative, dos_path,
                                std::string_view(relative) != "My Rep.arc")));

    EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
    EXPECT_EQ(outcome.errorlevel, 0);
    EXPECT_EQ(Contents(archive), "arcdata" + std::string(kMarker));
    // Mode R has to leave a new file behind. With the same inode the test would only repeat the
    // in-place case and say nothing about the host name surviving a replacement.
    EXPECT_NE(Inode(archive), inode) << "not written anew";
    EXPECT_EQ(Names(archive.parent_path()), names_before);
    ExpectNothingLeft();
  }
}

TEST_F(DosMachineTest, FailingProgramsLeaveTheFileAsItWas) {
  struct Case {
    const char* mode;
    const char* relative;
    bool plain;
    int errorlevel;
    const char* said;
  };
  for (const Case& failing : {
           Case{"C", "BAD.ARC", true, 3, "DOSPAK: refused X:\\BAD.ARC\n"},
           Case{"C", "My BAD one.arc", false, 3,
                "DOSPAK: refused X:\\MYBADON1.ARC\n"},
           // Wrote its result anew, then failed: the original stays.
           Case{"F", "Failing One.arc", false, 1,
                "DOSPAK: replaced, then failed: X:\\FAILING1.ARC\n"},
       }) {
    SCOPED_TRACE(failing.relative);
    const fs::path archive = c_ / failing.relative;
    Write(archive, "arcdata");
    const ino_t inode = Inode(archive);
    // The runs of this loop share one output file and Output() reads all of it, so it is emptied
    // before each run.
    ASSERT_EQ(::ftruncate(output_, 0), 0);

    const DosRunOutcome outcome =
        Run(DospakLine(failing.mode, OnC(failing.relative,
                                         std::string("C:\\") + failing.relative,
                                         failing.plain)));

    EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
    EXPECT_EQ(outcome.errorlevel, failing.errorlevel);
    EXPECT_EQ(outcome.ExitStatus(), failing.errorlevel);
    EXPECT_EQ(Contents(archive), "arcdata");
    // Matters most for mode F, where a finished result existed when the program failed: it must
    // not have been moved over the original.
    EXPECT_EQ(Inode(archive), inode);
    EXPECT_EQ(Output(), failing.said);
    // The dropped result is told once, not also as a file left behind.
    EXPECT_EQ(outcome.notes.size(), *failing.mode == 'F' ? 1u : 0u);
    ExpectNothingLeft();
  }
}

TEST_F(DosMachineTest, UsageErrorAndMissingFileGiveTheirErrorlevels) {
  // The output is compared before the second run, because whatever that run prints is added to the
  // same file.
  EXPECT_EQ(Run(Line(Dospak(), {})).errorlevel, 2);
  EXPECT_EQ(Output(), "usage: DOSPAK C|R|F|W <path>\n");
  // A DOS path that names nothing is passed as text.
  EXPECT_EQ(Run(Line(Dospak(), {Text("C"), Text("C:\\NONE.ARC")})).errorlevel,
            4);
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, EveryErrorlevelIsReadBack) {
  // One DOSBox start for all 256: ERRLEVEL.COM n, then the record lines,
  // each writing a file of its own.
  const fs::path session = base_ / "session";
  fs::create_directories(session);
  fs::copy_file(programs_ / "ERRLEVEL.COM", session / "ERRLEVEL.COM");
  std::string batch = "@ECHO OFF\r\n";
  for (int errorlevel = 0; errorlevel <= 255; ++errorlevel) {
    char record[16];
    // Three digits keep the names at one length, so 7 gives S:\R007.TXT, which the host sees as
    // R007.TXT in the session directory. The longest text has 11 characters and fits the buffer
    // with its end mark.
    std::snprintf(record, sizeof record, "S:\\R%03d.TXT", errorlevel);
    batch += "S:\\ERRLEVEL.COM " + std::to_string(errorlevel) + "\r\n";
    // These lines must follow the program directly, since another program in between would set an
    // errorlevel of its own.
    for (const std::string& line : ErrorlevelRecordLines(record)) {
      batch += line + "\r\n";
    }
  }
  Write(session / "ALL.BAT", batch);
  // CALL brings control back to the lines after the batch file. Without it EXIT would not be
  // reached, and DOSBox would stay open at its prompt.
  Write(base_ / "dosbox.conf",
        "[mixer]\r\nnosound=true\r\n[autoexec]\r\nMOUNT S " + session.string() +
            "/\r\nCALL S:\\ALL.BAT\r\nEXIT\r\n");
  DosBoxLaunch launch;
  launch.program = *dosbox_;
  launch.config_path = (base_ / "dosbox.conf").string();
  launch.working_directory = base_.string();
  launch.home = scratch_.string();
  launch.log_path = (base_ / "dosbox.log").string();
  {
    BreakSignals breaks;
    const DosBoxEnding ending = RunDosBox(launch, breaks);
    // Stops here if DOSBox did not start, as the loop below would otherwise report the same cause
    // 256 times.
    ASSERT_EQ(ending.start_error, 0);
    ASSERT_EQ(ending.break_signal, 0);
  }
  for (int errorlevel = 0; errorlevel <= 255; ++errorlevel) {
    char record[16];
    std::snprintf(record, sizeof record, "R%03d.TXT", errorlevel);
    const ErrorlevelRecord read =
        ReadErrorlevelRecord(Contents(session / record));
    EXPECT_EQ(read.kind, ErrorlevelRecord::Kind::kErrorlevel) << errorlevel;
    EXPECT_EQ(read.errorlevel, errorlevel);
  }
}

struct ProgramCase {
  const char* label;
  const char* relative;  // below C:, or below the base for an outside one
  const char* dos_path;  // empty: named by its host path
  bool plain;
};

void PrintTo(const ProgramCase& place, std::ostream* out) {
  *out << place.relative;
}

class ProgramPlaceTest : public DosMachineTest,
                         public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramPlaceTest, ProgramRunsWhereverItIs) {
  const ProgramCase& place = GetParam();
  // A program with no DOS path lies beside the drives and not on one, so it can be named only by
  // its host path.
  const fs::path root = *place.dos_path != '\0' ? c_ : base_;
  // SetUp has already put DOSPAK.COM in C:\TOOLS, and copy_file reports an error when its target
  // exists. Only the other places need a copy.
  if (!fs::exists(root / place.relative)) {
    fs::create_directories((root / place.relative).parent_path());
    fs::copy_file(c_ / "TOOLS" / "DOSPAK.COM", root / place.relative);
  }
  NamedFile program;
  program.host_path = (root / place.relative).string();
  program.dos_path = place.dos_path;
  program.plain_all_the_way = place.plain;
  Write(c_ / "OLD.ARC", "arcdata");

  const DosRunOutcome outcome = Run(
      Line(program, {Text("C"), File(OnC("OLD.ARC", "C:\\OLD.ARC", true))}));

  EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
  EXPECT_EQ(outcome.errorlevel, 0);
  EXPECT_EQ(Contents(c_ / "OLD.ARC"), "arcdata" + std::string(kMarker));
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProgramPlaceTest,
    ::testing::Values(
        ProgramCase{"ByItsDosPath", "TOOLS/DOSPAK.COM", "C:\\TOOLS\\DOSPAK.COM",
                    true},
        ProgramCase{"InALongNamedDirectory", "Dos Tools/dospak.com",
                    "C:\\DOST~A1B\\DOSPAK.COM", false},
        ProgramCase{"WithALongName", "Dos Tools/Dos Pak.com",
                    "C:\\DOST~A1B\\DOSP~C2D.COM", false},
        ProgramCase{"OutsideTheDrives", "elsewhere/dospak.com", "", false}),
    [](const ::testing::TestParamInfo<ProgramCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST_F(DosMachineTest, CurrentDirectoryIsSetAsFarAsDosBoxShowsIt) {
  Write(c_ / "ARC" / "OLD.ARC", "arcdata");
  Write(c_ / "ROOT.ARC", "rootdata");
  // ROOT.ARC exists twice, in the root and in the deep directory. Whichever copy gets the marker
  // tells where the relative name was looked up.
  Write(c_ / "Long Dir Name" / "SUB" / "ROOT.ARC", "deep");

  // A relative name on the line is taken from the current directory.
  DosRunOutcome outcome =
      Run(Line(Dospak(), {Text("C"), Text("OLD.ARC")}, {"ARC"}));
  EXPECT_EQ(outcome.errorlevel, 0) << outcome.message;
  EXPECT_EQ(Contents(c_ / "ARC" / "OLD.ARC"), "arcdata" + std::string(kMarker));

  // DOSBox cannot reach C:\LONG~Q0Z\SUB by those names: it starts in C:\.
  outcome =
      Run(Line(Dospak(), {Text("C"), Text("ROOT.ARC")}, {"LONG~Q0Z", "SUB"}));
  EXPECT_EQ(outcome.errorlevel, 0) << outcome.message;
  EXPECT_EQ(Contents(c_ / "ROOT.ARC"), "rootdata" + std::string(kMarker));
  EXPECT_EQ(Contents(c_ / "Long Dir Name" / "SUB" / "ROOT.ARC"), "deep");
  ASSERT_EQ(outcome.notes.size(), 1u);
  EXPECT_NE(outcome.notes[0].find("C:\\LONG~Q0Z\\SUB"), std::string::npos)
      << outcome.notes[0];
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, LineDosWouldActOnIsRefusedBeforeAnythingRuns) {
  Write(c_ / "My Collection.arc", "arcdata");
  // A pipe, a redirection and a variable: inside a batch line each would change the command and
  // not reach the program as text.
  for (const char* text : {"A|DEL", "C>NUL", "%PATH%"}) {
    SCOPED_TRACE(text);
    const DosRunOutcome outcome = Run(Line(
        Dospak(), {File(OnC("My Collection.arc", "C:\\MYCO~I29.ARC", false)),
                   Text(text)}));
    EXPECT_EQ(outcome.ending, Ending::kRefused);
    EXPECT_NE(outcome.message, "");
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_EQ(outcome.dosbox_starts, 0);
  }
  // The line also holds a file with a long name, which would have to be handed over. That it is
  // unchanged, with no directory left beside it, shows that the refusal leaves no trace.
  EXPECT_EQ(Contents(c_ / "My Collection.arc"), "arcdata");
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, ProgramThatStopsDosBoxIsAFailure) {
  // FE 28 is an instruction DOSBox gives up on ("Illegal GRP4 Call 5").
  Write(c_ / "TOOLS" / "CRASH.COM", "\xFE\x28");
  Write(c_ / "My Collection.arc", "arcdata");
  const DosRunOutcome outcome = Run(Line(
      OnC("TOOLS/CRASH.COM", "C:\\TOOLS\\CRASH.COM", true),
      {Text("C"), File(OnC("My Collection.arc", "C:\\MYCO~I29.ARC", false))}));
  // The exit status alone does not tell the cases apart: it is 1 here, 1 for a refused line, and 1
  // for a program that ends with errorlevel 1. Only the ending does.
  EXPECT_EQ(outcome.ending, Ending::kFailed);
  EXPECT_NE(outcome.message.find("Exit to error"), std::string::npos)
      << outcome.message;
  EXPECT_EQ(outcome.ExitStatus(), 1);
  EXPECT_EQ(Contents(c_ / "My Collection.arc"), "arcdata");
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, HangingProgramEndsWithTheBreak) {
  Write(c_ / "My Collection.arc", "arcdata");
  // In mode W the program makes READY.TXT and then hangs. Waiting for that file makes sure that
  // the break meets a running DOS program and not a DOSBox that is still starting.
  const DosCommandLine line = Line(
      Dospak(), {Text("W"), Text("C:\\READY.TXT"),
                 File(OnC("My Collection.arc", "C:\\MYCO~I29.ARC", false))});
  for (const bool dosbox_stopped : {false, true}) {
    SCOPED_TRACE(dosbox_stopped ? "DOSBox stopped" : "DOSBox running");
    // The file from the first pass would end the second wait at once.
    fs::remove(c_ / "READY.TXT");
    MachineSettings settings = settings_;
    // A running DOSBox ends on SIGTERM at once; a long grace keeps a busy
    // machine from making it look killed.
    settings.stop_grace = dosbox_stopped ? std::chrono::milliseconds(300)
                                         : std::chrono::milliseconds(10000);
    // The run needs a process of its own because a broken run ends its process by the signal,
    // which here would be the test program itself.
    ChildRun child(
        [&line](MachineSettings& s) { return RunDosCommandLine(line, s); },
        settings, false);
    const int dosbox = child.DosBoxPid();
    // Must stop the test on -1: kill with that number would send SIGSTOP to every process it may
    // signal.
    ASSERT_GT(dosbox, 0);
    ASSERT_TRUE(WaitForFile(c_ / "READY.TXT", std::chrono::seconds(60)));
    // A stopped DOSBox cannot act on SIGTERM: only SIGKILL ends it.
    if (dosbox_stopped) ::kill(dosbox, SIGSTOP);
    child.BreakOff(SIGINT);
    const auto [outcome, status] = child.Finish();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(outcome.ending, Ending::kBroken);
    EXPECT_EQ(outcome.signal_number, SIGINT);
    // A process that has ended but was not waited for keeps its /proc entry, so this also shows
    // that DOSBox was reaped.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(dosbox)));
    const bool killed =
        std::find(outcome.notes.begin(), outcome.notes.end(),
                  "DOSBox did not end on SIGTERM and was killed") !=
        outcome.notes.end();
    // The note must appear in just one of the two passes: the stopped DOSBox outlasts its 300 ms
    // and is killed, while the running one ends within its 10 seconds.
    EXPECT_EQ(killed, dosbox_stopped);
    EXPECT_EQ(Contents(c_ / "My Collection.arc"), "arcdata");
    ExpectNothingLeft();
  }
}

TEST_F(DosMachineTest, FileSystemWithoutHardLinkGetsACopyPutBackAtomically) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  if (Contents("/proc/sys/fs/protected_hardlinks").starts_with("0")) {
    GTEST_SKIP() << "hard links to other users' files are not protected";
  }
  // Another user may read the file but not write it, in a directory open to
  // all: the kernel refuses that user a hard link, so the run copies.
  const fs::path shared = c_ / "SHARED";
  Write(shared / "My Collection.arc", "arcdata");
  Write(shared / "My BAD one.arc", "baddata");
  // Opening the directory lets the other user make a scratch directory and replace entries in it;
  // the files themselves still belong to root.
  fs::permissions(shared, fs::perms::all);
  const ino_t bad_inode = Inode(shared / "My BAD one.arc");
  for (const char* name : {"My Collection.arc", "My BAD one.arc"}) {
    SCOPED_TRACE(name);
    // Both files get the same made-up DOS path, so it is the host path that must lead the run to
    // the right one.
    const DosCommandLine line = DospakLine(
        "C", OnC(std::string("SHARED/") + name, "C:\\SHARED\\X~X.ARC", false));
    ChildRun child(
        [&line](MachineSettings& s) { return RunDosCommandLine(line, s); },
        settings_, true);
    const DosRunOutcome outcome = child.Finish().first;
    EXPECT_EQ(outcome.ending, Ending::kExited) << outcome.message;
    ASSERT_FALSE(outcome.notes.empty());
    EXPECT_NE(outcome.notes[0].find("as a copy"), std::string::npos);
  }
  // The inode is left out for this file: a user who may not write to it can only replace it with a
  // new one.
  EXPECT_EQ(Contents(shared / "My Collection.arc"),
            "arcdata" + std::string(kMarker));
  // Refused: the copy was not put back, the file is the one it was.
  EXPECT_EQ(Contents(shared / "My BAD one.arc"), "baddata");
  EXPECT_EQ(Inode(shared / "My BAD one.arc"), bad_inode);
  EXPECT_EQ(Names(shared),
            (std::vector<std::string>{"My BAD one.arc", "My Collection.arc"}));
  ExpectNothingLeft();
}

TEST_F(DosMachineTest, DirectoryThatCannotHoldAScratchDirectoryIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // The directory needs no further change: it belongs to root, and others may read it but not
  // create anything in it.
  Write(c_ / "LOCKED" / "My Collection.arc", "arcdata");  // 0755, root's
  const DosCommandLine line = DospakLine(
      "C", OnC("LOCKED/My Collection.arc", "C:\\LOCKED\\MYCO~I29.ARC", false));
  ChildRun child(
      [&line](MachineSettings& s) { return RunDosCommandLine(line, s); },
      settings_, true);
  const DosRunOutcome outcome = child.Finish().first;
  EXPECT_EQ(outcome.ending, Ending::kRefused);
  EXPECT_NE(outcome.message.find("no scratch directory can be made beside it"),
            std::string::npos)
      << outcome.message;
  EXPECT_EQ(outcome.dosbox_starts, 0);
  EXPECT_EQ(Contents(c_ / "LOCKED" / "My Collection.arc"), "arcdata");
  ExpectNothingLeft();
}

// Needs neither DOSBox nor nasm.
TEST_F(DosMachineFiles, DosBoxThatCannotStartLeavesEverythingAsItWas) {
  Write(c_ / "TOOLS" / "DOSPAK.COM", "not run");
  Write(c_ / "My Collection.arc", "arcdata");
  // The path lies in the test's own directory and nothing creates it, so the start fails on any
  // machine, with or without DOSBox.
  settings_.dosbox_program = (base_ / "no-dosbox-here").string();
  const DosRunOutcome outcome =
      Run(DospakLine("C", OnC("My Collection.arc", "C:\\MYCO~I29.ARC", false)));
  // Failed and not refused, because the line itself was acceptable. The checks below then make
  // sure that nothing prepared for the start is left behind.
  EXPECT_EQ(outcome.ending, Ending::kFailed);
  EXPECT_NE(outcome.message.find("could not be started"), std::string::npos)
      << outcome.message;
  EXPECT_EQ(Contents(c_ / "My Collection.arc"), "arcdata");
  EXPECT_EQ(Names(c_),
            (std::vector<std::string>{"My Collection.arc", "TOOLS"}));
  ExpectNothingLeft();
}

TEST_F(DosMachineFiles, DosProgramsAreKnownByNameOrHeader) {
  const std::vector<std::pair<std::string, std::string>> dos = {
      {"DOSPAK.COM", "\xB8\x00\x4C\xCD\x21"},
      {"run.bat", "@ECHO OFF\r\n"},
      {"PAK.EXE", "MZ\x90\x00"},
      {"pak", "MZ\x90\x00"},  // a DOS executable under any name
  };
  // The ELF mark is split into two literals because E is a hexadecimal digit and would otherwise
  // be read as part of the escape. The empty file shows that the ending .exe is not enough without
  // a header.
  const std::vector<std::pair<std::string, std::string>> host = {
      {"pak.exe",
       "\x7F"
       "ELF"},  // named .EXE, but no MZ header
      {"tool", "#!/bin/sh\n"},
      {"empty.exe", ""},
  };
  for (const auto& [name, contents] : dos) {
    Write(c_ / name, contents);
    EXPECT_TRUE(IsDosProgramFile((c_ / name).string())) << name;
  }
  for (const auto& [name, contents] : host) {
    Write(c_ / name, contents);
    EXPECT_FALSE(IsDosProgramFile((c_ / name).string())) << name;
    EXPECT_EQ(ClassifyHostFile((c_ / name).string()), HostFileKind::kOtherFile)
        << name;
  }
  // A directory counts as no file even with a program's ending, the same answer as for a name that
  // does not exist.
  fs::create_directories(c_ / "DIR.COM");
  EXPECT_EQ(ClassifyHostFile((c_ / "DIR.COM").string()), HostFileKind::kNoFile);
  EXPECT_EQ(ClassifyHostFile((c_ / "NONE.COM").string()),
            HostFileKind::kNoFile);
}

}  // namespace
}  // namespace kelvaro::platform::dos_machine
