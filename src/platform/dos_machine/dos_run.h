// Running one command line's DOS program under DOSBox, headless: the DOS
// machine. The caller says what it knows of the line (the mapped drives with
// their current directories, the current drive, the program and the
// arguments, each plain text or a file it names); the DOS machine mounts the
// drives, hands over the files DOSBox would show under names of its own,
// runs the program once, prints what the program printed, puts the files
// back under their host names and leaves nothing behind. How it works and
// why: docs/dos-machine.md.
#ifndef KELVARO_PLATFORM_DOS_MACHINE_DOS_RUN_H_
#define KELVARO_PLATFORM_DOS_MACHINE_DOS_RUN_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform::dos_machine {

// A mapped drive as the run has it.
struct DriveState {
  char letter = 'C';
  std::string host_root;  // the host directory that is the drive's root
  // The drive's current directory: DOS names from its root, as the
  // interpreter has them (plain names or its own aliases).
  std::vector<std::string> current_directory;
};

// A file or directory that the command line names.
struct NamedFile {
  std::string host_path;  // absolute
  // The DOS path it was named by ("C:\UTIL\OLD.ARC"), which gives the drive
  // it is on; empty when it was named by a host path.
  std::string dos_path;
  // Whether every component of host_path below the drive's root is listed
  // under its own 8.3 name (not under an alias). When false the file is
  // always handed over; when true the DOS machine still checks the host
  // names against DOSBox's own rules.
  bool plain_all_the_way = false;
};

// One word after the program: plain text, a file or directory it names, or
// a file that the program is to make.
struct LineArgument {
  std::string text;  // the word as written; used when file is empty
  std::optional<NamedFile> file;
  // For a file that does not exist yet: its name (a DOS name in upper case)
  // in the directory that file names. Empty for an existing entry.
  std::string new_name;
};

struct DosCommandLine {
  std::vector<DriveState> drives;
  char current_drive = 'C';
  NamedFile program;  // a .COM, .EXE or .BAT file
  std::vector<LineArgument> arguments;
};

struct DosRunOutcome {
  enum class Ending {
    kExited,   // the program ended; errorlevel is its errorlevel
    kBroken,   // the run was broken off by signal_number
    kRefused,  // not run: the line cannot be given to DOS (message)
    kFailed,   // DOSBox did not run the program to its end, or a file
               // could not be put back (message)
  };
  Ending ending = Ending::kFailed;
  int errorlevel = 0;
  int signal_number = 0;
  std::string message;  // one line, for kRefused and kFailed
  // Things worth telling that did not change the outcome, one line each.
  std::vector<std::string> notes;
  int dosbox_starts = 0;  // how many times DOSBox was started (0 or 1)

  // The interpreter's exit status for a run that was not broken off: the
  // errorlevel, or 1 when the program did not run to its end.
  int ExitStatus() const { return ending == Ending::kExited ? errorlevel : 1; }
};

struct MachineSettings {
  std::string dosbox_program = "/usr/bin/dosbox";
  // Where the run's private scratch directory is made. It is named on
  // DOSBox's MOUNT lines, so a directory that cannot be named there
  // (see IsMountablePath) is replaced by /tmp.
  std::string scratch_parent = "/tmp";
  // After a break: how long DOSBox is given to end after SIGTERM before it
  // is killed.
  std::chrono::milliseconds stop_grace{2000};
  int output_descriptor = 1;  // where the program's output is copied
  // Called with DOSBox's process id just after it started.
  std::function<void(int)> on_started;
};

// Runs the line's program under DOSBox and waits for it. SIGINT, SIGTERM,
// SIGHUP and SIGQUIT are held back while it runs (the caller must not have
// other threads that could take them): one of them ends DOSBox (SIGTERM,
// then SIGKILL after the grace), everything is cleaned up, and the outcome
// is kBroken with that signal, which the caller passes on with
// EndBySignal once it has cleaned up itself.
DosRunOutcome RunDosCommandLine(const DosCommandLine& line,
                                const MachineSettings& settings);

// Ends this process by the signal with its default action, so that its
// parent sees it ended by that signal.
[[noreturn]] void EndBySignal(int signal_number);

// What a host file is to the interpreter, told by one look at it: no
// regular file at all (nothing there, a directory, a device), a DOS
// program, to be run by the DOS machine (a regular file named .COM or .BAT
// in any letter case, or one that begins with an MZ header whatever its
// name), or another regular file.
enum class HostFileKind { kNoFile, kDosProgram, kOtherFile };
HostFileKind ClassifyHostFile(const std::string& host_path);

// Whether the host file is a DOS program (ClassifyHostFile).
bool IsDosProgramFile(const std::string& host_path);

// The dosbox program along a PATH value, or nothing. A directory named
// twice is looked in once.
std::optional<std::string> FindDosBox(std::string_view path_value);

}  // namespace kelvaro::platform::dos_machine

#endif  // KELVARO_PLATFORM_DOS_MACHINE_DOS_RUN_H_
