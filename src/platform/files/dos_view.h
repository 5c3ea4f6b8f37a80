// The DOS view of the mapped drives over the host's files: DOS paths
// resolved component by component, host names shown as DOS names and found
// by them, attributes, stamps and renames as DOS knows them. It keeps the
// chain of directories it opened last and the subdirectories its latest
// listings showed, and lets both go whenever the drives may have changed
// behind its back. Whatever is kept to answer faster than the host does
// lies outside it: in the host it is given, and above it.
#ifndef KELVARO_PLATFORM_FILES_DOS_VIEW_H_
#define KELVARO_PLATFORM_FILES_DOS_VIEW_H_

#include <optional>
#include <string>
#include <vector>

#include "dos/dos_name_scheme.h"
#include "platform/files/file_system.h"
#include "platform/files/host_files.h"
#include "platform/files/host_listing.h"
#include "platform/files/host_names.h"
#include "platform/files/listed_subdirectories.h"
#include "platform/files/opened_chain.h"

namespace kelvaro::platform {

class DosViewFileSystem : public FileSystem {
 public:
  // Drives whose root names no directory are dropped from the map.
  DosViewFileSystem(HostFiles& host, DriveMap drives);

  DriveMap& Drives() override { return drives_; }
  int ChangeDirectory(std::string_view dos_path) override;
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override;
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  int CheckRenameFree(std::string_view dos_path,
                      std::string_view new_dos_name) override;
  void FlushDrives() override;
  void OutsideProgramRan() override;
  int ListDirectory(std::string_view dos_directory,
                    std::vector<DosDirectoryEntry>* entries) override;
  int GetAttribute(std::string_view dos_path, std::uint8_t* attribute) override;
  int SetAttribute(std::string_view dos_path, std::uint8_t attribute) override;
  int ReadStamp(std::string_view dos_path, DosStamp* stamp) override;
  int WriteStamp(std::string_view dos_path, DosStamp stamp) override;
  int OpenForReading(std::string_view dos_path,
                     std::unique_ptr<ReadableFile>* file) override;
  std::vector<EntryLeftOut> TakeEntriesLeftOut() override;

 private:
  // A DOS path brought to its drive and its components below the root.
  struct Location {
    char drive = 'C';
    std::vector<std::string> components;
  };
  // An existing entry: the directory it is in, borrowed from the opened
  // chain (valid until the chain next changes), the name it was given by
  // and its host name.
  struct Entry {
    const OpenedChain::Step* parent = nullptr;
    std::string given_name;
    std::string host_name;
    HostStatus status;
  };
  // A listed entry, as shown and as a subdirectory is kept.
  struct Listed {
    DosDirectoryEntry shown;
    std::string host_name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };

  void DropUnreachableRoots();
  int Locate(std::string_view dos_path, Location* location);
  // The ListingKey of a location; valid until the next call.
  const std::string& KeyOf(const Location& location);
  int WalkTo(const Location& location, const OpenedChain::Step** step);
  int ResolveEntry(std::string_view dos_path, Entry* entry);
  // Whether every plain spelling of a DOS name was just found to reach no
  // entry of the directory, which then holds it only as an alias.
  bool PlainSpellingsAbsent(const OpenedChain::Step& parent,
                            const std::vector<std::string>& spellings) const;
  // The status of a host name of the directory, ENOENT for a name noted
  // absent, and the name noted when it turns out so.
  int StatusUnlessAbsent(const OpenedChain::Step& parent,
                         const std::string& host_name, HostStatus* status);
  int AttributeOf(const HostDirectory& directory, const std::string& host_name,
                  const HostStatus& status, std::uint8_t* attribute);
  int StoredAttributeOf(const HostDirectory& directory,
                        const std::string& host_name,
                        std::optional<std::uint8_t>* stored);
  int OpenRegularFile(std::string_view dos_path, FileAccess access,
                      HostFile* file, HostStatus* status);
  int SetReadOnly(const Entry& entry, bool read_only);
  int StoreAttribute(const Entry& entry, std::uint8_t attribute);

  // The steps of a listing.
  int ListEntries(const std::string& host_path, const HostDirectory& directory,
                  bool root, std::vector<DosDirectoryEntry>* dots,
                  std::vector<Listed>* listed);
  int DescribeListing(const std::string& host_path,
                      const HostDirectory& directory, const HostStatus* now,
                      std::vector<Listed>* listed);
  // Takes the names out of the listing of the directory at host_path.
  void DescribeEntries(const std::string& host_path, const HostListing& listing,
                       std::vector<Listed>* listed);
  void NoteLeftOut(const std::string& host_path, const std::string& host_name,
                   int error);
  int DotEntries(const HostDirectory& directory,
                 std::vector<DosDirectoryEntry>* entries);
  void RememberSubdirectories(const std::string& key,
                              const OpenedChain::Step& opened,
                              const std::vector<Listed>& listed);

  // The steps of a rename.
  int ResolveRenameSource(std::string_view dos_path, Entry* source);
  int DosNameReachedBy(const Entry& source, std::string* old_dos_name);
  // The steps of RenameWithinDirectory before the rename itself.
  int CheckRename(std::string_view dos_path, std::string_view new_dos_name,
                  Entry* source, std::string* new_name,
                  std::string* new_host_name);
  int CheckNoCaseTwin(const Entry& source, const std::string& new_host_name);
  int CheckNewNameFree(const Entry& source, const RenamePlan& plan,
                       const std::string& new_name);
  int RenameAndCheck(const Entry& source, const std::string& new_host_name,
                     const std::string& new_name);
  int ReachesRenamed(const Entry& source, const std::string& new_host_name,
                     const std::string& new_name, bool* reached);
  int RenameNoReplace(const HostDirectory& directory, const std::string& from,
                      const std::string& to);

  // A rename may change which name reaches which entry: nothing learned
  // before it is kept.
  void DropChainAndNaming();
  // An entry may have changed: the chain's directories and the
  // subdirectories kept are let go.
  void DropChain();

  HostFiles& host_;
  DriveMap drives_;
  // The last text located that names its drive from the root (so that
  // the current directories play no part), without its trailing
  // separators, and its location and key: a change of directory and the
  // listing after it take the same path apart only once.
  struct LastLocated {
    std::string text;
    Location location;
    std::string key;  // empty until asked for
  };
  LastLocated last_located_;
  // Buffers used again from one directory of a walk to the next, so that
  // the paths of a deep tree, every one of another length, leave no freed
  // blocks of every length behind: the key of a location not located
  // last, where the change of directory and the listing locate their
  // paths, and the components a change of directory keeps.
  std::string other_key_;
  Location walk_location_;
  std::vector<std::string> compared_;
  OpenedChain opened_;
  ListedSubdirectories listed_subdirectories_;
  // So that a stamp written back keeps the host time it was read with.
  LastStampRead last_stamp_read_;
  LastNamedDirectory naming_;
  // Forgotten with the chain, and before any rename of the view's own.
  AbsentNames absent_;
  // The entries the listings could not describe, until they are taken.
  std::vector<EntryLeftOut> left_out_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_DOS_VIEW_H_
