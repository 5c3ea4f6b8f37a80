// The host as the dry run's tests give it: drives over the in-memory host,
// seen through the real DOS view, a check of what a started program could
// do that answers from that host, and a snapshot of everything on it.
#ifndef KELVARO_TESTS_DRY_RUN_DRY_RUN_DOUBLES_H_
#define KELVARO_TESTS_DRY_RUN_DRY_RUN_DOUBLES_H_

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dry_run/planned_changes.h"
#include "dry_run/recording_file_system.h"
#include "platform/files/dos_view.h"
#include "platform/process/access_check.h"
#include "support/fault_injecting_file_system.h"
#include "support/in_memory_host.h"

namespace kelvaro::dry_run {

// Answers as the host would for this process: a file its owner may not
// write is refused, and so is anything the test denies.
class FakeAccessCheck : public platform::AccessCheck {
 public:
  explicit FakeAccessCheck(testing::InMemoryHost& host) : host_(host) {}

  int StartError(const std::string& host_path) const override {
    const auto found = start_errors.find(host_path);
    return found == start_errors.end() ? 0 : found->second;
  }
  int FileWriteError(const std::string& host_path) const override {
    platform::HostStatus status;
    if (const int error = host_.StatusOfPath(host_path, &status)) return error;
    if (status.type == platform::HostFileType::kDirectory) return EISDIR;
    if (status.type != platform::HostFileType::kRegularFile ||
        (status.permissions & platform::kOwnerWritePermission) == 0 ||
        denied.contains(host_path)) {
      return EACCES;
    }
    return 0;
  }
  int DirectoryWriteError(const std::string& host_path) const override {
    return denied.contains(host_path) ? EACCES : 0;
  }
  int ReplaceError(const std::string&,
                   const std::string& file_path) const override {
    return not_replaceable.contains(file_path) ? EPERM : 0;
  }

  std::set<std::string> denied;  // host paths this process may not write
  // Files in a sticky directory that another user owns.
  std::set<std::string> not_replaceable;
  std::map<std::string, int> start_errors;

 private:
  testing::InMemoryHost& host_;
};

// Every entry on the host below `root`: its kind, permissions, size,
// modification and change times, and a file's bytes. The change time moves
// with any change of an entry's mode, stamps, attributes or names.
inline std::map<std::string, std::string> Snapshot(testing::InMemoryHost& host,
                                                   const std::string& root) {
  std::map<std::string, std::string> entries;
  std::vector<std::string> todo = {root};
  while (!todo.empty()) {
    const std::string path = todo.back();
    todo.pop_back();
    platform::HostStatus status;
    if (host.StatusOfPath(path, &status) != 0) continue;
    std::string& shown = entries[path];
    shown = std::to_string(static_cast<int>(status.type)) + " " +
            std::to_string(status.permissions) + " " +
            std::to_string(status.size) + " " +
            std::to_string(status.modified.seconds) + " " +
            std::to_string(status.changed.seconds) + "." +
            std::to_string(status.changed.nanoseconds);
    if (status.type == platform::HostFileType::kRegularFile) {
      shown += " " + host.Content(path);
    }
    if (status.type == platform::HostFileType::kDirectory) {
      for (const std::string& name : host.Names(path)) {
        todo.push_back(path + "/" + name);
      }
    }
  }
  return entries;
}

// Drive C: at /c (or the drives given) over the in-memory host; the run's
// recording view over the real DOS view (with a witness of every call that
// reaches it), and the interpreter's, over a DOS view of its own, sharing the
// planned changes.
struct RecordingDrives {
  static platform::DriveMap DriveC() {
    return platform::DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"});
  }

  explicit RecordingDrives(testing::InMemoryHost& the_host,
                           const platform::DriveMap& drive_map = DriveC())
      : host(the_host),
        access(host),
        view(host, drive_map),
        witness(view),
        files(witness, changes, access),
        interpreter_drives(host, drive_map),
        interpreter_files(interpreter_drives, changes, access) {}

  // Whether anything reached the drives but reads.
  bool OnlyReadsReachedTheDrives() const {
    for (const testing::FaultInjectingFileSystem::Call& call :
         witness.calls()) {
      if (call.operation == testing::FileOperation::kWriteStamp ||
          call.operation == testing::FileOperation::kSetAttribute ||
          call.operation == testing::FileOperation::kRenameWithinDirectory) {
        return false;
      }
    }
    return witness.flushes() == 0;
  }

  testing::InMemoryHost& host;
  FakeAccessCheck access;
  PlannedChanges changes;
  platform::DosViewFileSystem view;
  testing::FaultInjectingFileSystem witness;
  RecordingFileSystem files;
  platform::DosViewFileSystem interpreter_drives;
  RecordingFileSystem interpreter_files;
};

}  // namespace kelvaro::dry_run

#endif  // KELVARO_TESTS_DRY_RUN_DRY_RUN_DOUBLES_H_
