// kelvaro-command: the command interpreter that the converter runs its
// command lines through, as "kelvaro-command /C <command line>".
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/dos_programs.h"
#include "command/interpreter.h"
#include "dos/terminal_text.h"
#include "platform/environment/environment.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/host_cache/host_file_system.h"
#include "platform/process/held_start.h"
#include "platform/process/program_exec.h"
#include "platform/process/reason_channel.h"

namespace {

using kelvaro::command::Invocation;
using kelvaro::command::LineResult;

// Every line may name files by their host paths or the words of the line,
// which may hold any byte: control bytes are escaped, so that none reaches
// the terminal, or a log read on one, as a command.
void PrintLine(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  std::fputs(kelvaro::platform::EscapedForTerminal(text).c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Where the DOS machine makes its private scratch area: TMPDIR when it
// names an absolute directory, else /tmp.
std::string ScratchParent(const kelvaro::platform::Environment& environment) {
  const std::optional<std::string> temporary =
      kelvaro::platform::LookupEntry(environment.Entries(), "TMPDIR");
  return temporary && temporary->starts_with('/') ? *temporary : "/tmp";
}

std::string SearchPath(const kelvaro::platform::Environment& environment) {
  return kelvaro::platform::LookupEntry(environment.Entries(), "PATH")
      .value_or(std::string(kelvaro::platform::kDefaultSearchPath));
}

}  // namespace

int main(int argc, char** argv) {
  const Invocation invocation = kelvaro::command::ParseInvocation(
      std::vector<std::string>(argv + 1, argv + argc));
  if (invocation.kind == Invocation::Kind::kNothing) return 0;
  if (invocation.kind == Invocation::Kind::kUsage) {
    PrintLine(stderr, std::string(kelvaro::command::kUsageText));
    return 2;
  }

  const kelvaro::platform::ProcessEnvironment environment;
  const std::unique_ptr<kelvaro::platform::ProgramExec> programs =
      kelvaro::platform::CreateHostProgramExec(environment);
  const std::unique_ptr<kelvaro::command::DosMachine> dos =
      kelvaro::command::CreateDosBoxMachine(SearchPath(environment),
                                            ScratchParent(environment));
  // The drives' current directories are those of the program that
  // started the interpreter. Both come from the environment alone.
  kelvaro::platform::DriveMap drives =
      kelvaro::platform::DriveMap::FromEnvironment(environment.Entries());
  drives.TakeCurrentDirectories(environment.Entries());
  // Started ahead of its turn, the line waits here, with nothing of it or
  // of the drives looked at yet; given up, it ends without a trace.
  int report = -1;
  if (!kelvaro::platform::WaitForRelease(environment.Entries(), &report)) {
    return 0;
  }
  LineResult result;
  {
    // The drives are let go before the program starts, so that it inherits
    // nothing of them.
    const std::unique_ptr<kelvaro::platform::FileSystem> files =
        kelvaro::platform::CreateHostFileSystem(std::move(drives));
    result = kelvaro::command::CarryOutLine(invocation.command_line, *files,
                                            *programs, *dos);
  }
  if (result.launch && result.launch->dos_line) {
    result = kelvaro::command::RunDosProgram(*dos, *result.launch->dos_line);
  } else if (result.launch) {
    result = kelvaro::command::StartHostProgram(
        *result.launch, *programs,
        [](const std::string& line) { PrintLine(stdout, line); });
  }
  for (const std::string& note : result.notes) PrintLine(stdout, note);
  PrintLine(stdout, result.message);
  // The run that started the line reports why it failed.
  if (result.exit_status != 0 && !result.message.empty()) {
    kelvaro::platform::PassReasonOn(result.message);
  }
  if (result.break_signal != 0) {
    kelvaro::command::EndBySignal(result.break_signal);
  }
  // All it printed is in its files before the run is told it is done.
  std::fflush(stdout);
  std::fflush(stderr);
  kelvaro::platform::ReportLineDone(report, result.exit_status);
  return result.exit_status;
}
