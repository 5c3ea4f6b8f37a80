// The DOS machine as the command interpreter uses it: it tells a DOS
// program from a host one and runs one command line's DOS program under
// DOSBox (docs/dos-machine.md). Tests put a machine of their own in its
// place.
#ifndef KELVARO_COMMAND_DOS_PROGRAMS_H_
#define KELVARO_COMMAND_DOS_PROGRAMS_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_machine/dos_run.h"

namespace kelvaro::command {

namespace dos_machine = platform::dos_machine;

class DosMachine {
 public:
  virtual ~DosMachine() = default;

  // What the host file is, by one look: no regular file, a DOS program (a
  // regular file named .COM or .BAT, or one that begins with an MZ header)
  // or another regular file, which may be a host program.
  virtual dos_machine::HostFileKind Classify(
      const std::string& host_path) const = 0;

  // Runs the line's DOS program once and waits for it; Ctrl+C and the
  // other break signals end it and give an outcome that says so.
  virtual dos_machine::DosRunOutcome Run(
      const dos_machine::DosCommandLine& line) = 0;
};

// What a DOS program's line ends with when no dosbox is on the PATH: the
// program named as its line named it.
std::string NeedsDosBoxMessage(const dos_machine::NamedFile& program);

// DOSBox found along the PATH value, with its private scratch area made in
// scratch_parent and the program's output on standard output. Without a
// dosbox program every run fails with a message that says so. DOSBox is
// looked for only when a DOS program is to run: a line that runs a host
// program or REN pays nothing for it.
std::unique_ptr<DosMachine> CreateDosBoxMachine(std::string_view path_value,
                                                std::string scratch_parent);

// Ends this process by the signal, with its default action, so that whoever
// started the interpreter sees it broken off, as by a host program that
// Ctrl+C ended.
[[noreturn]] void EndBySignal(int signal_number);

}  // namespace kelvaro::command

#endif  // KELVARO_COMMAND_DOS_PROGRAMS_H_
