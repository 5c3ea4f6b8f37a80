/*
 * Carries out command lines against an in-memory host instead of starting processes.
 * RunCommandLine refuses or records the line, then passes it to the rename code or to RunArchiver
 * through a closure that a test's around_command may wrap or replace, and finally tells the
 * caller's view that an outside program ran.
 */
#include "support/fake_command_runner.h"

#include "command/interpreter.h"
#include "dos/dos_stamp.h"
#include "errors/error_number.h"
#include "platform/files/dos_view.h"

namespace kelvaro::testing {

std::int64_t FakeCommandRunner::ArchiverTime() {
  return platform::HostTimeOfDosStamp(
      platform::PackStamp({2026, 12, 22, 17, 0, 0}));
}

void FakeCommandRunner::FailArchiverOn(std::string dos_path) {
  refused_.insert(std::move(dos_path));
}

platform::CommandOutcome FakeCommandRunner::RunCommandLine(
    const std::string& line) {
  // Both refusals come before the recording, so command_lines() holds only lines that got past
  // them.
  platform::CheckLineLength(line, line_limit());
  if (start_failure) RaiseError(kIllegalFunctionCall);
  command_lines_.push_back(line);
  if (before_command) before_command(line);
  const CarryOut carry_out = [this, &line] {
    // The child's own view: its current directories at the roots, nothing
    // learned before.
    platform::DosViewFileSystem child(host_, drives_);
    const std::vector<std::string> words = command::SplitWords(line);
    // An empty line has no first word to test, so it goes to RunArchiver and ends there with
    // status 1.
    const int exit_status =
        !words.empty() && command::IsRenameCommand(words[0])
            ? command::CarryOutRename(words, child).exit_status
            : RunArchiver(words, child);
    return platform::CommandOutcome{true, exit_status, false, 0, {}};
  };
  const platform::CommandOutcome outcome =
      around_command ? around_command(line, carry_out) : carry_out();
  // Told even when around_command never called carry_out.
  files_.OutsideProgramRan();
  return outcome;
}

int FakeCommandRunner::RunArchiver(const std::vector<std::string>& words,
                                   platform::FileSystem& child) {
  // The refusal compares the path exactly as written, before it is resolved.
  if (words.size() != 3 || words[1] != "C" || refused_.contains(words[2])) {
    return 1;
  }
  std::string host_path;
  if (child.ResolveExistingPath(words[2], &host_path) != 0) return 1;
  platform::HostStatus status;
  if (host_.StatusOfPath(host_path, &status) != 0 ||
      status.type != platform::HostFileType::kRegularFile) {
    return 1;
  }
  host_.WriteFile(host_path,
                  host_.Content(host_path) + std::string(kConvertedMark),
                  ArchiverTime());
  return 0;
}

}  // namespace kelvaro::testing
