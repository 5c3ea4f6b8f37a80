// A view of the drives that reads them as they are and changes nothing:
// every read goes through to the drives, every write (a stamp, an
// attribute, a rename) is checked as the drives would check it and, where
// it would succeed, kept in the planned changes instead of done. Reads see
// the planned changes, so what follows a planned rename finds what it
// would have found after a real one.
#ifndef KELVARO_DRY_RUN_RECORDING_FILE_SYSTEM_H_
#define KELVARO_DRY_RUN_RECORDING_FILE_SYSTEM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dry_run/planned_changes.h"
#include "platform/files/file_system.h"
#include "platform/process/access_check.h"

namespace kelvaro::dry_run {

class RecordingFileSystem : public platform::FileSystem {
 public:
  // `drives` is read, never written; `access` tells what this process may
  // write. Several views may share one `changes`.
  RecordingFileSystem(platform::FileSystem& drives, PlannedChanges& changes,
                      const platform::AccessCheck& access);

  // 0 when a program given this DOS path could rewrite the file in place
  // (write it, and make and rename a file beside it); else the errno that
  // would refuse it.
  int CheckRewritable(std::string_view dos_path);

  platform::DriveMap& Drives() override { return drives_.Drives(); }
  int ChangeDirectory(std::string_view dos_path) override;
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override;
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  // As the drives check it, on the file's original name after a planned
  // rename; a name a planned rename took is taken too.
  int CheckRenameFree(std::string_view dos_path,
                      std::string_view new_dos_name) override;
  // Nothing was written, so there is nothing to write out.
  void FlushDrives() override {}
  void OutsideProgramRan() override { drives_.OutsideProgramRan(); }
  int ListDirectory(std::string_view dos_directory,
                    std::vector<platform::DosDirectoryEntry>* entries) override;
  int GetAttribute(std::string_view dos_path, std::uint8_t* attribute) override;
  int SetAttribute(std::string_view dos_path, std::uint8_t attribute) override;
  int ReadStamp(std::string_view dos_path, platform::DosStamp* stamp) override;
  int WriteStamp(std::string_view dos_path, platform::DosStamp stamp) override;
  // The file as the drives have it; one a program was foreseen to rewrite
  // shows as another file, as the rewritten one would be.
  int OpenForReading(std::string_view dos_path,
                     std::unique_ptr<platform::ReadableFile>* file) override;
  // A program given this DOS path would rewrite the file.
  void PlanRewrite(std::string_view dos_path);
  std::vector<platform::EntryLeftOut> TakeEntriesLeftOut() override {
    return drives_.TakeEntriesLeftOut();
  }

 private:
  // Where a DOS path leads: the directory it is in and its name, both in
  // the form the planned changes key them by; the path the drives are to
  // be asked by (the file's original name after a planned rename); and
  // whether a planned rename took the name away.
  struct Route {
    std::string path;
    bool has_place = false;
    std::string directory;  // "C:\UTIL"
    std::string name;       // "OLD.ARC"
    bool renamed_away = false;
    const PlannedFile* planned = nullptr;
  };

  Route RouteOf(std::string_view dos_path);
  // The host path of an existing entry that a program would be handed.
  int HostPathOf(const Route& route, std::string* host_path);
  // With host_directory, the directory's host path as well.
  int DirectoryWriteError(const Route& route,
                          std::string* host_directory = nullptr);
  void ApplyPlannedChanges(const std::string& directory,
                           std::vector<platform::DosDirectoryEntry>& entries);

  platform::FileSystem& drives_;
  PlannedChanges& changes_;
  const platform::AccessCheck& access_;
};

}  // namespace kelvaro::dry_run

#endif  // KELVARO_DRY_RUN_RECORDING_FILE_SYSTEM_H_
