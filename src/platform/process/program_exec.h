// Starting an outside program from the command interpreter: the host's
// command search path, the test that a host file can be run, and the
// replacement of this process by the program. No shell takes part: the
// program gets its arguments exactly as given.
#ifndef KELVARO_PLATFORM_PROCESS_PROGRAM_EXEC_H_
#define KELVARO_PLATFORM_PROCESS_PROGRAM_EXEC_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

class Environment;

// Why a program could not replace this process: the directory it was to
// start in could not be entered, or the program could not be executed.
struct ExecFailure {
  bool entering_directory = false;
  int error = 0;  // the errno
};

// The directory a program starts in: a root, reached as its host path says
// (a link above a drive's root is the user's own and is followed), and the
// host names below it, each entered through the descriptor of the one
// above and never through a link. So no tree is too deep to start in, and
// no link swapped into it leads the program elsewhere.
struct StartDirectory {
  std::string root = "/";
  std::vector<std::string> names;

  // The root and the names joined by "/": what the program is told in PWD.
  std::string HostPath() const;
};

class ProgramExec {
 public:
  virtual ~ProgramExec() = default;

  // The directories of the command search path, in order.
  virtual const std::vector<std::string>& SearchDirectories() const = 0;

  // Whether this process may execute host_path, which names a regular file
  // (after symbolic links): the caller has looked at the file already.
  virtual bool MayExecute(const std::string& host_path) const = 0;

  // Replaces this process by the program at host_path, with argv and the
  // environment this process was started with, in the directory. Each of
  // `entries` ("NAME=value") takes the place of the entry of its name.
  // Returns only when that fails.
  virtual ExecFailure Exec(const std::string& host_path,
                           const std::vector<std::string>& argv,
                           const StartDirectory& directory,
                           const std::vector<std::string>& entries) = 0;
};

// The search used when the environment has no PATH entry.
inline constexpr std::string_view kDefaultSearchPath =
    "/usr/local/bin:/usr/bin:/bin";

// The directories of a PATH value, in order. Empty and relative entries are
// left out, so that whatever directory the interpreter was started in never
// supplies a program; a directory named again is left out, since it can
// find nothing the first naming did not.
std::vector<std::string> SplitSearchPath(std::string_view path_value);

// The host's programs, searched along the PATH entry of the environment.
std::unique_ptr<ProgramExec> CreateHostProgramExec(
    const Environment& environment);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_PROGRAM_EXEC_H_
