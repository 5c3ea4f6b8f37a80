// The texts of one run of the DOS machine: the DOSBox configuration, whose
// start-up commands mount the drives and call the batch file, and that batch
// file, which sets the current directories, runs the program with its
// output sent to a file and writes the program's errorlevel to another. Also
// the reading of those two files afterwards. Pure text; nothing here touches
// the host.
#ifndef KELVARO_PLATFORM_DOS_MACHINE_MACHINE_SCRIPT_H_
#define KELVARO_PLATFORM_DOS_MACHINE_MACHINE_SCRIPT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform::dos_machine {

// A drive of the DOS machine and the host directory it shows.
struct Mount {
  char letter = 0;
  std::string host_directory;  // must pass IsMountablePath
};

// Where a drive's current directory is set: DOS names from its root.
struct CurrentDirectory {
  char letter = 0;
  std::vector<std::string> components;
};

enum class ProgramKind { kExecutable, kBatch };

struct MachinePlan {
  std::vector<Mount> mounts;  // the session drive among them
  // The drive that holds the batch file, the preset program and the output
  // and errorlevel files.
  char session_drive = 0;
  std::vector<CurrentDirectory> current_directories;
  char current_drive = 0;  // 0 leaves DOSBox's own
  std::string program;     // a DOS path such as C:\TOOLS\DOSPAK.COM
  ProgramKind program_kind = ProgramKind::kExecutable;
  std::vector<std::string> arguments;  // each as the DOS program gets it
};

struct MachineScripts {
  std::string config;
  std::string batch;
  // Why the plan cannot be run, in one line; the texts are empty then.
  std::string refusal;
};

// Checks the whole plan, then writes both texts. Every name, path and
// argument that goes into them is checked to be inert on a batch line, so
// that nothing in a file name or an argument can add a command, a
// redirection or a variable.
MachineScripts MakeScripts(const MachinePlan& plan);

// The files on the session drive.
inline constexpr std::string_view kBatchFile = "RUN.BAT";
inline constexpr std::string_view kPresetFile = "PRESET.COM";
inline constexpr std::string_view kOutputFile = "OUTPUT.TXT";
inline constexpr std::string_view kRecordFile = "ERRLEVEL.TXT";

// PRESET.COM, which ends at once with errorlevel 255 (mov ax,4CFFh; int 21h).
// It runs just before the program: DOSBox leaves the errorlevel as it was
// when it cannot load a program, so a program that never ran reads as 255,
// a failure, and never as the 0 DOSBox starts with.
std::string_view PresetProgram();

// The longest command tail a DOS program can be given (127 bytes with its
// carriage return, which DOSBox adds).
inline constexpr std::size_t kLongestCommandTail = 126;

// Why an argument cannot be put on the program's batch line (a character
// that DOS would take as a redirection, a pipe or a variable, a quote, a
// blank or a control character), or empty when it can.
std::string ArgumentRefusal(std::string_view argument);

// A host directory that a MOUNT line can name as it stands: absolute and
// made of letters, digits and / . _ - only.
bool IsMountablePath(std::string_view host_path);

// A DOS path of the form X:\NAME\NAME.EXT whose names DOSBox shows as
// themselves (see IsShownAsItself); X:\ alone is one too.
bool IsQuietDosPath(std::string_view dos_path);

// The batch lines that write the errorlevel to record_path as "L" and three
// digits. IF ERRORLEVEL n means "at least n", and DOSBox takes n modulo 256
// (so "IF ERRORLEVEL 260" holds for 4): the digits are found one after the
// other, ascending tests setting a variable, with the tests whose number
// would pass 255 skipped. No test line redirects anything, since DOSBox
// creates a redirection's file even when the IF does not hold.
std::vector<std::string> ErrorlevelRecordLines(std::string_view record_path);

struct ErrorlevelRecord {
  enum class Kind {
    kErrorlevel,      // the program ended with errorlevel
    kProgramMissing,  // the DOS machine did not find the program
    kNone,            // nothing readable: the batch never got that far
  };
  Kind kind = Kind::kNone;
  int errorlevel = 0;
};

ErrorlevelRecord ReadErrorlevelRecord(std::string_view contents);

// What a DOS program printed, as host text: CR LF line ends become LF.
std::string HostTextFromDos(std::string_view dos_text);

// Up to count drive letters for the DOS machine's own drives, from Y down to
// A, none of them in used_letters (either case). Z is DOSBox's own drive.
std::vector<char> SpareDriveLetters(std::string_view used_letters,
                                    std::size_t count);

}  // namespace kelvaro::platform::dos_machine

#endif  // KELVARO_PLATFORM_DOS_MACHINE_MACHINE_SCRIPT_H_
