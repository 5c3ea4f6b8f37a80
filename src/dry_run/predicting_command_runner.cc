#include "dry_run/predicting_command_runner.h"

#include <utility>

#include "command/arguments.h"
#include "errors/error_number.h"

namespace kelvaro::dry_run {
namespace {

// The exit status of a program that refused its work, and of the
// interpreter when the line failed before any program started.
constexpr int kRefused = 1;

command::LineResult Ended(int exit_status, std::string message = {}) {
  command::LineResult result;
  result.exit_status = exit_status;
  result.message = std::move(message);
  return result;
}

}  // namespace

PredictingCommandRunner::PredictingCommandRunner(
    const platform::InterpreterLookup& interpreter,
    const platform::AccessCheck& access, RecordingFileSystem& interpreter_view,
    const platform::DriveMap& run_drives, InterpreterHost host)
    : interpreter_(interpreter),
      access_(access),
      files_(interpreter_view),
      run_drives_(run_drives),
      host_(host) {}

platform::CommandOutcome PredictingCommandRunner::RunCommandLine(
    const std::string& command_line) {
  last_start_failure_.reset();
  platform::CheckLineLength(command_line, line_limit());
  CheckInterpreterStarts();
  InheritCurrentDirectories();
  const command::LineResult result = Predict(command_line);
  lines_.push_back({command_line, result.exit_status, result.message});
  platform::CommandOutcome outcome;
  outcome.exited = true;
  outcome.exit_status = result.exit_status;
  // As the interpreter tells its own refusals.
  if (result.exit_status != 0) outcome.reason = result.message;
  return outcome;
}

// The interpreter starts in the current directories the run has reached,
// handed on as the real runner hands them: drives at their roots give none.
void PredictingCommandRunner::InheritCurrentDirectories() {
  platform::DriveMap& drives = files_.Drives();
  for (const char letter : drives.MappedLetters()) {
    drives.SetCurrentDirectory(letter, {});
  }
  drives.TakeCurrentDirectories(run_drives_.CurrentDirectoryEntries());
}

// As the real runner fails: the interpreter not found, or found in a form
// that would not start (7, memory short to start it, cannot be foreseen).
void PredictingCommandRunner::CheckInterpreterStarts() {
  const std::string interpreter =
      interpreter_.LocateToStart(&last_start_failure_);
  if (const int error = access_.StartError(interpreter)) {
    interpreter_.RaiseNotStarted(interpreter, error, &last_start_failure_);
  }
}

command::LineResult PredictingCommandRunner::Predict(
    const std::string& command_line) {
  command::LineResult result =
      command::CarryOutLine(command_line, files_, host_.programs, host_.dos);
  if (!result.launch) return result;
  return PredictLaunch(*result.launch, command_line);
}

// The program the line would start. Every DOS path of its line names a file
// for the archiver to rewrite in place: one that is not there, that it
// could not write, or not make anew beside itself, it refuses.
command::LineResult PredictingCommandRunner::PredictLaunch(
    const command::ProgramLaunch& launch, const std::string& command_line) {
  if (launch.dos_line) {
    if (!host_.dosbox_found) {
      return Ended(kRefused,
                   command::NeedsDosBoxMessage(launch.dos_line->program));
    }
  } else if (const int error = access_.StartError(launch.host_path)) {
    return command::LaunchFailed({false, error});
  }
  const std::vector<std::string> words = command::SplitWords(command_line);
  std::vector<std::string> rewritten;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!command::IsDosPathArgument(words[i])) continue;
    if (files_.CheckRewritable(words[i]) != 0) return Ended(kRefused);
    rewritten.push_back(words[i]);
  }
  // What the program would leave behind: each file in its new form.
  for (const std::string& path : rewritten) files_.PlanRewrite(path);
  return Ended(0);
}

}  // namespace kelvaro::dry_run
