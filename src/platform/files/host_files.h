// The host's file operations that the DOS view of the drives is built on.
// Every entry is named within an open directory, so that a path is walked
// once and no symbolic link is ever followed on the way; results are 0 or
// an errno. One implementation runs on the machine's own file systems;
// tests put one of their own in its place, below the real DOS view.
//
// Each operation touches one name, but for DescribeNames and ReadListing,
// which a listing uses to learn the names of a directory and the status
// and stored attribute of each at once. A HostFiles may be called from
// several threads at the same time (a host that reads directories ahead
// does, see platform/host_cache); each thread uses handles it opened
// itself.
#ifndef KELVARO_PLATFORM_FILES_HOST_FILES_H_
#define KELVARO_PLATFORM_FILES_HOST_FILES_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro::platform {

enum class HostFileType { kRegularFile, kDirectory, kSymbolicLink, kOther };

struct HostTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const HostTime&, const HostTime&) = default;
};

// What the host tells of an entry; of a symbolic link, the link's own.
struct HostStatus {
  HostFileType type = HostFileType::kOther;
  std::uint32_t permissions = 0;  // the mode's 07777 bits
  std::uint64_t size = 0;
  HostTime modified;
  // Moves with every change of the entry's mode, stamps, extended
  // attributes or names.
  HostTime changed;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

inline constexpr std::uint32_t kOwnerWritePermission = 0200;

// What DescribeNames tells of one name: what Status gives and, for a
// regular file or directory (the only entries that keep user extended
// attributes), what ReadAttribute gives.
struct HostNameDescription {
  int status_error = 0;  // 0, or the errno of the status
  HostStatus status;
  bool attribute_read = false;
  int attribute_error = 0;  // 0, or the errno of reading the attribute
  std::string attribute_value;
};

class HostFiles;
struct HostListing;  // host_listing.h

// An open directory or file of a HostFiles, closed when the handle goes.
// The tag keeps a file from being passed where a directory is wanted.
template <typename Tag>
class HostHandle {
 public:
  HostHandle() = default;
  HostHandle(HostFiles* host, int id) : host_(host), id_(id) {}
  ~HostHandle() { Close(); }
  HostHandle(HostHandle&& other) noexcept
      : host_(std::exchange(other.host_, nullptr)),
        id_(std::exchange(other.id_, -1)) {}
  HostHandle& operator=(HostHandle&& other) noexcept {
    if (this != &other) {
      Close();
      host_ = std::exchange(other.host_, nullptr);
      id_ = std::exchange(other.id_, -1);
    }
    return *this;
  }
  HostHandle(const HostHandle&) = delete;
  HostHandle& operator=(const HostHandle&) = delete;

  bool valid() const { return host_ != nullptr; }
  // The host's own number for it, for the host alone to use.
  int id() const { return id_; }
  void Close();

 private:
  HostFiles* host_ = nullptr;
  int id_ = -1;
};

using HostDirectory = HostHandle<struct HostDirectoryTag>;
using HostFile = HostHandle<struct HostFileTag>;

enum class FileAccess { kRead, kWrite };

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // The directory at a host path, the root of a drive; links on the way to
  // it are followed. ENOTDIR when the path names something else.
  virtual int OpenRoot(const std::string& host_path,
                       HostDirectory* directory) = 0;
  // An entry of an open directory, opened as a directory. A symbolic link
  // is no directory: ENOTDIR, and it is never followed.
  virtual int OpenDirectory(const HostDirectory& parent,
                            const std::string& name,
                            HostDirectory* directory) = 0;
  // The directory that a path of host names joined by "/" leads to below
  // `start`, with what OpenDirectory gives for each name in turn: a link
  // anywhere on the way is never followed (ENOTDIR), and the path never
  // leaves `start`. No name may be empty, "." or "..". The host may open it
  // in one step.
  virtual int OpenBelow(const HostDirectory& start,
                        const std::string& relative_path,
                        HostDirectory* directory) = 0;
  // Whether the directory may be read as a listing reads it (EACCES when
  // not), without reading it.
  virtual int CheckReadable(const HostDirectory& directory) = 0;
  // The same for a directory whose status of "." the caller has just
  // taken: a host that read its names since and saw it unchanged (the
  // change time moves with its mode) knows without asking.
  virtual int CheckReadableAsOf(const HostDirectory& directory,
                                const HostStatus& now);
  // Hands every name of the directory but "." and ".." to `take`, in the
  // host's own order.
  virtual int ReadNames(
      const HostDirectory& directory,
      const std::function<void(std::string_view name)>& take) = 0;

  // The status of one name of the directory, "." and ".." included.
  virtual int Status(const HostDirectory& directory, const std::string& name,
                     HostStatus* status) = 0;
  // The status of what a host path names; a link at its end is not
  // followed.
  virtual int StatusOfPath(const std::string& host_path,
                           HostStatus* status) = 0;

  // An extended attribute of an entry: ENODATA when the entry has none of
  // that name, ENOTSUP where its file system keeps none. Never through a
  // link.
  virtual int ReadAttribute(const HostDirectory& directory,
                            const std::string& name,
                            const std::string& attribute,
                            std::string* value) = 0;
  // For each of `names`, the description that Status and then, for a
  // regular file or directory, ReadAttribute of `attribute` give: the same
  // answers as those calls made one name after the other, each name with
  // its own errors, but in one call so that the host may make them side by
  // side. descriptions->at(i) describes names[i].
  virtual void DescribeNames(
      const HostDirectory& directory, const std::vector<std::string>& names,
      const std::string& attribute,
      std::vector<HostNameDescription>* descriptions) = 0;
  virtual int WriteAttribute(const HostDirectory& directory,
                             const std::string& name,
                             const std::string& attribute,
                             std::string_view value) = 0;
  // Sets the 07777 bits of an entry's mode.
  virtual int SetPermissions(const HostDirectory& directory,
                             const std::string& name,
                             std::uint32_t permissions) = 0;

  // Renames within one directory and never replaces: EEXIST when `to` is
  // taken. EINVAL, ENOSYS or ENOTSUP when the file system cannot refuse a
  // replacement by itself.
  virtual int RenameNoReplace(const HostDirectory& directory,
                              const std::string& from,
                              const std::string& to) = 0;
  // A second name for an entry (EEXIST when `to` is taken), and the removal
  // of a name.
  virtual int Link(const HostDirectory& directory, const std::string& from,
                   const std::string& to) = 0;
  virtual int Unlink(const HostDirectory& directory,
                     const std::string& name) = 0;

  // Opens an entry to read it or to set its time, without truncating it:
  // never through a link (ELOOP), never waiting for a device or FIFO.
  virtual int OpenFile(const HostDirectory& directory, const std::string& name,
                       FileAccess access, HostFile* file) = 0;
  virtual int FileStatus(const HostFile& file, HostStatus* status) = 0;
  // Reads out.size() bytes of an open file from `offset` on; *got is how
  // many there were before its end.
  virtual int ReadAt(const HostFile& file, std::uint64_t offset,
                     std::span<std::uint8_t> out, std::size_t* got) = 0;
  // Sets the modification time of an open file, to the nanosecond, and
  // leaves its access time alone.
  virtual int SetModificationTime(const HostFile& file, HostTime time) = 0;

  // Has the file system that holds host_path write its buffers out; a
  // failure changes nothing for the caller.
  virtual void FlushFileSystem(const std::string& host_path) = 0;
  // The process's working directory, for drive roots given relative to it;
  // empty when it cannot be told.
  virtual std::string WorkingDirectory() = 0;

  // What a listing reads of the directory (host_listing.h: every name,
  // the DOS name it is shown under, and what DescribeNames of the stored
  // DOS attribute tells of it), handed to `use`, whose result it gives; an
  // error reading the names is given without calling `use`. `now`, when
  // not null, is the status of the directory's "." that the caller has
  // just taken: a host that read the directory before may hand over what
  // it read while the change and modification times are still those seen
  // before its names were read (a new, removed or renamed entry moves
  // both), and reads it afresh, handing that over, when `use` fails on
  // it. This one reads the directory every time.
  virtual int ReadListing(const HostDirectory& directory, const HostStatus* now,
                          const std::function<int(const HostListing&)>& use);

  // Anything may have changed behind this process's back (another program
  // ran): a host that keeps what it read lets it go, and waits for reads
  // under way. This one keeps nothing.
  virtual void AnythingMayHaveChanged() {}

  // Called by the handles when they go.
  virtual void Close(int id) = 0;
};

template <typename Tag>
void HostHandle<Tag>::Close() {
  if (host_ != nullptr) host_->Close(id_);
  host_ = nullptr;
  id_ = -1;
}

// The file systems of this machine.
HostFiles& MachineHostFiles();

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_HOST_FILES_H_
