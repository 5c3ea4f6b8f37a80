// A file system that passes every call on to another one, fails the
// operations it is told to with the errno it is told to, and keeps a record
// of the calls: a test double for device failures that a real disk will not
// produce on request, and a witness of what the code above asked of the
// drives.
#ifndef KELVARO_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_
#define KELVARO_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_

#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace kelvaro::testing {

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

class FaultInjectingFileSystem : public platform::FileSystem {
 public:
  explicit FaultInjectingFileSystem(platform::FileSystem& inner)
      : inner_(inner) {}

  // The operation fails with `error` whenever its DOS path holds
  // `path_part` (an empty part matches every path).
  void Fail(FileOperation operation, std::string path_part, int error);

  // One call as it was made, with its result.
  struct Call {
    FileOperation operation;
    std::string dos_path;
    int result;
  };
  const std::vector<Call>& calls() const { return calls_; }
  // The DOS paths of the calls of one operation, in order; with `result`,
  // only of those that gave it.
  std::vector<std::string> PathsOf(FileOperation operation) const;
  std::vector<std::string> PathsOf(FileOperation operation, int result) const;
  // How often the drives were flushed (the disk reset).
  int flushes() const { return flushes_; }

  platform::DriveMap& Drives() override { return inner_.Drives(); }
  int ChangeDirectory(std::string_view dos_path) override;
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override;
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  int CheckRenameFree(std::string_view dos_path,
                      std::string_view new_dos_name) override {
    return inner_.CheckRenameFree(dos_path, new_dos_name);
  }
  void FlushDrives() override;
  void OutsideProgramRan() override { inner_.OutsideProgramRan(); }
  int ListDirectory(std::string_view dos_directory,
                    std::vector<platform::DosDirectoryEntry>* entries) override;
  int GetAttribute(std::string_view dos_path, std::uint8_t* attribute) override;
  int SetAttribute(std::string_view dos_path, std::uint8_t attribute) override;
  int ReadStamp(std::string_view dos_path, platform::DosStamp* stamp) override;
  int WriteStamp(std::string_view dos_path, platform::DosStamp stamp) override;
  int OpenForReading(std::string_view dos_path,
                     std::unique_ptr<platform::ReadableFile>* file) override {
    return inner_.OpenForReading(dos_path, file);
  }
  std::vector<platform::EntryLeftOut> TakeEntriesLeftOut() override {
    return inner_.TakeEntriesLeftOut();
  }

 private:
  struct Fault {
    FileOperation operation;
    std::string path_part;
    int error;
  };
  // Runs the call on the inner file system unless a fault is injected for
  // it, and records it.
  template <typename Operation>
  int Pass(FileOperation operation, std::string_view dos_path,
           Operation&& call);

  platform::FileSystem& inner_;
  std::vector<Fault> faults_;
  std::vector<Call> calls_;
  int flushes_ = 0;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_
