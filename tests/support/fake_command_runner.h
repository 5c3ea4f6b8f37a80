// Command lines carried out over the in-memory host, as the interpreter
// would carry them out on the machine: REN through the interpreter's own
// code, over a DOS view of the drives of its own as the child process has
// one; any other line is the archiver, "<program> C <DOS path>", which
// rewrites the file it names in its converted form and gives it the time it
// ran at. Every line is recorded.
#ifndef KELVARO_TESTS_SUPPORT_FAKE_COMMAND_RUNNER_H_
#define KELVARO_TESTS_SUPPORT_FAKE_COMMAND_RUNNER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"
#include "support/in_memory_host.h"

namespace kelvaro::testing {

class FakeCommandRunner : public platform::CommandRunner {
 public:
  // What the archiver appends to the bytes of a file it converted.
  static constexpr std::string_view kConvertedMark = " (converted)";
  // When the archiver runs: 22 December 2026, 17:00 local time.
  static std::int64_t ArchiverTime();

  // `files` is the caller's view, told after each line that an outside
  // program ran; `drives` are the roots the child's view starts from.
  FakeCommandRunner(InMemoryHost& host, platform::FileSystem& files,
                    platform::DriveMap drives)
      : host_(host), files_(files), drives_(std::move(drives)) {}

  // The archiver refuses the file of this DOS path (as written in the line)
  // with exit status 1 and leaves it alone, as it refuses anything that is
  // no file.
  void FailArchiverOn(std::string dos_path);
  // Runs before each line is carried out (e.g. to press the break key).
  std::function<void(const std::string&)> before_command;
  // When set, stands for each line: given the line and the way this fake
  // carries it out, it gives the line's outcome (an archiver that does
  // nothing, one killed after its work, ...).
  using CarryOut = std::function<platform::CommandOutcome()>;
  std::function<platform::CommandOutcome(const std::string& line,
                                         const CarryOut& carry_out)>
      around_command;
  // When set, the interpreter cannot be started: every line raises 5 and
  // LastStartFailure tells this.
  std::optional<platform::InterpreterStartFailure> start_failure;

  const std::vector<std::string>& command_lines() const {
    return command_lines_;
  }
  void ForgetCommandLines() { command_lines_.clear(); }

  // Raises 5 for a line over 124 characters before anything runs, as the
  // interpreter's runner does.
  platform::CommandOutcome RunCommandLine(const std::string& line) override;
  std::optional<platform::InterpreterStartFailure> LastStartFailure()
      const override {
    return start_failure;
  }

 private:
  int RunArchiver(const std::vector<std::string>& words,
                  platform::FileSystem& child);

  InMemoryHost& host_;
  platform::FileSystem& files_;
  platform::DriveMap drives_;
  std::set<std::string> refused_;
  std::vector<std::string> command_lines_;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_FAKE_COMMAND_RUNNER_H_
