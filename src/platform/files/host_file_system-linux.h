// The file system of the host seen as DOS drives.
#ifndef KELVARO_PLATFORM_FILES_HOST_FILE_SYSTEM_LINUX_H_
#define KELVARO_PLATFORM_FILES_HOST_FILE_SYSTEM_LINUX_H_

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace kelvaro::platform {

// A descriptor that is closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

class HostFileSystem : public FileSystem {
 public:
  // Drives whose root names no directory are dropped from the map.
  explicit HostFileSystem(DriveMap drives);

  DriveMap& Drives() override { return drives_; }
  int ChangeDirectory(std::string_view dos_path) override;
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override;
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  void FlushDrives() override;
  void OutsideProgramRan() override { Distrust(); }
  int ListDirectory(std::string_view dos_directory,
                    std::vector<DosDirectoryEntry>* entries) override;
  int GetAttribute(std::string_view dos_path, std::uint8_t* attribute) override;
  int SetAttribute(std::string_view dos_path, std::uint8_t attribute) override;
  int ReadStamp(std::string_view dos_path, DosStamp* stamp) override;
  int WriteStamp(std::string_view dos_path, DosStamp stamp) override;

 private:
  // A DOS path brought to its drive and its components below the root.
  struct Location {
    char drive = 'C';
    std::vector<std::string> components;
  };
  // An existing entry: its directory, held open, and its host name.
  struct Entry {
    Descriptor parent;
    std::string parent_host_path;
    std::string host_name;
    struct stat status {};
  };
  // What the last listing learned about its directory's entries, so that a
  // question about an entry just listed costs one stat and no lookup.
  struct ListedEntry {
    std::string dos_name;
    std::string host_name;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    std::uint8_t attribute = 0;
    // Listed under an alias that another entry shares: that name reaches
    // no entry.
    bool ambiguous = false;
  };
  struct LastListing {
    std::string key;
    std::string host_path;
    std::vector<ListedEntry> entries;  // in byte order of their DOS names
    // Nothing has changed the drives since the listing, as far as this
    // process can know: no outside program ran and no attribute or stamp
    // was written. Until then the listing answers without a stat.
    bool untouched = false;
    // The text the directory was listed by, when it is a full path ending
    // in a separator ("C:\UTIL\"); empty otherwise.
    std::string given_directory;
  };

  int Locate(std::string_view dos_path, Location* location) const;
  int OpenRoot(char drive, Descriptor* root) const;
  int OpenDirectory(const Location& location, Descriptor* directory,
                    std::string* host_path) const;
  struct OpenedStep;
  // The directory a location names, as the last step of the opened chain:
  // valid until the chain next changes.
  int WalkTo(const Location& location, const OpenedStep** opened) const;
  int ResolveEntry(std::string_view dos_path, Entry* entry) const;
  int FindHostName(int directory, std::string_view given,
                   std::string* host_name, struct stat* status) const;
  int AttributeOf(int directory, const std::string& host_name,
                  const struct stat& status, std::uint8_t* attribute) const;
  std::optional<int> AnswerFromLastListing(const Location& location,
                                           std::uint8_t* attribute) const;
  std::optional<int> AnswerFromListedText(std::string_view dos_path,
                                          std::uint8_t* attribute) const;
  std::optional<int> AnswerForListedName(std::string_view given,
                                         std::uint8_t* attribute) const;
  void Remember(const Location& location, const std::string& host_path,
                std::vector<ListedEntry> entries);
  void Forget() {
    last_listing_ = {};
    opened_ = {};
  }
  void Distrust() {
    last_listing_.untouched = false;
    opened_ = {};
  }

  // The directories of the path opened last, from the drive's root down, so
  // that the next path that shares its start is walked only from where the
  // two part: the scan of a deep tree otherwise walks from the root twice
  // per directory. Descriptors are close-on-exec; the chain is dropped
  // whenever an outside program may have moved anything.
  struct OpenedStep {
    std::string component;  // the DOS name it was opened by; "" for the root
    Descriptor directory;
    std::string host_path;
  };
  struct OpenedChain {
    char drive = 0;
    std::vector<OpenedStep> steps;
  };

  DriveMap drives_;
  LastListing last_listing_;
  mutable OpenedChain opened_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_HOST_FILE_SYSTEM_LINUX_H_
