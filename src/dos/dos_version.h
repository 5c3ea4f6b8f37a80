// The version of DOS that the platform reports to the start-up check.
#ifndef KELVARO_DOS_DOS_VERSION_H_
#define KELVARO_DOS_DOS_VERSION_H_

namespace kelvaro::platform {

struct DosVersion {
  int major = 0;
  int minor = 0;  // hundredths: 2.10 is {2, 10}
};

class VersionSource {
 public:
  virtual ~VersionSource() = default;
  virtual DosVersion Version() const = 0;
};

// This platform offers everything the program needs of DOS 3.30: per-drive
// current directories, extended errors, load and execute.
class HostVersionSource : public VersionSource {
 public:
  DosVersion Version() const override { return {3, 30}; }
};

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_VERSION_H_
