// A HostFiles that hands every operation to another one, for the hosts of
// this folder to build on: each overrides what it adds. The handles it
// gives are those of the host below, which closes them itself.
#ifndef KELVARO_PLATFORM_HOST_CACHE_FORWARDING_HOST_FILES_H_
#define KELVARO_PLATFORM_HOST_CACHE_FORWARDING_HOST_FILES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_files.h"

namespace kelvaro::platform {

// Each override passes its arguments on unchanged and returns the result as it comes, so a derived
// host alters only what it overrides. Calls the host below makes on itself don't come back up to
// the derived host. ReadListing has no override here: a derived host brings its own, as
// CachingHostFiles does, or has what HostFiles defines.
class ForwardingHostFiles : public HostFiles {
 public:
  // Keeps a reference and takes no ownership, so the host below must outlive this one.
  // HostFileSystem sees to that by declaring the lower host first.
  explicit ForwardingHostFiles(HostFiles& below) : below_(below) {}

  // A derived host that tracks open directories has to override all three ways of opening one:
  // this, OpenDirectory and OpenBelow.
  int OpenRoot(const std::string& host_path,
               HostDirectory* directory) override {
    return below_.OpenRoot(host_path, directory);
  }
  int OpenDirectory(const HostDirectory& parent, const std::string& name,
                    HostDirectory* directory) override {
    return below_.OpenDirectory(parent, name, directory);
  }
  int OpenBelow(const HostDirectory& start, const std::string& relative_path,
                HostDirectory* directory) override {
    return below_.OpenBelow(start, relative_path, directory);
  }
  int CheckReadable(const HostDirectory& directory) override {
    return below_.CheckReadable(directory);
  }
  // Forwarded as its own call and not turned into CheckReadable, so that the host below also gets
  // the status already read.
  int CheckReadableAsOf(const HostDirectory& directory,
                        const HostStatus& now) override {
    return below_.CheckReadableAsOf(directory, now);
  }
  int ReadNames(
      const HostDirectory& directory,
      const std::function<void(std::string_view name)>& take) override {
    return below_.ReadNames(directory, take);
  }
  int Status(const HostDirectory& directory, const std::string& name,
             HostStatus* status) override {
    return below_.Status(directory, name, status);
  }
  int StatusOfPath(const std::string& host_path, HostStatus* status) override {
    return below_.StatusOfPath(host_path, status);
  }
  int ReadAttribute(const HostDirectory& directory, const std::string& name,
                    const std::string& attribute, std::string* value) override {
    return below_.ReadAttribute(directory, name, attribute, value);
  }
  // Passed on as one batch, not name by name, so that a host below can share the names out over
  // threads. There is no error to return; a name whose status failed shows it in its own
  // description.
  void DescribeNames(const HostDirectory& directory,
                     const std::vector<std::string>& names,
                     const std::string& attribute,
                     std::vector<HostNameDescription>* descriptions) override {
    below_.DescribeNames(directory, names, attribute, descriptions);
  }
  // A derived host that keeps what it read must override this and the other calls that change
  // something, and let go of its data before passing them on.
  int WriteAttribute(const HostDirectory& directory, const std::string& name,
                     const std::string& attribute,
                     std::string_view value) override {
    return below_.WriteAttribute(directory, name, attribute, value);
  }
  int SetPermissions(const HostDirectory& directory, const std::string& name,
                     std::uint32_t permissions) override {
    return below_.SetPermissions(directory, name, permissions);
  }
  int RenameNoReplace(const HostDirectory& directory, const std::string& from,
                      const std::string& to) override {
    return below_.RenameNoReplace(directory, from, to);
  }
  int Link(const HostDirectory& directory, const std::string& from,
           const std::string& to) override {
    return below_.Link(directory, from, to);
  }
  int Unlink(const HostDirectory& directory, const std::string& name) override {
    return below_.Unlink(directory, name);
  }
  // The file comes from the host below, and the calls that take a HostFile go back to that same
  // host.
  int OpenFile(const HostDirectory& directory, const std::string& name,
               FileAccess access, HostFile* file) override {
    return below_.OpenFile(directory, name, access, file);
  }
  int FileStatus(const HostFile& file, HostStatus* status) override {
    return below_.FileStatus(file, status);
  }
  int ReadAt(const HostFile& file, std::uint64_t offset,
             std::span<std::uint8_t> out, std::size_t* got) override {
    return below_.ReadAt(file, offset, out, got);
  }
  int SetModificationTime(const HostFile& file, HostTime time) override {
    return below_.SetModificationTime(file, time);
  }
  void FlushFileSystem(const std::string& host_path) override {
    below_.FlushFileSystem(host_path);
  }
  std::string WorkingDirectory() override { return below_.WorkingDirectory(); }
  // An override must still pass this down, or hosts further below would keep what they hold.
  void AnythingMayHaveChanged() override { below_.AnythingMayHaveChanged(); }
  // The handles are the host's below; none of them comes here.
  void Close(int id) override { below_.Close(id); }

 protected:
  // Overrides reach the wrapped host through this; calling their own virtual method again instead
  // would recurse without end.
  HostFiles& below() { return below_; }

 private:
  HostFiles& below_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_FORWARDING_HOST_FILES_H_
