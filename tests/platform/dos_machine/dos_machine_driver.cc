// dos_machine_driver: runs one DOS command line through the DOS machine, for
// trying it by hand and for the benchmark (bench/dos_machine.sh).
//
//   dos_machine_driver [--cd X:\DIR] X=/host/root ... -- PROGRAM [ARG ...]
//
// X=/host/root maps drive X. PROGRAM is a DOS path on a mapped drive or a
// host path. An ARG of the form X:\... that names an existing host path (its
// names taken as written) is a file, plain when every name is an 8.3 name;
// any other ARG is text. What the program prints goes to standard output,
// notes and failures to standard error; the exit status is the errorlevel,
// 1 when the program did not run to its end, 2 for a usage error; a break
// ends the driver by that signal.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_machine/dos_run.h"
#include "platform/dos_machine/dosbox_names.h"

namespace {

using kelvaro::platform::dos_machine::DosCommandLine;
using kelvaro::platform::dos_machine::DosRunOutcome;
using kelvaro::platform::dos_machine::DriveState;
using kelvaro::platform::dos_machine::LineArgument;
using kelvaro::platform::dos_machine::NamedFile;

int Usage() {
  std::fputs(
      "usage: dos_machine_driver [--cd X:\\DIR] X=/host/root ... -- PROGRAM "
      "[ARG ...]\n",
      stderr);
  return 2;
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::vector<std::string> DosNames(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    const std::size_t separator = path.find('\\');
    if (separator != 0) names.emplace_back(path.substr(0, separator));
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  return names;
}

DriveState* DriveFor(std::vector<DriveState>& drives, char letter) {
  for (DriveState& drive : drives) {
    if (drive.letter == UpperLetter(letter)) return &drive;
  }
  return nullptr;
}

// The file a word names on a mapped drive, or nothing.
std::optional<NamedFile> FileNamedBy(std::vector<DriveState>& drives,
                                     const std::string& word) {
  if (word.size() < 3 || word[1] != ':' || word[2] != '\\') return std::nullopt;
  const DriveState* drive = DriveFor(drives, word[0]);
  if (drive == nullptr) return std::nullopt;
  NamedFile file;
  file.host_path = drive->host_root;
  file.dos_path = word;
  file.plain_all_the_way = true;
  for (const std::string& name : DosNames(std::string_view(word).substr(3))) {
    file.host_path += "/" + name;
    file.plain_all_the_way =
        file.plain_all_the_way &&
        kelvaro::platform::dos_machine::IsShownAsItself(name);
  }
  struct stat status = {};
  if (::stat(file.host_path.c_str(), &status) != 0) return std::nullopt;
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  DosCommandLine line;
  std::string current;
  int at = 1;
  for (; at < argc && std::string_view(argv[at]) != "--"; ++at) {
    const std::string word = argv[at];
    if (word == "--cd" && at + 1 < argc) {
      current = argv[++at];
    } else if (word.size() > 2 && word[1] == '=') {
      line.drives.push_back({UpperLetter(word[0]), word.substr(2), {}});
    } else {
      return Usage();
    }
  }
  if (at + 1 >= argc) return Usage();
  if (current.size() >= 2 && current[1] == ':') {
    line.current_drive = UpperLetter(current[0]);
    if (DriveState* drive = DriveFor(line.drives, current[0])) {
      drive->current_directory = DosNames(std::string_view(current).substr(2));
    }
  }
  const std::string program = argv[at + 1];
  if (std::optional<NamedFile> file = FileNamedBy(line.drives, program)) {
    line.program = *file;
  } else if (program.starts_with('/')) {
    line.program.host_path = program;
  } else {
    std::fprintf(stderr, "no such program: %s\n", program.c_str());
    return 1;
  }
  for (int i = at + 2; i < argc; ++i) {
    LineArgument argument;
    argument.text = argv[i];
    argument.file = FileNamedBy(line.drives, argument.text);
    line.arguments.push_back(std::move(argument));
  }

  kelvaro::platform::dos_machine::MachineSettings settings;
  const char* path = std::getenv("PATH");
  const std::optional<std::string> dosbox =
      kelvaro::platform::dos_machine::FindDosBox(path != nullptr ? path : "");
  if (!dosbox) {
    std::fputs("dosbox is not on the PATH\n", stderr);
    return 1;
  }
  settings.dosbox_program = *dosbox;
  if (const char* tmpdir = std::getenv("TMPDIR")) {
    settings.scratch_parent = tmpdir;
  }

  const DosRunOutcome outcome =
      kelvaro::platform::dos_machine::RunDosCommandLine(line, settings);
  for (const std::string& note : outcome.notes) {
    std::fprintf(stderr, "note: %s\n", note.c_str());
  }
  if (!outcome.message.empty()) {
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
  }
  if (outcome.ending == DosRunOutcome::Ending::kBroken) {
    kelvaro::platform::dos_machine::EndBySignal(outcome.signal_number);
  }
  return outcome.ExitStatus();
}
