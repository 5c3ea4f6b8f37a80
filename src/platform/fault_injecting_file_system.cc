/*
 * Puts a list of planned failures in front of another file system. Each operation that takes a
 * path asks InjectedError first: a nonzero answer is returned at once and the inner file system is
 * never called, while 0 lets the call through with its arguments unchanged. Faults are not used
 * up, so one goes on failing matching calls for the life of the object.
 */
#include "platform/fault_injecting_file_system.h"

namespace kelvaro::platform {

void FaultInjectingFileSystem::Fail(FileOperation operation,
                                    std::string path_part, int error) {
  faults_.push_back({operation, std::move(path_part), error});
}

int FaultInjectingFileSystem::InjectedError(FileOperation operation,
                                            std::string_view dos_path) const {
  // The first match in the order of the Fail calls decides: after an empty part with EIO, a later
  // "A.PAK" with ENOENT for the same operation never takes effect.
  for (const Fault& fault : faults_) {
    // The part is sought byte for byte in the path as the caller wrote it, so "a.pak" does not
    // match "A.PAK".
    if (fault.operation == operation &&
        dos_path.find(fault.path_part) != std::string_view::npos) {
      return fault.error;
    }
  }
  return 0;
}

int FaultInjectingFileSystem::ChangeDirectory(std::string_view dos_path) {
  if (int error = InjectedError(FileOperation::kChangeDirectory, dos_path)) {
    return error;
  }
  return inner_.ChangeDirectory(dos_path);
}

int FaultInjectingFileSystem::ResolveExistingPath(std::string_view dos_path,
                                                  std::string* host_path) {
  if (int error =
          InjectedError(FileOperation::kResolveExistingPath, dos_path)) {
    // *host_path is left untouched here.
    return error;
  }
  return inner_.ResolveExistingPath(dos_path, host_path);
}

int FaultInjectingFileSystem::RenameWithinDirectory(
    std::string_view dos_path, std::string_view new_dos_name) {
  // Only the old path is matched; a part found in new_dos_name alone triggers nothing.
  if (int error =
          InjectedError(FileOperation::kRenameWithinDirectory, dos_path)) {
    return error;
  }
  return inner_.RenameWithinDirectory(dos_path, new_dos_name);
}

void FaultInjectingFileSystem::FlushDrives() {
  // A flush has no path to match, so it is counted and always passed on.
  ++flushes_;
  inner_.FlushDrives();
}

int FaultInjectingFileSystem::ListDirectory(
    std::string_view dos_directory, std::vector<DosDirectoryEntry>* entries) {
  if (int error = InjectedError(FileOperation::kListDirectory, dos_directory)) {
    return error;
  }
  return inner_.ListDirectory(dos_directory, entries);
}

int FaultInjectingFileSystem::GetAttribute(std::string_view dos_path,
                                           std::uint8_t* attribute) {
  if (int error = InjectedError(FileOperation::kGetAttribute, dos_path)) {
    return error;
  }
  return inner_.GetAttribute(dos_path, attribute);
}

int FaultInjectingFileSystem::SetAttribute(std::string_view dos_path,
                                           std::uint8_t attribute) {
  if (int error = InjectedError(FileOperation::kSetAttribute, dos_path)) {
    return error;
  }
  return inner_.SetAttribute(dos_path, attribute);
}

int FaultInjectingFileSystem::ReadStamp(std::string_view dos_path,
                                        DosStamp* stamp) {
  if (int error = InjectedError(FileOperation::kReadStamp, dos_path)) {
    return error;
  }
  return inner_.ReadStamp(dos_path, stamp);
}

int FaultInjectingFileSystem::WriteStamp(std::string_view dos_path,
                                         DosStamp stamp) {
  // An injected failure returns before the inner write, so the stored stamp stays as it was.
  if (int error = InjectedError(FileOperation::kWriteStamp, dos_path)) {
    return error;
  }
  return inner_.WriteStamp(dos_path, stamp);
}

}  // namespace kelvaro::platform
