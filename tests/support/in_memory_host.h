// The host's files in memory, for tests that run the real DOS view and the
// real DOS file services above them: directories whose names come in the
// order they were made (as a host's do, in no sorted order), files with
// their bytes, permissions, modification times and extended attributes,
// symbolic links and other kinds of entry, and an errno injected for an
// operation on the paths that hold a given text. As the machine's host, it
// may be called from several threads at once: one lock covers it all.
//
//   testing::InMemoryHost host;
//   host.WriteFile("/c/UTIL/old.arc", "data");
//   host.Fail(testing::HostOperation::kReadNames, "/c/UTIL", EIO);
//   platform::DosViewFileSystem files(host, drives);
#ifndef KELVARO_TESTS_SUPPORT_IN_MEMORY_HOST_H_
#define KELVARO_TESTS_SUPPORT_IN_MEMORY_HOST_H_

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/host_files.h"

namespace kelvaro::testing {

enum class HostOperation {
  kOpenRoot,
  kOpenDirectory,
  kCheckReadable,
  kReadNames,
  kStatus,
  kStatusOfPath,
  kReadAttribute,
  kWriteAttribute,
  kSetPermissions,
  kRename,
  kLink,
  kUnlink,
  kOpenFile,
  kFileStatus,
  kReadAt,
  kSetModificationTime,
};

class InMemoryHost : public platform::HostFiles {
 public:
  // The modification time of what is made without one: 1 January 1990.
  static constexpr std::int64_t kDefaultTime = 631152000;

  InMemoryHost();
  ~InMemoryHost() override;

  // Building the tree, by absolute host paths; missing parent directories
  // are made on the way.
  void MakeDirectory(const std::string& path,
                     std::int64_t modified = kDefaultTime);
  // Writes a regular file, or new bytes and time into an existing one.
  void WriteFile(const std::string& path, std::string content = "data",
                 std::int64_t modified = kDefaultTime);
  void MakeSymbolicLink(const std::string& path, std::string target);
  // A FIFO, device or socket: none of them is a file or a directory.
  void MakeSpecialFile(const std::string& path);
  void ChangePermissions(const std::string& path, std::uint32_t permissions);
  void SetExtendedAttribute(const std::string& path, const std::string& name,
                            std::string value);
  // Removes an entry, a directory with all it holds.
  void Remove(const std::string& path);
  // From now on the file systems keep no extended attributes (ENOTSUP).
  void DropExtendedAttributes() { extended_attributes_ = false; }

  // The operation fails with `error`, without doing anything, whenever the
  // host path it works on holds `path_part`: "<directory>/<name>" for an
  // entry of an open directory, the directory's own path for CheckReadable
  // and ReadNames, the file's path for an open file.
  void Fail(HostOperation operation, std::string path_part, int error);

  // What there is. Each of these fails the test when nothing is at `path`.
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  std::int64_t ModificationTime(const std::string& path) const;
  // The modification time to the nanosecond, and setting it so.
  platform::HostTime ExactModificationTime(const std::string& path) const;
  void SetExactModificationTime(const std::string& path,
                                platform::HostTime time);
  std::uint32_t Permissions(const std::string& path) const;
  std::optional<std::string> ExtendedAttribute(const std::string& path,
                                               const std::string& name) const;
  // The names of a directory in the host's order.
  std::vector<std::string> Names(const std::string& path) const;
  // The host paths whose file systems were flushed, in order.
  const std::vector<std::string>& flushed() const { return flushed_; }
  // How many handles are open now.
  std::size_t open_handles() const;
  // How many times the names of the directory at `path` were read, by any
  // thread; and a wait, of ten seconds at most, until they were read that
  // many times (false when they were not).
  std::size_t NamesReads(const std::string& path) const;
  bool AwaitNamesReads(const std::string& path, std::size_t times) const;
  // Holds every reading of names of a path that holds `path_part` until
  // the release, with the directory open; and a wait, of ten seconds at
  // most, until one is held.
  void HoldNamesReads(std::string path_part);
  void ReleaseNamesReads();
  bool AwaitHeldNamesRead() const;

  // platform::HostFiles.
  int OpenRoot(const std::string& host_path,
               platform::HostDirectory* directory) override;
  int OpenDirectory(const platform::HostDirectory& parent,
                    const std::string& name,
                    platform::HostDirectory* directory) override;
  // Name by name, so that a fault set for any directory on the way is met.
  int OpenBelow(const platform::HostDirectory& start,
                const std::string& relative_path,
                platform::HostDirectory* directory) override;
  int CheckReadable(const platform::HostDirectory& directory) override;
  int ReadNames(
      const platform::HostDirectory& directory,
      const std::function<void(std::string_view name)>& take) override;
  int Status(const platform::HostDirectory& directory, const std::string& name,
             platform::HostStatus* status) override;
  int StatusOfPath(const std::string& host_path,
                   platform::HostStatus* status) override;
  int ReadAttribute(const platform::HostDirectory& directory,
                    const std::string& name, const std::string& attribute,
                    std::string* value) override;
  // Each name's description is what Status and ReadAttribute give it,
  // with their injected errors.
  void DescribeNames(
      const platform::HostDirectory& directory,
      const std::vector<std::string>& names, const std::string& attribute,
      std::vector<platform::HostNameDescription>* descriptions) override;
  int WriteAttribute(const platform::HostDirectory& directory,
                     const std::string& name, const std::string& attribute,
                     std::string_view value) override;
  int SetPermissions(const platform::HostDirectory& directory,
                     const std::string& name,
                     std::uint32_t permissions) override;
  int RenameNoReplace(const platform::HostDirectory& directory,
                      const std::string& from, const std::string& to) override;
  int Link(const platform::HostDirectory& directory, const std::string& from,
           const std::string& to) override;
  int Unlink(const platform::HostDirectory& directory,
             const std::string& name) override;
  int OpenFile(const platform::HostDirectory& directory,
               const std::string& name, platform::FileAccess access,
               platform::HostFile* file) override;
  int FileStatus(const platform::HostFile& file,
                 platform::HostStatus* status) override;
  int ReadAt(const platform::HostFile& file, std::uint64_t offset,
             std::span<std::uint8_t> out, std::size_t* got) override;
  int SetModificationTime(const platform::HostFile& file,
                          platform::HostTime time) override;
  void FlushFileSystem(const std::string& host_path) override;
  std::string WorkingDirectory() override { return "/"; }
  void Close(int id) override;

 private:
  struct Node;
  using NodePointer = std::shared_ptr<Node>;
  // What a handle holds: the entry, and the path it was opened by.
  struct Opened {
    NodePointer node;
    std::string path;
  };
  struct Fault {
    HostOperation operation;
    std::string path_part;
    int error;
  };

  // The node at an absolute path; the last component followed when it is
  // a link only if follow_last. Gives the errno of the walk.
  int Walk(const std::string& path, bool follow_last, NodePointer* node) const;
  NodePointer NodeAt(const std::string& path) const;  // fails the test
  NodePointer MakeParents(const std::string& path, std::string* leaf);
  NodePointer NewNode(platform::HostFileType type, std::int64_t modified);
  const Opened& HandleOf(int id) const;
  NodePointer Child(const Node& directory, const std::string& name) const;
  int Injected(HostOperation operation, const std::string& path) const;
  // The entry `name` of an open directory, unless an errno is injected for
  // it: ENOENT when there is none.
  int Find(HostOperation operation, const platform::HostDirectory& directory,
           const std::string& name, NodePointer* node) const;
  std::string EntryPath(const platform::HostDirectory& directory,
                        const std::string& name) const;
  // Moves its change time: an entry's when it changes, a directory's when
  // a name in it comes or goes, as on the host.
  void Touch(Node& node);
  platform::HostStatus StatusOf(const Node& node) const;
  template <typename Handle>
  int Open(NodePointer node, std::string path, Handle* handle);

  // Held by every public operation; the operations of HostFiles call one
  // another.
  mutable std::recursive_mutex mutex_;
  mutable std::condition_variable_any names_read_;
  std::map<std::string, std::size_t> names_reads_;
  std::string held_names_reads_;
  std::size_t names_reads_held_ = 0;
  NodePointer root_;
  std::map<int, Opened> handles_;
  int next_handle_ = 3;
  std::uint64_t next_inode_ = 1;
  std::int64_t changes_ = 0;
  bool extended_attributes_ = true;
  std::vector<Fault> faults_;
  std::vector<std::string> flushed_;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_IN_MEMORY_HOST_H_
