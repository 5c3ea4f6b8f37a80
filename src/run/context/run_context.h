// What the routines of a run work with: the shared state and the services
// through which the run reaches the console, the disks and the interpreter.
#ifndef KELVARO_RUN_CONTEXT_RUN_CONTEXT_H_
#define KELVARO_RUN_CONTEXT_RUN_CONTEXT_H_

#include "dosfs/dos_file_services.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"
#include "platform/terminal/terminal.h"
#include "run/console/console.h"
#include "run/context/run_state.h"

namespace kelvaro {

struct RunServices {
  Console& console;
  platform::Terminal& terminal;
  platform::BreakKey& break_key;
  dosfs::DosFileServices& dos;
  platform::FileSystem& files;
  platform::CommandRunner& commands;
};

class RunContext {
 public:
  explicit RunContext(const RunServices& services) : services_(services) {}

  RunState& state() { return state_; }
  const RunServices& services() const { return services_; }
  Console& console() { return services_.console; }

  // Called before every step: a pressed break key ends the run here.
  void StepBoundary() const {
    if (services_.break_key.Pressed()) throw BreakRequested{};
  }

  // Archives met that were left as they were because a step failed.
  void NoteUnconvertedArchive() { ++unconverted_archives_; }
  int unconverted_archives() const { return unconverted_archives_; }

 private:
  RunState state_;
  RunServices services_;
  int unconverted_archives_ = 0;
};

}  // namespace kelvaro

#endif  // KELVARO_RUN_CONTEXT_RUN_CONTEXT_H_
