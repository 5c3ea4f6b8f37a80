// The DOS view of the mapped drives: every operation takes DOS paths (drive
// letter, "\" or "/" as separators, "." and ".."), resolves them inside
// their drive and never follows a host symbolic link. Results are 0 or an
// errno value; device failures are left to the caller to raise (see
// device_errors.h), so that nothing here throws with a descriptor open.
#ifndef KELVARO_PLATFORM_FILES_FILE_SYSTEM_H_
#define KELVARO_PLATFORM_FILES_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_stamp.h"
#include "platform/files/drive_map.h"

namespace kelvaro::platform {

// What stands behind an entry on the host, for the count of what a
// search leaves out: links and special files (devices, FIFOs, sockets)
// are system entries that DOS never lists.
enum class HostEntryType : std::uint8_t { kFileOrDirectory, kLink, kSpecial };

// One entry of a directory as DOS lists it.
struct DosDirectoryEntry {
  std::string dos_name;  // 1 to 12 characters, upper case
  std::uint8_t attribute = 0;
  DosStamp stamp;
  std::uint32_t size = 0;  // sizes beyond 4 GiB read as 0xFFFFFFFF
  HostEntryType host_type = HostEntryType::kFileOrDirectory;
};

// What tells one state of a file from another without reading it: which
// file it is, and the size and times the host keeps for it. The change time
// moves with every write, so that two equal identities are the same bytes.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  ExactTime modified;
  ExactTime changed;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  // The same file of the same size, whatever its times say.
  bool SameFileAndSize(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size;
  }
};

// A regular file of the drives, open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // As it was when it was opened.
  virtual const FileIdentity& identity() const = 0;
  // Fills `out` with the bytes at `offset`; false when they cannot all be
  // read.
  virtual bool ReadAt(std::uint64_t offset,
                      std::span<std::uint8_t> out) const = 0;
};

// An entry that a listing met but could not describe, because its status
// or its stored attribute could not be read, and so left out: the host
// path it was met at and the errno.
struct EntryLeftOut {
  std::string host_path;
  int error = 0;
  friend bool operator==(const EntryLeftOut&, const EntryLeftOut&) = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual DriveMap& Drives() = 0;

  // Changes the current directory of the drive named in the path (the
  // default drive when none is named); no other drive's. ENOENT for a drive
  // that does not exist (ENODEV and ENXIO stand for device failures).
  virtual int ChangeDirectory(std::string_view dos_path) = 0;

  // The host path of the existing entry that the DOS path names. ELOOP for
  // a symbolic link, which whoever gets the host path would follow.
  virtual int ResolveExistingPath(std::string_view dos_path,
                                  std::string* host_path) = 0;

  // Renames the file that the DOS path names, within its own directory, to
  // new_dos_name; never replaces an existing entry. EEXIST when the new name
  // is taken, EINVAL when it is no valid DOS name or holds a drive, a path
  // or a wildcard.
  virtual int RenameWithinDirectory(std::string_view dos_path,
                                    std::string_view new_dos_name) = 0;
  // What RenameWithinDirectory would refuse the rename with, without
  // renaming: 0 when it would rename.
  virtual int CheckRenameFree(std::string_view dos_path,
                              std::string_view new_dos_name) = 0;

  // Has the file systems of every mapped drive write their buffers out.
  virtual void FlushDrives() = 0;

  // An outside program has run and may have changed anything on the
  // drives: whatever was learned before is to be checked again.
  virtual void OutsideProgramRan() = 0;

  // The entries of the one directory that dos_directory names ("C:\UTIL\",
  // "C:" for the drive's current directory, "" for the default drive's), in
  // byte order of their DOS names, with "." and ".." first in every
  // directory but a drive's root. ENOENT or ENOTDIR when there is no such
  // directory. An entry that cannot be described is left out and kept for
  // TakeEntriesLeftOut; the rest is listed all the same.
  virtual int ListDirectory(std::string_view dos_directory,
                            std::vector<DosDirectoryEntry>* entries) = 0;
  // The entries that listings left out since the last call, in the order
  // they were met.
  virtual std::vector<EntryLeftOut> TakeEntriesLeftOut() = 0;

  // The attribute byte of the entry (dos_attributes.h).
  virtual int GetAttribute(std::string_view dos_path,
                           std::uint8_t* attribute) = 0;
  // Read-only goes to the owner's write permission (files only); hidden,
  // system and archive to user.DOSATTRIB where the file system keeps
  // extended attributes. EACCES for the volume-label bit, or the directory
  // bit on a file.
  virtual int SetAttribute(std::string_view dos_path,
                           std::uint8_t attribute) = 0;

  // Opens the file for reading and reads its stamp of last change. EISDIR
  // for a directory; entries other than regular files are never opened.
  virtual int ReadStamp(std::string_view dos_path, DosStamp* stamp) = 0;
  // Opens the regular file for reading, as ReadStamp does.
  virtual int OpenForReading(std::string_view dos_path,
                             std::unique_ptr<ReadableFile>* file) = 0;
  // Opens the file for writing, without truncating it, and sets its
  // modification time, leaving its access time alone. EACCES for a file
  // with the read-only attribute, also when the program runs as root.
  virtual int WriteStamp(std::string_view dos_path, DosStamp stamp) = 0;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_FILE_SYSTEM_H_
