#include "dry_run/dry_run.h"

#include <optional>
#include <string_view>

#include "platform/dos_machine/dos_run.h"
#include "platform/files/drive_map.h"
#include "platform/process/program_directory.h"

namespace kelvaro::dry_run {
namespace {

std::string SearchPath(const platform::Environment& environment) {
  return platform::LookupEntry(environment.Entries(), "PATH")
      .value_or(std::string(platform::kDefaultSearchPath));
}

}  // namespace

// The interpreter starts with drives of its own, read from the same
// environment, so that its relative paths go from each drive's root and
// not from where the run happens to be.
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
      commands_(interpreter_, *access_, interpreter_view_,
                InterpreterHost{
                    *programs_, *dos_,
                    platform::dos_machine::FindDosBox(SearchPath(environment))
                        .has_value()}) {}

std::string ClosingLine(bool left_undone, bool reached_its_end) {
  constexpr std::string_view kNothingChanged =
      "No command was run and nothing on the drives was changed.";
  std::string line = "This was a dry run: ";
  if (left_undone) {
    line += "the report above is what a real run would leave undone. ";
  } else if (reached_its_end) {
    line += "a real run would leave nothing undone. ";
  }
  return line + std::string(kNothingChanged);
}

}  // namespace kelvaro::dry_run
