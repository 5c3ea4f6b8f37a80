// What the routines of a run work with: the shared state and the services
// through which the run reaches the console, the disks and the interpreter.
#ifndef KELVARO_CONTEXT_RUN_CONTEXT_H_
#define KELVARO_CONTEXT_RUN_CONTEXT_H_

#include "console/console.h"
#include "context/run_options.h"
#include "context/run_state.h"
#include "context/run_tally.h"
#include "context/undone_work.h"
#include "dosfs/dos_file_services.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"
#include "platform/terminal/terminal.h"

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
  explicit RunContext(const RunServices& services, RunOptions options = {})
      : services_(services), options_(options) {
    if (options_.keep_going) {
      state_.FoundDirs.SetUnbounded();
      state_.LevelDirs.SetUnbounded();
    }
  }

  RunState& state() { return state_; }
  const RunOptions& options() const { return options_; }
  const RunServices& services() const { return services_; }
  Console& console() { return services_.console; }

  // Called before every step: a pressed break key ends the run here.
  void StepBoundary() const {
    if (services_.break_key.Pressed()) throw BreakRequested{};
  }

  // What the run counts, for its progress and its summary.
  RunTally& tally() { return tally_; }
  const RunTally& tally() const { return tally_; }
  // The counts as they stand, in the terminal's window title.
  void ShowProgress() {
    services_.console.SetTitle(
        ProgressTitle(tally_, undone_.archives().size()));
  }

  // What the run left undone, for the report after its last screen.
  UndoneWork& undone() { return undone_; }
  const UndoneWork& undone() const { return undone_; }

 private:
  RunState state_;
  RunServices services_;
  RunOptions options_;
  UndoneWork undone_;
  RunTally tally_;
};

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_RUN_CONTEXT_H_
