// What the archiver asks of the host: an archive opened for reading, the
// file that takes an archive's place when it is rewritten, and the
// directories and files that extraction creates. Every answer that can fail
// says why in a short phrase ("is a symbolic link"), which the archiver
// puts after the file's name.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_ARCHIVE_FILES_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_ARCHIVE_FILES_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvaro::platform {

// A moment as a DOS directory entry holds it, in local time.
struct DosStamp {
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
};

// A new file beside an archive that becomes the archive only when Commit
// succeeds. Destroying it before then removes it again.
class Replacement {
 public:
  virtual ~Replacement() = default;

  virtual bool Append(std::span<const std::uint8_t> bytes,
                      std::string* error) = 0;
  virtual std::uint64_t size() const = 0;
  // What was appended, read back. Safe to call from several threads.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
                      std::string* error) const = 0;
  // Writes what was appended out to the device.
  virtual bool Flush(std::string* error) = 0;
  // Gives the new file the archive's permissions, owner (where the user
  // may), extended attributes and modification time; makes sure the
  // archive is still the file that was opened, unchanged; and puts the new
  // file in its place in one step, the archive closed first (so it may not
  // be read after a Commit).
  virtual bool Commit(std::string* error) = 0;
};

// An archive, opened. Its size and contents are those of the moment it was
// opened; a change by someone else afterwards makes Commit refuse.
class ArchiveFile {
 public:
  virtual ~ArchiveFile() = default;

  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at `offset`. Safe to call from several
  // threads.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
                      std::string* error) const = 0;
  // The file that is to take this archive's place; only for an archive
  // opened with ArchiveAccess::kReplace. One at a time.
  virtual std::unique_ptr<Replacement> StartReplacement(std::string* error) = 0;
  // The file's modification time as DOS words (1980-01-01 00:00:00 for a
  // moment before 1980, 2107-12-31 23:59:58 for one after 2107).
  virtual DosStamp stamp() const = 0;
  // How many names the file has in the file system (hard links).
  virtual std::uint64_t link_count() const = 0;
  // What the host has to say about the archive beyond success or failure,
  // one phrase each: what a Commit could not keep (the owner, the group),
  // leftovers removed beside it.
  virtual std::vector<std::string> Notes() const { return {}; }
};

// A directory that extraction writes into. It never replaces anything and
// never follows a symbolic link below itself.
class ExtractionDirectory {
 public:
  virtual ~ExtractionDirectory() = default;

  // The subdirectory `name` (one path component), made if it is missing.
  virtual std::unique_ptr<ExtractionDirectory> Subdirectory(
      const std::string& name, std::string* error) = 0;
  // A new file `name` holding `bytes`, its modification time the DOS date
  // and time words read as local time (left at the time of writing when
  // they hold no valid date). Refused when the name exists in any form.
  virtual bool CreateFile(const std::string& name,
                          std::span<const std::uint8_t> bytes,
                          std::uint16_t dos_date, std::uint16_t dos_time,
                          std::string* error) = 0;
  // The same, but a file of that name that exists is replaced in one step
  // (never followed if it is a link; a directory of that name is refused).
  virtual bool ReplaceFile(const std::string& name,
                           std::span<const std::uint8_t> bytes,
                           std::uint16_t dos_date, std::uint16_t dos_time,
                           std::string* error) = 0;
  // Whether `name` exists here in any form (a link not followed).
  virtual bool Exists(const std::string& name) = 0;
};

enum class ArchiveAccess {
  kRead,
  // For rewriting in place: refused unless the owner may write the file and
  // so may this process, as a DOS archiver could not rewrite it either.
  kReplace,
};

class ArchiveFiles {
 public:
  virtual ~ArchiveFiles() = default;

  // The regular file at `path`, never through a symbolic link; a link, a
  // directory, a FIFO or a device is refused without waiting on it.
  // Beneath a drive root no component below the root is followed as a
  // link either, nor out of the drive. Opened for replacing, the new files
  // of killed paks beside it are removed.
  virtual std::unique_ptr<ArchiveFile> OpenArchive(const std::string& path,
                                                   ArchiveAccess access,
                                                   std::string* error) = 0;
  // An existing directory to extract into.
  virtual std::unique_ptr<ExtractionDirectory> OpenDirectory(
      const std::string& path, std::string* error) = 0;
  // The directory at `path`, made first with the directories above it
  // that are missing.
  virtual std::unique_ptr<ExtractionDirectory> MakeDirectory(
      const std::string& path, std::string* error) = 0;
  // Whether anything is at `path` (a link not followed).
  virtual bool Exists(const std::string& path) = 0;
  // A new archive at `path`, which must not exist: written under a hidden
  // name beside it, it gets its name on Commit, which refuses if the name
  // has been taken meanwhile. Destroying it before then removes it.
  virtual std::unique_ptr<Replacement> CreateArchive(const std::string& path,
                                                     std::string* error) = 0;
  // Whether standard error is a terminal, where progress may be shown.
  virtual bool ErrorIsTerminal() = 0;
  // Whether standard output is a terminal, where a person reads it.
  virtual bool OutputIsTerminal() = 0;
  // How many cores this process may run on, at least 1.
  virtual unsigned CoreCount() = 0;

  // What is known of the file at `path` before it is opened (a link not
  // followed): a key that two names of one file share, and its size; for
  // nothing there, the path as the key and size 0.
  struct Glance {
    std::string key;
    std::uint64_t size = 0;
  };
  virtual Glance GlanceAt(const std::string& path) { return {path, 0}; }
};

// The host directories that are roots of drives to the run that started
// this process: KELVARO_DRIVE_A to KELVARO_DRIVE_Z, as the run reads them.
std::vector<std::string> DriveRootsFromEnvironment();

// The host's own: the file system of this machine, with archives beneath
// the drive roots given reached only from within their drive.
std::unique_ptr<ArchiveFiles> MakeHostArchiveFiles(
    const std::vector<std::string>& drive_roots = {});

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_ARCHIVE_FILES_H_
