// A file system that passes every call on to another one but fails the
// operations it is told to, with the errno it is told to: a test double for
// device failures that a real disk will not produce on request.
#ifndef KELVARO_PLATFORM_FAULT_INJECTING_FILE_SYSTEM_H_
#define KELVARO_PLATFORM_FAULT_INJECTING_FILE_SYSTEM_H_

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kelvaro::platform {

enum class FileOperation {
  kChangeDirectory,
  kResolveExistingPath,
  kRenameWithinDirectory,
  kListDirectory,
  kGetAttribute,
  kSetAttribute,
  kReadStamp,
  kWriteStamp,
};

class FaultInjectingFileSystem : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& inner) : inner_(inner) {}

  // The operation fails with `error` whenever its DOS path holds
  // `path_part` (an empty part matches every path).
  void Fail(FileOperation operation, std::string path_part, int error);

  // How often the drives were flushed (the disk reset).
  int flushes() const { return flushes_; }

  DriveMap& Drives() override { return inner_.Drives(); }
  int ChangeDirectory(std::string_view dos_path) override;
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override;
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  void FlushDrives() override;
  void OutsideProgramRan() override { inner_.OutsideProgramRan(); }
  int ListDirectory(std::string_view dos_directory,
                    std::vector<DosDirectoryEntry>* entries) override;
  int GetAttribute(std::string_view dos_path, std::uint8_t* attribute) override;
  int SetAttribute(std::string_view dos_path, std::uint8_t attribute) override;
  int ReadStamp(std::string_view dos_path, DosStamp* stamp) override;
  int WriteStamp(std::string_view dos_path, DosStamp stamp) override;

 private:
  struct Fault {
    FileOperation operation;
    std::string path_part;
    int error;
  };
  // The injected errno for the call, or 0.
  int InjectedError(FileOperation operation, std::string_view dos_path) const;

  FileSystem& inner_;
  std::vector<Fault> faults_;
  int flushes_ = 0;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FAULT_INJECTING_FILE_SYSTEM_H_
