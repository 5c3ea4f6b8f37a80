// Running a command line through the command interpreter, and waiting for it.
#ifndef KELVARO_PLATFORM_PROCESS_COMMAND_RUNNER_H_
#define KELVARO_PLATFORM_PROCESS_COMMAND_RUNNER_H_

#include <memory>
#include <optional>
#include <string>

namespace kelvaro::platform {

class Environment;
class FileSystem;
class Terminal;
class BreakKey;

// The longest command line the interpreter takes: with "/C " before it and
// the carriage return after it, it fills the 127-character command tail.
inline constexpr std::size_t kMaxCommandLine = 124;

struct CommandOutcome {
  bool exited = false;  // ended by itself, with exit_status
  int exit_status = 0;
  bool signaled = false;  // ended by signal_number
  int signal_number = 0;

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
  // 5 for a line over 124 characters (before anything runs) and for an
  // interpreter that cannot be started, 7 when memory is short to start it.
  virtual CommandOutcome RunCommandLine(const std::string& command_line) = 0;
  // Why the interpreter did not start, when the last RunCommandLine raised
  // for that reason; nothing otherwise.
  virtual std::optional<InterpreterStartFailure> LastStartFailure() const {
    return std::nullopt;
  }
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
