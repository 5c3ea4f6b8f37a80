// Running a command line through the command interpreter, and waiting for it.
#ifndef KELVARO_PLATFORM_PROCESS_COMMAND_RUNNER_H_
#define KELVARO_PLATFORM_PROCESS_COMMAND_RUNNER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::platform {

class Environment;
class FileSystem;
class Terminal;
class BreakKey;

// The longest command line the interpreter takes: with "/C " before it and
// the carriage return after it, it fills the 127-character command tail.
inline constexpr std::size_t kMaxCommandLine = 124;

// The one home of that rule: whether the line fits the DOS command tail.
inline bool FitsDosCommandTail(std::string_view command_line) {
  return command_line.size() <= kMaxCommandLine;
}

// How long a line a runner lets through to the interpreter.
enum class LineLimit {
  // The design's: a line that does not fit the DOS command tail raises 5
  // ("Illegal function call") before anything runs.
  kDosCommandTail,
  // --keep-going: any line runs. A host program has no command tail; the
  // interpreter refuses a long line for a DOS program itself.
  kNone,
};

// Raises 5 for a line that `limit` does not let through.
void CheckLineLength(std::string_view command_line, LineLimit limit);

// The environment entry that names, to the programs a line runs, the
// descriptor on which a program may write one line of why it failed
// ("KELVARO_REASON_FD=5"). pak and the interpreter write there; the
// runner reads the last line back into CommandOutcome::reason. pak's own
// side (platform/archive_files/run_reason-posix.cc) spells the name too.
inline constexpr std::string_view kReasonDescriptorVariable =
    "KELVARO_REASON_FD";

struct CommandOutcome {
  bool exited = false;  // ended by itself, with exit_status
  int exit_status = 0;
  bool signaled = false;  // ended by signal_number
  int signal_number = 0;

  // The program's own words for why it failed, when it wrote them on the
  // reason descriptor: its last line, without the line end.
  std::string reason;

  bool Succeeded() const { return exited && exit_status == 0; }
};

// What was tried when the interpreter could not be started, for the user
// to mend the set-up.
struct InterpreterStartFailure {
  std::string interpreter;  // the program tried, or the name that found none
  std::string looked_for;   // where it was looked for
  std::string reason;       // the host's words for why it did not start
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command line through the interpreter and waits for it. Raises
  // 5 for a line its limit refuses (before anything runs) and for an
  // interpreter that cannot be started, 7 when memory is short to start it.
  virtual CommandOutcome RunCommandLine(const std::string& command_line) = 0;
  // Why the interpreter did not start, when the last RunCommandLine raised
  // for that reason; nothing otherwise.
  virtual std::optional<InterpreterStartFailure> LastStartFailure() const {
    return std::nullopt;
  }

  void SetLineLimit(LineLimit limit) { line_limit_ = limit; }
  LineLimit line_limit() const { return line_limit_; }

 private:
  LineLimit line_limit_ = LineLimit::kDosCommandTail;
};

// The interpreter is the first environment entry beginning exactly with
// "COMSPEC=" (a host path beginning with "/", or a DOS path resolved through
// the drives); without one it is kelvaro-command beside this program. While
// it runs the terminal is back in the mode the program found it and the
// break key belongs to the child; a child ended by SIGINT presses the break
// key for the program.
std::unique_ptr<CommandRunner> CreateHostCommandRunner(
    const Environment& environment, FileSystem& files, Terminal& terminal,
    BreakKey& break_key);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_COMMAND_RUNNER_H_
