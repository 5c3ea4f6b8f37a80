// A command runner that starts nothing: it checks that the interpreter
// could be started, carries each line out the way the interpreter would,
// over a recording view of the drives, and gives the outcome the line
// would have had. REN is the interpreter's own, so its checks are the
// interpreter's and the rename is only planned; any other line is taken to
// be the archiver, found the DOS way, which is foreseen to refuse a file it
// could not rewrite in place and to convert any other.
#ifndef KELVARO_DRY_RUN_PREDICTING_COMMAND_RUNNER_H_
#define KELVARO_DRY_RUN_PREDICTING_COMMAND_RUNNER_H_

#include <optional>
#include <string>
#include <vector>

#include "command/dos_programs.h"
#include "command/interpreter.h"
#include "dry_run/recording_file_system.h"
#include "platform/process/access_check.h"
#include "platform/process/command_runner.h"
#include "platform/process/interpreter_lookup.h"
#include "platform/process/program_exec.h"

namespace kelvaro::dry_run {

// A command line that would have run, and how it would have ended.
struct PredictedLine {
  std::string command_line;
  int exit_status = 0;
  // What the interpreter would have printed, such as "Bad command or file
  // name"; empty when it would print nothing of its own.
  std::string message;
};

// What the interpreter's host would have given: its programs, the DOS
// machine (asked only which files are DOS programs) and whether DOSBox is
// there to run them.
struct InterpreterHost {
  const platform::ProgramExec& programs;
  const command::DosMachine& dos;
  bool dosbox_found = false;
};

class PredictingCommandRunner : public platform::CommandRunner {
 public:
  // `interpreter_view` is the drives as the interpreter would see them: a
  // view of its own, sharing the run's planned changes, whose current
  // directories are set from `run_drives` (the run's) before each line, as
  // the real runner hands them on. `interpreter` finds the interpreter as
  // the real runner does.
  PredictingCommandRunner(const platform::InterpreterLookup& interpreter,
                          const platform::AccessCheck& access,
                          RecordingFileSystem& interpreter_view,
                          const platform::DriveMap& run_drives,
                          InterpreterHost host);

  // Raises 5 for a line over 124 characters and for an interpreter that
  // could not be started, as the real runner does; runs nothing.
  platform::CommandOutcome RunCommandLine(
      const std::string& command_line) override;
  std::optional<platform::InterpreterStartFailure> LastStartFailure()
      const override {
    return last_start_failure_;
  }

  const std::vector<PredictedLine>& lines() const { return lines_; }

 private:
  void CheckInterpreterStarts();
  command::LineResult Predict(const std::string& command_line);
  command::LineResult PredictLaunch(const command::ProgramLaunch& launch,
                                    const std::string& command_line);

  void InheritCurrentDirectories();

  const platform::InterpreterLookup& interpreter_;
  const platform::AccessCheck& access_;
  RecordingFileSystem& files_;
  const platform::DriveMap& run_drives_;
  InterpreterHost host_;
  std::optional<platform::InterpreterStartFailure> last_start_failure_;
  std::vector<PredictedLine> lines_;
};

}  // namespace kelvaro::dry_run

#endif  // KELVARO_DRY_RUN_PREDICTING_COMMAND_RUNNER_H_
