/*
 * Turns the plan of one DOSBox run into configuration and batch text, and interprets what the run
 * leaves behind. MakeScripts makes the three refusal checks first and calls ConfigText and
 * BatchText only when none objects, so those two paste paths, names and arguments in without
 * quoting or checking them again. The last steps of the batch text store the errorlevel in the
 * form that ReadErrorlevelRecord parses, so writer and reader have to change together. The
 * functions keep no state between calls and work on strings alone.
 */
#include "platform/dos_machine/machine_script.h"

#include <algorithm>

#include "dos/ascii.h"
#include "dos/joined.h"
#include "platform/dos_machine/dosbox_names.h"

namespace kelvaro::platform::dos_machine {
namespace {

// Everything DOSBox would otherwise open or emulate is switched off: no
// sound (without it DOSBox can wait for an audio device), no MIDI, joystick,
// serial ports or network, no keyboard layout to load. The CPU runs as fast
// as the host allows, and DOSBox keeps its normal priority. A DOSBox error
// ends DOSBox instead of waiting for a key.
constexpr std::string_view kSettings =
    "[sdl]\r\n"
    "output=surface\r\n"
    "waitonerror=false\r\n"
    "priority=normal,normal\r\n"
    "[dosbox]\r\n"
    "memsize=16\r\n"
    "[cpu]\r\n"
    "core=auto\r\n"
    "cycles=max\r\n"
    "[mixer]\r\n"
    "nosound=true\r\n"
    "[midi]\r\n"
    "mpu401=none\r\n"
    "mididevice=none\r\n"
    "[sblaster]\r\n"
    "sbtype=none\r\n"
    "[gus]\r\n"
    "gus=false\r\n"
    "[speaker]\r\n"
    "pcspeaker=false\r\n"
    "tandy=off\r\n"
    "disney=false\r\n"
    "[joystick]\r\n"
    "joysticktype=none\r\n"
    "[serial]\r\n"
    "serial1=disabled\r\n"
    "serial2=disabled\r\n"
    "serial3=disabled\r\n"
    "serial4=disabled\r\n"
    "[dos]\r\n"
    "keyboardlayout=none\r\n"
    "[ipx]\r\n"
    "ipx=false\r\n";

constexpr std::string_view kLineEnd = "\r\n";

// Upper case only: a plan with the letter 'c' is refused, not folded to 'C', which lets the other
// checks compare letters directly.
bool IsDriveLetter(char letter) { return letter >= 'A' && letter <= 'Y'; }

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

std::string SessionPath(char session_drive, std::string_view name) {
  return DriveRoot(session_drive) + std::string(name);
}

bool IsMounted(const MachinePlan& plan, char letter) {
  return std::any_of(plan.mounts.begin(), plan.mounts.end(),
                     [letter](const Mount& m) { return m.letter == letter; });
}

// Collects the letters met so far in seen, so the second mount of a letter is the one reported. An
// unset session_drive (0) is caught by the last check, since a mount with letter 0 has already
// been refused in the loop.
std::string MountRefusal(const MachinePlan& plan) {
  std::string seen;
  for (const Mount& mount : plan.mounts) {
    if (!IsDriveLetter(mount.letter)) {
      return "the DOS machine has no drive " + std::string(1, mount.letter);
    }
    if (seen.find(mount.letter) != std::string::npos) {
      return "drive " + std::string(1, mount.letter) + ": is mounted twice";
    }
    seen += mount.letter;
    if (!IsMountablePath(mount.host_directory)) {
      return "the host directory " + mount.host_directory +
             " cannot be named on a MOUNT line";
    }
  }
  if (!IsMounted(plan, plan.session_drive)) {
    return "the session drive is not mounted";
  }
  return {};
}

std::string DirectoryRefusal(const MachinePlan& plan) {
  for (const CurrentDirectory& directory : plan.current_directories) {
    if (!IsMounted(plan, directory.letter)) {
      return "a current directory is set on a drive that is not mounted";
    }
    for (const std::string& name : directory.components) {
      // The name must already be in upper case: "Tools" is refused here, not turned into "TOOLS".
      if (!IsShownAsItself(name) || UpperAscii(name) != name) {
        return "the directory name " + name + " cannot be put on a batch line";
      }
    }
  }
  if (plan.current_drive != 0 && !IsMounted(plan, plan.current_drive)) {
    return "the current drive is not mounted";
  }
  return {};
}

std::string CommandRefusal(const MachinePlan& plan) {
  // IsQuietDosPath accepts a bare root such as C:\, which names no program; the length test rules
  // that out.
  if (plan.program.size() <= 3 || !IsQuietDosPath(plan.program)) {
    return "the program's DOS path " + plan.program +
           " cannot be put on a batch line";
  }
  std::size_t tail = 0;
  for (const std::string& argument : plan.arguments) {
    const std::string refusal = ArgumentRefusal(argument);
    if (!refusal.empty()) return refusal;
    // Each argument costs its length plus the blank that ProgramLine puts before it: "A" and
    // "B.TXT" make 2 + 6 = 8. A single argument of 125 characters just fits the limit of 126.
    tail += 1 + argument.size();
  }
  if (tail > kLongestCommandTail) {
    return "the command line is longer than DOS takes (" +
           std::to_string(tail) + " characters after the program, " +
           std::to_string(kLongestCommandTail) + " at most)";
  }
  return {};
}

// The MOUNT lines have to come before the CALL, because the batch file itself lies on one of the
// mounted drives.
std::string ConfigText(const MachinePlan& plan) {
  std::string text(kSettings);
  text += "[autoexec]\r\n@ECHO OFF\r\n";
  for (const Mount& mount : plan.mounts) {
    // The trailing "/" is DOSBox's own form of a directory to mount.
    text += "MOUNT " + std::string(1, mount.letter) + " " +
            mount.host_directory + "/" + std::string(kLineEnd);
  }
  // CALL brings control back to the start-up commands when the batch file ends; without it the
  // EXIT below would not be reached and DOSBox would stay open.
  text += "CALL " + SessionPath(plan.session_drive, kBatchFile) +
          std::string(kLineEnd);
  text += "EXIT\r\n";
  return text;
}

// A batch program needs CALL for the same reason as RUN.BAT does: started plainly it would not
// return, and the lines that record the errorlevel would not run.
std::string ProgramLine(const MachinePlan& plan) {
  std::string line;
  if (plan.program_kind == ProgramKind::kBatch) line += "CALL ";
  line += plan.program;
  for (const std::string& argument : plan.arguments) line += " " + argument;
  // Standard input from NUL: a program that reads it gets no answer instead
  // of waiting for a keyboard nobody can type on.
  line += " <NUL >" + SessionPath(plan.session_drive, kOutputFile);
  return line;
}

// Order matters here: directories and drive are set before the program is looked for, and nothing
// that could change the errorlevel may come between the program and the lines that record it.
// Session files are named with their drive, so changing the current drive does not affect where
// they are found.
std::string BatchText(const MachinePlan& plan) {
  std::vector<std::string> lines = {"@ECHO OFF"};
  for (const CurrentDirectory& directory : plan.current_directories) {
    // No components means the root of the drive, so no CD line is written.
    if (directory.components.empty()) continue;
    lines.push_back("CD " + DriveRoot(directory.letter) +
                    Joined(directory.components, "\\"));
  }
  if (plan.current_drive != 0) {
    lines.push_back(std::string(1, plan.current_drive) + ":");
  }
  const std::string record = SessionPath(plan.session_drive, kRecordFile);
  // A missing program jumps over both the preset and the program line, so the record says M
  // instead of an errorlevel that the preset left.
  lines.push_back("IF NOT EXIST " + plan.program + " GOTO MISSING");
  // A batch program keeps DOS's own rule: the errorlevel is whatever its
  // last program left, 0 when it runs none.
  if (plan.program_kind == ProgramKind::kExecutable) {
    lines.push_back(SessionPath(plan.session_drive, kPresetFile));
  }
  lines.push_back(ProgramLine(plan));
  for (std::string& line : ErrorlevelRecordLines(record)) {
    lines.push_back(std::move(line));
  }
  // Without this jump the batch would run on into the MISSING part and overwrite the errorlevel
  // record with M.
  lines.push_back("GOTO END");
  lines.push_back(":MISSING");
  lines.push_back("ECHO M>" + record);
  lines.push_back(":END");
  return Joined(lines, kLineEnd) + std::string(kLineEnd);
}

}  // namespace

MachineScripts MakeScripts(const MachinePlan& plan) {
  MachineScripts scripts;
  // All three checks run before the loop starts; their order decides only which refusal is
  // reported when several apply.
  for (const std::string& refusal :
       {MountRefusal(plan), DirectoryRefusal(plan), CommandRefusal(plan)}) {
    if (!refusal.empty()) {
      scripts.refusal = refusal;
      return scripts;
    }
  }
  scripts.config = ConfigText(plan);
  scripts.batch = BatchText(plan);
  return scripts;
}

std::string_view PresetProgram() {
  // A braced list gets no terminating zero, so sizeof is exactly the five bytes of the program.
  // Static storage keeps the returned view valid after the call.
  static constexpr char kBytes[] = {'\xB8', '\xFF', '\x4C', '\xCD', '\x21'};
  return std::string_view(kBytes, sizeof kBytes);
}

std::string ArgumentRefusal(std::string_view argument) {
  if (argument.empty()) return "an empty argument cannot be given to DOS";
  for (const char c : argument) {
    // Taken as unsigned, so that a byte from 0x80 up is not negative and mistaken for a control
    // character where char is signed; such bytes are accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == ' ') {
      return "the argument " + std::string(argument) +
             " holds a blank or control character";
    }
    if (std::string_view("%<>|&^\"").find(c) != std::string_view::npos) {
      return "the argument " + std::string(argument) + " holds '" +
             std::string(1, c) +
             "', which a DOS batch line would act on; it is not run";
    }
  }
  return {};
}

bool IsMountablePath(std::string_view host_path) {
  if (host_path.empty() || host_path.front() != '/') return false;
  for (const char c : host_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       IsAsciiDigit(c) || c == '/' || c == '.' || c == '_' ||
                       c == '-';
    if (!plain) return false;
  }
  return true;
}

bool IsQuietDosPath(std::string_view dos_path) {
  // The length is tested first, which keeps the index and both substr calls within the text.
  if (dos_path.size() < 3 || !IsDriveLetter(dos_path[0]) ||
      dos_path.substr(1, 2) != ":\\") {
    return false;
  }
  std::string_view rest = dos_path.substr(3);
  while (!rest.empty()) {
    const std::size_t separator = rest.find('\\');
    const std::string_view name = rest.substr(0, separator);
    if (!IsShownAsItself(name) || UpperAscii(name) != name) return false;
    if (separator == std::string_view::npos) break;
    rest = rest.substr(separator + 1);
    if (rest.empty()) return false;  // a trailing "\"
  }
  return true;
}

// For errorlevel 137 the test for 100 sets KVH=1, those for 110 to 130 leave KVT=3 and those for
// 131 to 137 leave KVO=7, giving L137. The tests must stay in ascending order, since the last one
// that holds wins, and each round needs the digits found before it.
std::vector<std::string> ErrorlevelRecordLines(std::string_view record_path) {
  std::vector<std::string> lines = {"SET KVH=0", "IF ERRORLEVEL 100 SET KVH=1",
                                    "IF ERRORLEVEL 200 SET KVH=2", "SET KVT=0"};
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string d = std::to_string(digit);
    // 260 and up only exist below 200; the guard keeps them from wrapping.
    const std::string guard = digit > 5 ? "IF NOT %KVH%==2 " : "";
    lines.push_back(guard + "IF ERRORLEVEL %KVH%" + d + "0 SET KVT=" + d);
  }
  lines.push_back("SET KVO=0");
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string d = std::to_string(digit);
    // Only after the digits 25 can the last digit pass 255. Unguarded, the tests for 256 to 259
    // would count as 0 to 3, and errorlevel 250 would be recorded as 259.
    const std::string guard = digit > 5 ? "IF NOT %KVH%%KVT%==25 " : "";
    lines.push_back(guard + "IF ERRORLEVEL %KVH%%KVT%" + d + " SET KVO=" + d);
  }
  lines.push_back("ECHO L%KVH%%KVT%%KVO%>" + std::string(record_path));
  return lines;
}

// Anything but M or L with three digits up to 255 leaves the kind at kNone: "L137" with a line end
// gives 137, while "L42", "L300" and an empty text give kNone.
ErrorlevelRecord ReadErrorlevelRecord(std::string_view contents) {
  std::size_t end = contents.size();
  while (end > 0 && std::string_view("\r\n \x1A").find(contents[end - 1]) !=
                        std::string_view::npos) {
    --end;
  }
  const std::string_view record = contents.substr(0, end);
  ErrorlevelRecord result;
  if (record == "M") {
    result.kind = ErrorlevelRecord::Kind::kProgramMissing;
    return result;
  }
  if (record.size() != 4 || record[0] != 'L' ||
      !std::all_of(record.begin() + 1, record.end(), IsAsciiDigit)) {
    return result;
  }
  const int value =
      (record[1] - '0') * 100 + (record[2] - '0') * 10 + (record[3] - '0');
  if (value > 255) return result;
  result.kind = ErrorlevelRecord::Kind::kErrorlevel;
  result.errorlevel = value;
  return result;
}

// Only a CR directly before an LF is dropped. A lone CR stays, and CR CR LF becomes CR LF, as just
// the second CR has the LF behind it.
std::string HostTextFromDos(std::string_view dos_text) {
  std::string text;
  text.reserve(dos_text.size());
  for (std::size_t i = 0; i < dos_text.size(); ++i) {
    if (dos_text[i] == '\r' && i + 1 < dos_text.size() &&
        dos_text[i + 1] == '\n') {
      continue;
    }
    text += dos_text[i];
  }
  return text;
}

// May return fewer letters than count when too few are free. With "cy" in use and a count of 2 the
// result is X, W.
std::vector<char> SpareDriveLetters(std::string_view used_letters,
                                    std::size_t count) {
  const std::string used = UpperAscii(used_letters);
  std::vector<char> letters;
  for (char letter = 'Y'; letter >= 'A' && letters.size() < count; --letter) {
    if (used.find(letter) == std::string::npos) letters.push_back(letter);
  }
  return letters;
}

}  // namespace kelvaro::platform::dos_machine
