// What a program started by this process could do with a host file, asked
// of the host without doing it: whether it would start, and whether it
// could rewrite a file in place. Nothing here changes anything, so a run
// can foresee the refusals it would meet.
#ifndef KELVARO_PLATFORM_PROCESS_ACCESS_CHECK_H_
#define KELVARO_PLATFORM_PROCESS_ACCESS_CHECK_H_

#include <memory>
#include <string>

namespace kelvaro::platform {

class AccessCheck {
 public:
  virtual ~AccessCheck() = default;

  // 0 when the program at host_path would start; otherwise the errno that
  // starting it would fail with: ENOENT, EACCES (not executable, or no
  // regular file), ENOEXEC (in no form the host can run).
  virtual int StartError(const std::string& host_path) const = 0;

  // 0 when a program could open the regular file at host_path for writing:
  // EISDIR for a directory, EACCES for anything else that is no regular
  // file, for a file whose owner may not write it (read-only as DOS counts
  // it, whoever runs the program) and for one this process may not write;
  // EROFS on a read-only file system. A symbolic link is never followed.
  virtual int FileWriteError(const std::string& host_path) const = 0;

  // 0 when a program could make, rename and remove entries of the directory
  // at host_path.
  virtual int DirectoryWriteError(const std::string& host_path) const = 0;

  // 0 when a program could rename a new file over the file at file_path in
  // the directory at directory_path. In a sticky directory (mode 01000,
  // such as /tmp) only the owner of the file or of the directory may, or a
  // process with the power to pass over owners (root): EPERM otherwise.
  virtual int ReplaceError(const std::string& directory_path,
                           const std::string& file_path) const = 0;
};

// The machine's own files, with this process's user and groups.
std::unique_ptr<AccessCheck> CreateHostAccessCheck();

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_ACCESS_CHECK_H_
