// kelvaro: the one-shot conversion run over drives C:, D: and E:.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "context/run_context.h"
#include "dos/dos_version.h"
#include "dosfs/dos_file_services.h"
#include "dry_run/dry_run.h"
#include "platform/environment/environment.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/host_cache/host_file_system.h"
#include "platform/process/command_runner.h"
#include "platform/terminal/terminal-posix.h"
#include "run/program_arguments.h"
#include "run/run_sequence.h"

namespace {

enum class Mode { kConvert, kDryRun };

// Below whatever the run printed last, after a blank line.
void PrintClosingParagraph(kelvaro::Console& console, const std::string& text) {
  console.StartNewLine();
  console.PrintBlankLine();
  console.PrintParagraph(text);
}

int RunConversion(Mode mode) {
  using namespace kelvaro;
  platform::ProcessEnvironment environment;
  std::unique_ptr<platform::FileSystem> drives = platform::CreateHostFileSystem(
      platform::DriveMap::FromEnvironment(environment.Entries()));
  // The terminal's modes are put back when these go out of scope, whichever
  // way the run ended.
  platform::HostTerminal terminal;
  platform::HostBreakKey break_key;
  Console console(terminal);

  // A dry run reads the same drives through parts that keep every write
  // instead of doing it and that start no program; the run itself is the
  // same either way.
  std::optional<dry_run::DryRun> dry;
  if (mode == Mode::kDryRun) dry.emplace(environment, *drives);
  platform::FileSystem& files = dry ? dry->files() : *drives;
  std::unique_ptr<platform::CommandRunner> host_commands;
  if (!dry) {
    host_commands = platform::CreateHostCommandRunner(environment, files,
                                                      terminal, break_key);
  }
  platform::CommandRunner& commands = dry ? dry->commands() : *host_commands;

  dosfs::DosFileServices dos(files);
  platform::HostVersionSource version;
  ConversionRun run(
      RunServices{console, terminal, break_key, dos, files, commands},
      environment, version);
  const int exit_code = run.Execute();
  if (dry) {
    PrintClosingParagraph(console,
                          dry_run::ClosingLine(!run.undone().empty(),
                                               exit_code == kExitConverted));
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  Mode mode = Mode::kConvert;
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
    case kelvaro::ArgumentsVerdict::kDryRun:
      mode = Mode::kDryRun;
      break;
    case kelvaro::ArgumentsVerdict::kRun:
      break;
  }
  // The conversions go on when the screen or the log goes away (a pipe
  // whose reader ended, such as "kelvaro | head").
  kelvaro::platform::KeepRunningWhenOutputCloses();
  try {
    return RunConversion(mode);
  } catch (const std::exception& error) {
    // Nothing of the run's own raises this: a fault of the library or the
    // host. The terminal has been given back by the time it gets here.
    std::cerr << "kelvaro: internal error: " << error.what() << '\n';
    return 1;
  }
}
