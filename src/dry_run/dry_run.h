// The parts that a dry run puts in place of the command runner and of the
// drives' writes, over the run's own view of the drives: the run above them
// goes its whole way, and nothing on the drives is changed or started.
#ifndef KELVARO_DRY_RUN_DRY_RUN_H_
#define KELVARO_DRY_RUN_DRY_RUN_H_

#include <memory>
#include <string>

#include "command/dos_programs.h"
#include "dry_run/planned_changes.h"
#include "dry_run/predicting_command_runner.h"
#include "dry_run/recording_file_system.h"
#include "platform/environment/environment.h"
#include "platform/files/file_system.h"
#include "platform/process/access_check.h"
#include "platform/process/interpreter_lookup.h"
#include "platform/process/program_exec.h"

namespace kelvaro::dry_run {

class DryRun {
 public:
  // `drives` is the run's view of the drives, read and never written.
  DryRun(const platform::Environment& environment,
         platform::FileSystem& drives);
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  // What the run is to be given in place of the drives and the runner.
  platform::FileSystem& files() { return run_view_; }
  platform::CommandRunner& commands() { return commands_; }

  const PlannedChanges& changes() const { return changes_; }

 private:
  PlannedChanges changes_;
  std::unique_ptr<platform::AccessCheck> access_;
  RecordingFileSystem run_view_;
  // The interpreter's own view of the drives, each at its root.
  std::unique_ptr<platform::FileSystem> interpreter_drives_;
  RecordingFileSystem interpreter_view_;
  std::unique_ptr<platform::ProgramExec> programs_;
  std::unique_ptr<command::DosMachine> dos_;
  platform::InterpreterLookup interpreter_;
  PredictingCommandRunner commands_;
};

// The line that ends a dry run's output: after the report of what a real
// run would leave undone when `left_undone` (the run printed it above),
// else saying that nothing would be left when the run `reached_its_end`.
std::string ClosingLine(bool left_undone, bool reached_its_end);

}  // namespace kelvaro::dry_run

#endif  // KELVARO_DRY_RUN_DRY_RUN_H_
