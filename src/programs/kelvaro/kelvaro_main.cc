// kelvaro: the one-shot conversion run over drives C:, D: and E:.
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "context/run_context.h"
#include "dos/dos_version.h"
#include "dos/terminal_text.h"
#include "dosfs/dos_file_services.h"
#include "dry_run/dry_run.h"
#include "platform/environment/environment.h"
#include "platform/environment/environment_overrides.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/host_cache/host_file_system.h"
#include "platform/process/background_commands.h"
#include "platform/process/command_runner.h"
#include "platform/terminal/terminal-posix.h"
#include "platform/terminal/text_log.h"
#include "run/program_arguments.h"
#include "run/run_sequence.h"

namespace {

// Below whatever the run printed last, after a blank line.
void PrintClosingParagraph(kelvaro::Console& console, const std::string& text) {
  console.StartNewLine();
  console.PrintBlankLine();
  console.PrintReportLine(text);
}

// What the command line names in place of the environment: PAK and the
// drives, with a drive's directory made absolute so that the programs the
// run starts elsewhere find it too.
std::vector<std::pair<std::string, std::string>> EnvironmentSettings(
    const kelvaro::ProgramOptions& options) {
  std::vector<std::pair<std::string, std::string>> settings;
  if (options.archiver) settings.emplace_back("PAK", *options.archiver);
  for (const auto& [letter, directory] : options.drives) {
    settings.emplace_back(std::string("KELVARO_DRIVE_") + letter,
                          kelvaro::platform::AbsoluteHostPath(directory));
  }
  return settings;
}

int RunConversion(const kelvaro::ProgramOptions& options) {
  using namespace kelvaro;
  std::unique_ptr<platform::TextLog> log;
  if (options.log_file) {
    std::string error;
    log = platform::CreateHostLogFile(*options.log_file, &error);
    if (!log) {
      std::cerr << "kelvaro: cannot write the log "
                << platform::EscapedForTerminal(*options.log_file) << ": "
                << error << '\n';
      return kExitBadArguments;
    }
  }
  platform::ProcessEnvironment process_environment;
  platform::EnvironmentWithOverrides environment(process_environment,
                                                 EnvironmentSettings(options));
  std::unique_ptr<platform::FileSystem> drives = platform::CreateHostFileSystem(
      platform::DriveMap::FromEnvironment(environment.Entries()));
  // The terminal's modes are put back when these go out of scope, whichever
  // way the run ended.
  platform::HostTerminal terminal;
  platform::HostBreakKey break_key;
  Console console(terminal);
  console.SetLogCopy(log.get());

  // A dry run reads the same drives through parts that keep every write
  // instead of doing it and that start no program; the run itself is the
  // same either way.
  std::optional<dry_run::DryRun> dry;
  if (options.dry_run) dry.emplace(environment, *drives);
  platform::FileSystem& files = dry ? dry->files() : *drives;
  std::unique_ptr<platform::CommandRunner> host_commands;
  if (!dry) {
    host_commands = platform::CreateHostCommandRunner(environment, files,
                                                      terminal, break_key);
  }
  platform::CommandRunner& commands = dry ? dry->commands() : *host_commands;

  // A dry run predicts the same one archive at a time: the screens and
  // the report are the same either way. Made before the run, so that the
  // run's queue is gone before the archivers it started.
  std::unique_ptr<platform::BackgroundCommands> background;
  const std::size_t jobs =
      options.jobs == 0 ? platform::CoresThisProcessMayUse() : options.jobs;
  if (!dry && jobs > 1) {
    background = platform::CreateHostBackgroundCommands(environment, files);
  }

  dosfs::DosFileServices dos(files);
  platform::HostVersionSource version;
  RunOptions run_options;
  run_options.keep_going = options.keep_going;
  run_options.archiver_given = options.archiver.has_value();
  run_options.dry_run = options.dry_run;
  ConversionRun run(
      RunServices{console, terminal, break_key, dos, files, commands},
      environment, version, run_options);
  if (background) run.ConvertAhead(*background, std::min(jobs, kMostJobs));
  const int exit_code = run.Execute();
  if (dry) {
    PrintClosingParagraph(console,
                          dry_run::ClosingLine(run.ReportedAnything(),
                                               exit_code == kExitConverted));
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const kelvaro::ParsedArguments parsed = kelvaro::ParseArguments(arguments);
  switch (parsed.verdict) {
    case kelvaro::ArgumentsVerdict::kHelp:
      std::cout << kelvaro::UsageText();
      return 0;
    case kelvaro::ArgumentsVerdict::kVersion:
      std::cout << kelvaro::VersionText();
      return 0;
    case kelvaro::ArgumentsVerdict::kRefused:
      std::cerr << parsed.refusal;
      return kelvaro::kExitBadArguments;
    case kelvaro::ArgumentsVerdict::kRun:
      break;
  }
  // The conversions go on when the screen or the log goes away (a pipe
  // whose reader ended, such as "kelvaro | head").
  kelvaro::platform::KeepRunningWhenOutputCloses();
  try {
    return RunConversion(parsed.options);
  } catch (const std::exception& error) {
    // Nothing of the run's own raises this: a fault of the library or the
    // host. The terminal has been given back by the time it gets here.
    std::cerr << "kelvaro: internal error: " << error.what() << '\n';
    return 1;
  }
}
