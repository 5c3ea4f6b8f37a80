#include "dry_run/dry_run.h"

#include <optional>

#include "platform/dos_machine/dos_run.h"
#include "platform/files/drive_map.h"
#include "platform/host_cache/host_file_system.h"
#include "platform/process/program_directory.h"

namespace kelvaro::dry_run {
namespace {

std::string SearchPath(const platform::Environment& environment) {
  return platform::LookupEntry(environment.Entries(), "PATH")
      .value_or(std::string(platform::kDefaultSearchPath));
}

}  // namespace

// The interpreter starts with drives of its own, read from the same
// environment, in the current directories the run hands it at each line.
DryRun::DryRun(const platform::Environment& environment,
               platform::FileSystem& drives)
    : access_(platform::CreateHostAccessCheck()),
      run_view_(drives, changes_, *access_),
      interpreter_drives_(platform::CreateHostFileSystem(
          platform::DriveMap::FromEnvironment(environment.Entries()))),
      interpreter_view_(*interpreter_drives_, changes_, *access_),
      programs_(platform::CreateHostProgramExec(environment)),
      // Asked only which files are DOS programs: it never runs one here,
      // so it needs no scratch directory.
      dos_(command::CreateDosBoxMachine(SearchPath(environment), "/")),
      interpreter_(environment, run_view_, platform::DirectoryOfThisProgram()),
      commands_(interpreter_, *access_, interpreter_view_, drives.Drives(),
                InterpreterHost{
                    *programs_, *dos_,
                    platform::dos_machine::FindDosBox(SearchPath(environment))
                        .has_value()}) {}

std::string ClosingLine(bool left_undone, bool reached_its_end) {
  if (left_undone) {
    return "This was a dry run: the report above is what a real run would "
           "leave undone. No command was run and nothing on the drives was "
           "changed.";
  }
  if (reached_its_end) {
    return "This was a dry run: a real run would leave nothing undone. No "
           "command was run and nothing on the drives was changed.";
  }
  return "This was a dry run: no command was run and nothing on the drives "
         "was changed.";
}

}  // namespace kelvaro::dry_run
