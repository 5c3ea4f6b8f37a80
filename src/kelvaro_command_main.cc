// kelvaro-command: the command interpreter that the converter runs its
// command lines through, as "kelvaro-command /C <command line>".
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "platform/environment/environment.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/process/program_exec.h"

namespace {

using kelvaro::command::Invocation;
using kelvaro::command::LineResult;

void PrintLine(std::FILE* stream, const std::string& text) {
  // An empty message prints nothing at all, not even a line end.
  if (text.empty()) return;
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

// Carries out one command line, either within this process or by handing over to an outside
// program. CarryOutLine decides which: a result with a launch set goes on to Exec, any other
// already holds the message and exit status to finish with.
int main(int argc, char** argv) {
  const Invocation invocation = kelvaro::command::ParseInvocation(
      std::vector<std::string>(argv + 1, argv + argc));
  // An invocation with nothing to do succeeds silently, before the environment or the drives are
  // touched.
  if (invocation.kind == Invocation::Kind::kNothing) return 0;
  if (invocation.kind == Invocation::Kind::kUsage) {
    PrintLine(stderr, std::string(kelvaro::command::kUsageText));
    return 2;
  }

  const kelvaro::platform::ProcessEnvironment environment;
  const std::unique_ptr<kelvaro::platform::ProgramExec> programs =
      kelvaro::platform::CreateHostProgramExec(environment);
  // Declared outside the block because the launch details must outlive the drives.
  LineResult result;
  {
    // The drives are let go before the program starts, so that it inherits
    // nothing of them.
    const std::unique_ptr<kelvaro::platform::FileSystem> files =
        kelvaro::platform::CreateHostFileSystem(
            kelvaro::platform::DriveMap::FromEnvironment(
                environment.Entries()));
    result = kelvaro::command::CarryOutLine(invocation.command_line, *files,
                                            *programs);
  }
  if (result.launch) {
    // Any return from Exec counts as a failed launch. The result is replaced only afterwards,
    // since Exec reads its path and arguments from it, and the failure's message and status are
    // then reported below.
    programs->Exec(result.launch->host_path, result.launch->argv);
    result = kelvaro::command::LaunchFailed();
  }
  PrintLine(stdout, result.message);
  return result.exit_status;
}
