// Which program the command lines run through, and what the user is told
// when it is not there: shared by the runner that starts it and by one that
// only checks that it could be started.
#ifndef KELVARO_PLATFORM_PROCESS_INTERPRETER_LOOKUP_H_
#define KELVARO_PLATFORM_PROCESS_INTERPRETER_LOOKUP_H_

#include <optional>
#include <string>

#include "platform/process/command_runner.h"

namespace kelvaro::platform {

class Environment;
class FileSystem;

// The interpreter is the first environment entry beginning exactly with
// "COMSPEC=" (a host path beginning with "/", or a DOS path resolved through
// the drives); without one, or with an empty one, it is kelvaro-command in
// own_directory.
class InterpreterLookup {
 public:
  InterpreterLookup(const Environment& environment, FileSystem& files,
                    std::string own_directory);

  // The host path of the interpreter, or nothing when COMSPEC names a DOS
  // path that does not resolve. A DOS path is resolved at every call: the
  // drives may have changed since the last one.
  std::optional<std::string> Locate() const;

  // What to tell when Locate found nothing.
  InterpreterStartFailure NotFound() const;
  // What to tell when the program at `tried` could not be started, with the
  // host's words for why.
  InterpreterStartFailure NotStarted(const std::string& tried,
                                     std::string reason) const;

  // The rules of a start, the same for the runner that starts the
  // interpreter and for one that only foresees the start. The host path to
  // start; when there is none, *failure says why and error 5 is raised.
  std::string LocateToStart(
      std::optional<InterpreterStartFailure>* failure) const;
  // The program at `tried` did not start, for the errno `error`: *failure
  // says why, and the error raised is 7 when memory was short to start it
  // (ENOMEM, EAGAIN), 5 for any other cause.
  [[noreturn]] void RaiseNotStarted(
      const std::string& tried, int error,
      std::optional<InterpreterStartFailure>* failure) const;

 private:
  const char* WhereLookedFor() const;

  FileSystem& files_;
  // Looked up once: the environment does not change during the run.
  const std::optional<std::string> comspec_;
  const std::string own_interpreter_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_INTERPRETER_LOOKUP_H_
