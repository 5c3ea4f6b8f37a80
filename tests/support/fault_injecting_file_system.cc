/*
 * Sits between the code that makes file calls and another file system. Each operation that has a
 * FileOperation value goes through Pass, which either returns an injected error or runs the inner
 * call, and logs the outcome in calls_. Fail sets up the faults beforehand, and PathsOf reads the
 * log afterwards.
 */
#include "support/fault_injecting_file_system.h"

namespace kelvaro::testing {

// Faults stay for the object's lifetime and the oldest match wins, so a broad part added first
// hides a narrower one added later. An error of 0 makes the call report success without being
// carried out.
void FaultInjectingFileSystem::Fail(FileOperation operation,
                                    std::string path_part, int error) {
  faults_.push_back({operation, std::move(path_part), error});
}

std::vector<std::string> FaultInjectingFileSystem::PathsOf(
    FileOperation operation) const {
  std::vector<std::string> paths;
  for (const Call& call : calls_) {
    if (call.operation == operation) paths.push_back(call.dos_path);
  }
  return paths;
}

// Injected and genuine errors are not told apart: both are matched by `result` alone.
std::vector<std::string> FaultInjectingFileSystem::PathsOf(
    FileOperation operation, int result) const {
  std::vector<std::string> paths;
  for (const Call& call : calls_) {
    if (call.operation == operation && call.result == result) {
      paths.push_back(call.dos_path);
    }
  }
  return paths;
}

// Takes the inner call as a callable so that a fault can keep it from running.
template <typename Operation>
int FaultInjectingFileSystem::Pass(FileOperation operation,
                                   std::string_view dos_path,
                                   Operation&& call) {
  // A path as the callers hand it in may end in the zero byte.
  const std::string_view shown = dos_path.substr(0, dos_path.find('\0'));
  const Fault* injected = nullptr;
  for (const Fault& fault : faults_) {
    if (fault.operation == operation &&
        shown.find(fault.path_part) != std::string_view::npos) {
      injected = &fault;
      break;
    }
  }
  // On a fault the inner file system is not reached, so the caller's output arguments keep their
  // values.
  const int result = injected ? injected->error : call();
  // Logged once the result is known, with the path cut at its zero byte.
  calls_.push_back({operation, std::string(shown), result});
  return result;
}

int FaultInjectingFileSystem::ChangeDirectory(std::string_view dos_path) {
  // The inner call still gets the path as handed in, zero byte included.
  return Pass(FileOperation::kChangeDirectory, dos_path,
              [&] { return inner_.ChangeDirectory(dos_path); });
}

int FaultInjectingFileSystem::ResolveExistingPath(std::string_view dos_path,
                                                  std::string* host_path) {
  return Pass(FileOperation::kResolveExistingPath, dos_path,
              [&] { return inner_.ResolveExistingPath(dos_path, host_path); });
}

int FaultInjectingFileSystem::RenameWithinDirectory(
    std::string_view dos_path, std::string_view new_dos_name) {
  // Only the old path is matched and logged; the new name plays no part.
  return Pass(FileOperation::kRenameWithinDirectory, dos_path, [&] {
    return inner_.RenameWithinDirectory(dos_path, new_dos_name);
  });
}

void FaultInjectingFileSystem::FlushDrives() {
  // Counted apart from calls_, and no injected fault can stop it.
  ++flushes_;
  inner_.FlushDrives();
}

int FaultInjectingFileSystem::ListDirectory(
    std::string_view dos_directory,
    std::vector<platform::DosDirectoryEntry>* entries) {
  return Pass(FileOperation::kListDirectory, dos_directory,
              [&] { return inner_.ListDirectory(dos_directory, entries); });
}

int FaultInjectingFileSystem::GetAttribute(std::string_view dos_path,
                                           std::uint8_t* attribute) {
  return Pass(FileOperation::kGetAttribute, dos_path,
              [&] { return inner_.GetAttribute(dos_path, attribute); });
}

int FaultInjectingFileSystem::SetAttribute(std::string_view dos_path,
                                           std::uint8_t attribute) {
  return Pass(FileOperation::kSetAttribute, dos_path,
              [&] { return inner_.SetAttribute(dos_path, attribute); });
}

int FaultInjectingFileSystem::ReadStamp(std::string_view dos_path,
                                        platform::DosStamp* stamp) {
  return Pass(FileOperation::kReadStamp, dos_path,
              [&] { return inner_.ReadStamp(dos_path, stamp); });
}

int FaultInjectingFileSystem::WriteStamp(std::string_view dos_path,
                                         platform::DosStamp stamp) {
  return Pass(FileOperation::kWriteStamp, dos_path,
              [&] { return inner_.WriteStamp(dos_path, stamp); });
}

}  // namespace kelvaro::testing
