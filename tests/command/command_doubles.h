// The host as the interpreter's tests give it: drive C: over the in-memory
// host, seen through the real DOS view, and stand-ins for the host's
// programs and for the DOS machine.
#ifndef KELVARO_TESTS_COMMAND_COMMAND_DOUBLES_H_
#define KELVARO_TESTS_COMMAND_COMMAND_DOUBLES_H_

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "command/dos_programs.h"
#include "platform/files/dos_view.h"
#include "platform/process/program_exec.h"
#include "support/fault_injecting_file_system.h"
#include "support/in_memory_host.h"

namespace kelvaro::command {

using Words = std::vector<std::string>;

// The host, with the roots of the drives made before any view of them.
struct HostWithDriveRoots {
  explicit HostWithDriveRoots(const Words& roots) {
    for (const std::string& root : roots) host.MakeDirectory(root);
  }
  testing::InMemoryHost host;
};

// Drive C: at /drives/c (and D: at /drives/d, when asked for) over the
// in-memory host, seen through the real DOS view, with a record of what the
// interpreter asked of it.
struct Drives : HostWithDriveRoots {
  explicit Drives(bool with_d = false)
      : HostWithDriveRoots(with_d ? Words{"/drives/c", "/drives/d"}
                                  : Words{"/drives/c"}),
        view(host, platform::DriveMap::FromEnvironment(
                       with_d ? Words{"KELVARO_DRIVE_C=/drives/c",
                                      "KELVARO_DRIVE_D=/drives/d"}
                              : Words{"KELVARO_DRIVE_C=/drives/c"})),
        files(view) {}

  Words Resolved() const {
    return files.PathsOf(testing::FileOperation::kResolveExistingPath);
  }
  Words Renamed() const {
    return files.PathsOf(testing::FileOperation::kRenameWithinDirectory);
  }
  // The one alias that the listing of a directory shows, so that a test
  // need not know how aliases are made; empty when there is none or more.
  std::string AliasIn(const std::string& dos_directory) {
    std::vector<platform::DosDirectoryEntry> entries;
    view.ListDirectory(dos_directory, &entries);
    std::string alias;
    for (const platform::DosDirectoryEntry& entry : entries) {
      if (entry.dos_name.find('~') == std::string::npos) continue;
      if (!alias.empty()) return "";
      alias = entry.dos_name;
    }
    return alias;
  }

  platform::DosViewFileSystem view;
  testing::FaultInjectingFileSystem files;
};

class FakeProgramExec : public platform::ProgramExec {
 public:
  const std::vector<std::string>& SearchDirectories() const override {
    return directories;
  }
  bool MayExecute(const std::string& host_path) const override {
    return executables.contains(host_path);
  }
  // Every start fails: a directory of `unenterable` cannot be entered,
  // and any program is in no form the host runs.
  platform::ExecFailure Exec(const std::string&,
                             const std::vector<std::string>&,
                             const platform::StartDirectory& directory,
                             const std::vector<std::string>& entries) override {
    replacing_entries = entries;
    started_in.push_back(directory.HostPath());
    if (unenterable.contains(directory.HostPath())) return {true, EACCES};
    return {false, ENOEXEC};
  }

  std::vector<std::string> directories;
  std::set<std::string> executables;
  std::set<std::string> unenterable;
  std::vector<std::string> started_in;  // each start's directory, in order
  std::vector<std::string> replacing_entries;  // of the last start
};

class FakeDosMachine : public DosMachine {
 public:
  // Any name not among the DOS programs is left to the host programs.
  dos_machine::HostFileKind Classify(
      const std::string& host_path) const override {
    return dos_programs.contains(host_path)
               ? dos_machine::HostFileKind::kDosProgram
               : dos_machine::HostFileKind::kOtherFile;
  }
  dos_machine::DosRunOutcome Run(
      const dos_machine::DosCommandLine& line) override {
    lines.push_back(line);
    return outcome;
  }

  std::set<std::string> dos_programs;
  dos_machine::DosRunOutcome outcome;
  std::vector<dos_machine::DosCommandLine> lines;  // the lines it ran
};

}  // namespace kelvaro::command

#endif  // KELVARO_TESTS_COMMAND_COMMAND_DOUBLES_H_
