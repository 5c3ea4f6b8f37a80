// kelvaro: the one-shot conversion run over drives C:, D: and E:.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "dosfs/dos_file_services.h"
#include "platform/dos/dos_version.h"
#include "platform/environment/environment.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"
#include "platform/terminal/terminal-posix.h"
#include "run/console/console.h"
#include "run/context/run_context.h"
#include "run/program_arguments.h"
#include "run/run_sequence.h"

namespace {

int RunConversion() {
  using namespace kelvaro;
  platform::ProcessEnvironment environment;
  std::unique_ptr<platform::FileSystem> files = platform::CreateHostFileSystem(
      platform::DriveMap::FromEnvironment(environment.Entries()));
  // The terminal's modes are put back when these go out of scope, whichever
  // way the run ended.
  platform::HostTerminal terminal;
  platform::HostBreakKey break_key;
  Console console(terminal);
  dosfs::DosFileServices dos(*files);
  std::unique_ptr<platform::CommandRunner> commands =
      platform::CreateHostCommandRunner(environment, *files, terminal,
                                        break_key);
  platform::HostVersionSource version;
  ConversionRun run(
      RunServices{console, terminal, break_key, dos, *files, *commands},
      environment, version);
  return run.Execute();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  switch (kelvaro::ReadArguments(arguments)) {
    case kelvaro::ArgumentsVerdict::kHelp:
      std::cout << kelvaro::UsageText();
      return 0;
    case kelvaro::ArgumentsVerdict::kVersion:
      std::cout << kelvaro::VersionText();
      return 0;
    case kelvaro::ArgumentsVerdict::kRefused:
      std::cerr << kelvaro::RefusalLine(arguments);
      return kelvaro::kExitBadArguments;
    case kelvaro::ArgumentsVerdict::kRun:
      break;
  }
  // The conversions go on when the screen or the log goes away (a pipe
  // whose reader ended, such as "kelvaro | head").
  kelvaro::platform::KeepRunningWhenOutputCloses();
  try {
    return RunConversion();
  } catch (const std::exception& error) {
    // Nothing of the run's own raises this: a fault of the library or the
    // host. The terminal has been given back by the time it gets here.
    std::cerr << "kelvaro: internal error: " << error.what() << '\n';
    return 1;
  }
}
