#include "platform/files/dos_view.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/ascii.h"
#include "dos/dos_attributes.h"
#include "dos/dos_name_scheme.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "platform/files/device_failures.h"
#include "platform/files/host_names.h"

namespace kelvaro::platform {
namespace {

HostEntryKind KindOf(const HostStatus& status) {
  switch (status.type) {
    case HostFileType::kRegularFile:
      return HostEntryKind::kRegularFile;
    case HostFileType::kDirectory:
      return HostEntryKind::kDirectory;
    case HostFileType::kSymbolicLink:
    case HostFileType::kOther:
      return HostEntryKind::kOther;
  }
  return HostEntryKind::kOther;
}

HostEntryType HostTypeOf(const HostStatus& status) {
  switch (status.type) {
    case HostFileType::kRegularFile:
    case HostFileType::kDirectory:
      return HostEntryType::kFileOrDirectory;
    case HostFileType::kSymbolicLink:
      return HostEntryType::kLink;
    case HostFileType::kOther:
      return HostEntryType::kSpecial;
  }
  return HostEntryType::kSpecial;
}

bool OwnerMayWrite(const HostStatus& status) {
  return (status.permissions & kOwnerWritePermission) != 0;
}

DosStamp StampOf(const HostStatus& status) {
  return DosStampOfHostTime(static_cast<std::time_t>(status.modified.seconds));
}

ExactTime ExactTimeOf(const HostTime& time) {
  return {time.seconds, time.nanoseconds};
}

FileIdentity IdentityOf(const HostStatus& status) {
  return {status.device, status.inode, status.size,
          ExactTimeOf(status.modified), ExactTimeOf(status.changed)};
}

// A file of the host, open for reading, and what it was when opened.
class HostReadableFile : public ReadableFile {
 public:
  HostReadableFile(HostFiles& host, HostFile file, const HostStatus& status)
      : host_(host), file_(std::move(file)), identity_(IdentityOf(status)) {}

  const FileIdentity& identity() const override { return identity_; }
  bool ReadAt(std::uint64_t offset,
              std::span<std::uint8_t> out) const override {
    std::size_t got = 0;
    return host_.ReadAt(file_, offset, out, &got) == 0 && got == out.size();
  }

 private:
  HostFiles& host_;
  HostFile file_;
  FileIdentity identity_;
};

// Sizes beyond 4 GiB read as 0xFFFFFFFF; only files have one.
std::uint32_t DosSizeOf(const HostStatus& status) {
  if (status.type != HostFileType::kRegularFile) return 0;
  return status.size > 0xFFFFFFFFULL ? 0xFFFFFFFFU
                                     : static_cast<std::uint32_t>(status.size);
}

// What a read of user.DOSATTRIB says is stored. Only a device failure is an
// error; a file system without extended attributes has none stored.
int StoredAttributeFrom(int read_error, std::string_view value,
                        std::optional<std::uint8_t>* stored) {
  *stored = std::nullopt;
  if (read_error != 0) return IsDeviceFailure(read_error) ? read_error : 0;
  *stored = ParseStoredAttribute(value);
  return 0;
}

}  // namespace

DosViewFileSystem::DosViewFileSystem(HostFiles& host, DriveMap drives)
    : host_(host), drives_(std::move(drives)) {
  DropUnreachableRoots();
}

// A root that cannot be reached for another reason than its absence (no
// medium, an unreadable device) stays, so that its failure is reported as
// such when the drive is used.
void DosViewFileSystem::DropUnreachableRoots() {
  for (const char letter : drives_.MappedLetters()) {
    const std::string root = drives_.HostRoot(letter);
    HostDirectory opened;
    const int error = host_.OpenRoot(root, &opened);
    if (error == ENOENT || error == ENOTDIR) drives_.SetHostRoot(letter, "");
    if (error != 0 || root.front() == '/') continue;
    const std::string working_directory = host_.WorkingDirectory();
    if (!working_directory.empty()) {
      drives_.SetHostRoot(letter, working_directory + "/" + root);
    }
  }
}

int DosViewFileSystem::Locate(std::string_view dos_path, Location* location) {
  std::string_view text = UpToZeroByte(dos_path);
  const bool from_root = text.size() >= 3 && text[1] == ':' &&
                         IsAsciiLetter(text[0]) && IsSeparator(text[2]);
  while (from_root && text.size() > 3 && IsSeparator(text.back())) {
    text.remove_suffix(1);
  }
  if (from_root && !last_located_.text.empty() && text == last_located_.text &&
      drives_.Exists(last_located_.location.drive)) {
    *location = last_located_.location;
    return 0;
  }
  const std::optional<DosPathParts> parts =
      ParseDosPath(text, drives_.DefaultDrive());
  if (!parts || !drives_.Exists(parts->drive)) return ENOENT;
  location->drive = parts->drive;
  location->components =
      NormalisedComponents(drives_.CurrentDirectory(parts->drive), *parts);
  for (const std::string& component : location->components) {
    if (component.size() > kLongestHostName) return ENAMETOOLONG;
    if (HasWildcard(component)) return ENOENT;
  }
  if (from_root) {
    // Assigned into what it holds, so that its buffers are used again.
    last_located_.text.assign(text);
    last_located_.location.drive = location->drive;
    last_located_.location.components = location->components;
    last_located_.key.clear();
  }
  return 0;
}

const std::string& DosViewFileSystem::KeyOf(const Location& location) {
  if (location.drive != last_located_.location.drive ||
      location.components != last_located_.location.components) {
    other_key_ = ListingKey(location.drive, location.components);
    return other_key_;
  }
  if (last_located_.key.empty()) {
    last_located_.key = ListingKey(location.drive, location.components);
  }
  return last_located_.key;
}

// A directory that a listing just showed is opened in one step; the walk
// name by name answers for everything else, and for that directory too
// when the step fails.
int DosViewFileSystem::WalkTo(const Location& location,
                              const OpenedChain::Step** step) {
  const std::string& host_root = drives_.HostRoot(location.drive);
  if (!opened_.EndsAt(location.drive, location.components)) {
    const ListedSubdirectories::Place* listed =
        listed_subdirectories_.Find(KeyOf(location));
    if (listed && opened_.JumpTo(host_, location.drive, host_root,
                                 location.components, *listed, step) == 0) {
      return 0;
    }
  }
  return opened_.WalkTo(host_, naming_, location.drive, host_root,
                        location.components, step);
}

int DosViewFileSystem::ResolveEntry(std::string_view dos_path, Entry* entry) {
  Location location;
  if (const int error = Locate(dos_path, &location)) return error;
  // A drive's root is no entry of any directory.
  if (location.components.empty()) return ENOENT;
  entry->given_name = std::move(location.components.back());
  location.components.pop_back();
  if (const int error = WalkTo(location, &entry->parent)) return error;
  const std::optional<std::string> dos_name =
      CanonicalDosName(entry->given_name);
  std::vector<std::string> spellings;
  if (dos_name) spellings = PlainSpellings(*dos_name);
  // A name of alias form may still reach an entry by its alias.
  if (dos_name && !HasAliasShape(*dos_name) &&
      PlainSpellingsAbsent(*entry->parent, spellings)) {
    return ENOENT;
  }
  const int error =
      FindHostName(host_, entry->parent->directory, entry->given_name, naming_,
                   &entry->host_name, &entry->status);
  // Not found means that none of the plain spellings exists.
  if (error == ENOENT) {
    for (std::string& spelling : spellings) {
      absent_.Note(entry->parent->host_path, std::move(spelling));
    }
  }
  return error;
}

bool DosViewFileSystem::PlainSpellingsAbsent(
    const OpenedChain::Step& parent,
    const std::vector<std::string>& spellings) const {
  return std::all_of(spellings.begin(), spellings.end(),
                     [&](const std::string& spelling) {
                       return absent_.Knows(parent.host_path, spelling);
                     });
}

int DosViewFileSystem::StatusUnlessAbsent(const OpenedChain::Step& parent,
                                          const std::string& host_name,
                                          HostStatus* status) {
  if (absent_.Knows(parent.host_path, host_name)) return ENOENT;
  const int error = host_.Status(parent.directory, host_name, status);
  if (error == ENOENT) absent_.Note(parent.host_path, host_name);
  return error;
}

int DosViewFileSystem::AttributeOf(const HostDirectory& directory,
                                   const std::string& host_name,
                                   const HostStatus& status,
                                   std::uint8_t* attribute) {
  const HostEntryKind kind = KindOf(status);
  std::optional<std::uint8_t> stored;
  if (kind != HostEntryKind::kOther) {
    if (const int error = StoredAttributeOf(directory, host_name, &stored)) {
      return error;
    }
  }
  *attribute = DosAttributeOf(kind, OwnerMayWrite(status),
                              host_name.front() == '.', stored);
  return 0;
}

// The attribute kept in user.DOSATTRIB, or nothing.
int DosViewFileSystem::StoredAttributeOf(const HostDirectory& directory,
                                         const std::string& host_name,
                                         std::optional<std::uint8_t>* stored) {
  std::string value;
  const int error =
      host_.ReadAttribute(directory, host_name, kDosAttributeXattr, &value);
  return StoredAttributeFrom(error, value, stored);
}

int DosViewFileSystem::ChangeDirectory(std::string_view dos_path) {
  Location& location = walk_location_;
  if (const int error = Locate(dos_path, &location)) return error;
  const OpenedChain::Step* directory = nullptr;
  if (const int error = WalkTo(location, &directory)) return error;
  // A directory that may not be read and searched cannot be made current.
  if (const int error =
          directory->status_known
              ? host_.CheckReadableAsOf(directory->directory, directory->status)
              : host_.CheckReadable(directory->directory)) {
    return error;
  }
  // Kept as DOS compares the names, so that later relative paths resolve
  // them the same way.
  compared_ = location.components;
  for (std::string& component : compared_) {
    if (std::optional<std::string> dos_name = CanonicalDosName(component)) {
      component = *dos_name;
    }
  }
  drives_.SetCurrentDirectory(location.drive, compared_);
  return 0;
}

int DosViewFileSystem::ResolveExistingPath(std::string_view dos_path,
                                           std::string* host_path) {
  Location location;
  if (const int error = Locate(dos_path, &location)) return error;
  if (location.components.empty()) {
    const std::string& root = drives_.HostRoot(location.drive);
    HostDirectory opened;
    if (const int error = host_.OpenRoot(root, &opened)) {
      return error == ENOTDIR ? ENOENT : error;
    }
    *host_path = root;
    return 0;
  }
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  // Whoever is given the host path would follow the link.
  if (entry.status.type == HostFileType::kSymbolicLink) return ELOOP;
  *host_path = entry.parent->host_path + "/" + entry.host_name;
  return 0;
}

void DosViewFileSystem::FlushDrives() {
  for (const char letter : drives_.MappedLetters()) {
    host_.FlushFileSystem(drives_.HostRoot(letter));
  }
}

int DosViewFileSystem::ListDirectory(std::string_view dos_directory,
                                     std::vector<DosDirectoryEntry>* entries) {
  Location& location = walk_location_;
  if (const int error = Locate(dos_directory, &location)) return error;
  const OpenedChain::Step* opened = nullptr;
  if (const int error = WalkTo(location, &opened)) return error;
  std::vector<DosDirectoryEntry> shown;
  std::vector<Listed> listed;
  // The directory is borrowed from the opened chain, which nothing below
  // changes. A listing that fails leaves out nothing of its own: the whole
  // directory is the caller's to report.
  const std::size_t left_out_before = left_out_.size();
  if (const int error =
          ListEntries(opened->host_path, opened->directory,
                      location.components.empty(), &shown, &listed)) {
    left_out_.resize(left_out_before);
    return error;
  }
  RememberSubdirectories(KeyOf(location), *opened, listed);
  shown.reserve(shown.size() + listed.size());
  for (Listed& item : listed) shown.push_back(std::move(item.shown));
  *entries = std::move(shown);
  return 0;
}

// The entries in DOS order and, in every directory but a drive's root, "."
// and ".." to go in front of them. The status of "." comes first: it tells
// a host that read the directory before whether that still is the
// directory (HostFiles::ReadListing). Where either status
// fails, the listing takes the order it always has (names, entries, then
// "." and ".."), so that the same error comes first.
int DosViewFileSystem::ListEntries(const std::string& host_path,
                                   const HostDirectory& directory, bool root,
                                   std::vector<DosDirectoryEntry>* dots,
                                   std::vector<Listed>* listed) {
  HostStatus self;
  HostStatus parent;
  if (root || host_.Status(directory, ".", &self) != 0 ||
      host_.Status(directory, "..", &parent) != 0) {
    if (const int error =
            DescribeListing(host_path, directory, nullptr, listed)) {
      return error;
    }
    return root ? 0 : DotEntries(directory, dots);
  }
  if (const int error = DescribeListing(host_path, directory, &self, listed)) {
    return error;
  }
  dots->push_back({".", kDosDirectory, StampOf(self), 0});
  dots->push_back({"..", kDosDirectory, StampOf(parent), 0});
  return 0;
}

// The entries described, in DOS order.
int DosViewFileSystem::DescribeListing(const std::string& host_path,
                                       const HostDirectory& directory,
                                       const HostStatus* now,
                                       std::vector<Listed>* listed) {
  if (const int error = host_.ReadListing(
          directory, now,
          [this, &host_path, listed](const HostListing& listing) {
            listed->clear();
            DescribeEntries(host_path, listing, listed);
            return 0;
          })) {
    return error;
  }
  std::sort(listed->begin(), listed->end(),
            [](const Listed& a, const Listed& b) {
              return a.shown.dos_name < b.shown.dos_name;
            });
  return 0;
}

// Each entry with what the next attribute question about it needs; one
// gone since the directory was read is simply left out. One that cannot be
// described (its status or its stored attribute fails: a dead mount, a
// stale handle, an entry this user may not look at) is left out too, and
// noted, so that the rest of the directory is still listed and whoever
// reports the run can name what was not searched.
void DosViewFileSystem::DescribeEntries(const std::string& host_path,
                                        const HostListing& listing,
                                        std::vector<Listed>* listed) {
  const std::vector<NamedHostEntry>& entries = listing.naming.entries();
  listed->reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NamedHostEntry& named = entries[i];
    const HostNameDescription& described = listing.described[i];
    if (const int error = described.status_error) {
      if (error != ENOENT) NoteLeftOut(host_path, named.host_name, error);
      continue;
    }
    const HostStatus& status = described.status;
    const HostEntryKind kind = KindOf(status);
    std::optional<std::uint8_t> stored;
    if (kind != HostEntryKind::kOther) {
      if (const int error = StoredAttributeFrom(
              described.attribute_error, described.attribute_value, &stored)) {
        NoteLeftOut(host_path, named.host_name, error);
        continue;
      }
    }
    Listed item;
    item.shown.attribute = DosAttributeOf(
        kind, OwnerMayWrite(status), named.host_name.front() == '.', stored);
    item.shown.dos_name = named.listed_name;
    item.shown.stamp = StampOf(status);
    item.shown.size = DosSizeOf(status);
    item.shown.host_type = HostTypeOf(status);
    item.host_name = named.host_name;
    item.device = status.device;
    item.inode = status.inode;
    listed->push_back(std::move(item));
  }
}

void DosViewFileSystem::NoteLeftOut(const std::string& host_path,
                                    const std::string& host_name, int error) {
  left_out_.push_back({host_path + "/" + host_name, error});
}

std::vector<EntryLeftOut> DosViewFileSystem::TakeEntriesLeftOut() {
  return std::exchange(left_out_, {});
}

// "." and "..", which every directory but a drive's root lists first.
int DosViewFileSystem::DotEntries(const HostDirectory& directory,
                                  std::vector<DosDirectoryEntry>* entries) {
  HostStatus self;
  HostStatus parent;
  if (const int error = host_.Status(directory, ".", &self)) return error;
  if (const int error = host_.Status(directory, "..", &parent)) return error;
  entries->push_back({".", kDosDirectory, StampOf(self), 0});
  entries->push_back({"..", kDosDirectory, StampOf(parent), 0});
  return 0;
}

// A walk over a tree lists the plain subdirectories of what it lists, and
// enters them a level later: they are kept to be entered in one step.
void DosViewFileSystem::RememberSubdirectories(
    const std::string& key, const OpenedChain::Step& opened,
    const std::vector<Listed>& listed) {
  std::vector<ListedSubdirectories::Subdirectory> to_enter;
  for (const Listed& item : listed) {
    if (item.shown.attribute == kDosDirectory) {
      to_enter.push_back(
          {item.shown.dos_name, item.host_name, item.device, item.inode});
    }
  }
  if (to_enter.empty()) return;
  listed_subdirectories_.Remember(
      key, std::make_shared<const std::string>(opened.host_path),
      opened_.RootPathSize(), std::move(to_enter));
}

int DosViewFileSystem::GetAttribute(std::string_view dos_path,
                                    std::uint8_t* attribute) {
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  return AttributeOf(entry.parent->directory, entry.host_name, entry.status,
                     attribute);
}

int DosViewFileSystem::SetAttribute(std::string_view dos_path,
                                    std::uint8_t attribute) {
  DropChain();
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  const HostEntryKind kind = KindOf(entry.status);
  if (kind == HostEntryKind::kOther) return EACCES;
  if ((attribute & kDosVolumeLabel) ||
      ((attribute & kDosDirectory) && kind != HostEntryKind::kDirectory)) {
    return EACCES;
  }
  if (kind != HostEntryKind::kRegularFile) {
    return StoreAttribute(entry, attribute);
  }
  // The record is written while the file is still writable: taking the
  // owner's write bit first would leave a user without privileges unable
  // to write it, the request half applied.
  const bool read_only = attribute & kDosReadOnly;
  if (read_only) {
    if (const int error = StoreAttribute(entry, attribute)) return error;
    return SetReadOnly(entry, true);
  }
  if (const int error = SetReadOnly(entry, false)) return error;
  return StoreAttribute(entry, attribute);
}

// Read-only is the owner's write permission, on files alone.
int DosViewFileSystem::SetReadOnly(const Entry& entry, bool read_only) {
  const std::uint32_t mode = entry.status.permissions;
  const std::uint32_t wanted = read_only ? (mode & ~kOwnerWritePermission)
                                         : (mode | kOwnerWritePermission);
  if (wanted == mode) return 0;
  return host_.SetPermissions(entry.parent->directory, entry.host_name, wanted);
}

// Hidden, system and archive go to user.DOSATTRIB, only when they differ
// from what the entry shows without it.
int DosViewFileSystem::StoreAttribute(const Entry& entry,
                                      std::uint8_t attribute) {
  const HostDirectory& directory = entry.parent->directory;
  std::uint8_t current = 0;
  if (const int error =
          AttributeOf(directory, entry.host_name, entry.status, &current)) {
    return error;
  }
  if ((current & kStoredBits) == (attribute & kStoredBits)) return 0;
  std::uint8_t stored = attribute & (kStoredBits | kDosReadOnly);
  if (entry.status.type == HostFileType::kDirectory) {
    stored =
        static_cast<std::uint8_t>((stored & ~kDosReadOnly) | kDosDirectory);
  }
  const int error =
      host_.WriteAttribute(directory, entry.host_name, kDosAttributeXattr,
                           StoredAttributeText(stored));
  // Without extended attributes only the read-only bit can be kept.
  if (error == ENOTSUP || error == EPERM) return 0;
  return error;
}

int DosViewFileSystem::ReadStamp(std::string_view dos_path, DosStamp* stamp) {
  HostFile file;
  HostStatus status;
  if (const int error =
          OpenRegularFile(dos_path, FileAccess::kRead, &file, &status)) {
    return error;
  }
  *stamp = StampOf(status);
  last_stamp_read_.Note(*stamp, ExactTimeOf(status.modified));
  return 0;
}

int DosViewFileSystem::OpenForReading(std::string_view dos_path,
                                      std::unique_ptr<ReadableFile>* file) {
  HostFile opened;
  HostStatus status;
  if (const int error =
          OpenRegularFile(dos_path, FileAccess::kRead, &opened, &status)) {
    return error;
  }
  *file = std::make_unique<HostReadableFile>(host_, std::move(opened), status);
  return 0;
}

// A stamp changes no name and no directory: the chain stays.
int DosViewFileSystem::WriteStamp(std::string_view dos_path, DosStamp stamp) {
  HostFile file;
  HostStatus status;
  if (const int error =
          OpenRegularFile(dos_path, FileAccess::kWrite, &file, &status)) {
    return error;
  }
  const ExactTime written = HostTimeToWrite(stamp, ExactTimeOf(status.modified),
                                            last_stamp_read_.HostTimeOf(stamp));
  return host_.SetModificationTime(file,
                                   {written.seconds, written.nanoseconds});
}

// Only regular files are ever opened, and each is checked again once open,
// since the entry may have changed in between. For writing, the read-only
// attribute refuses the file as DOS does, whoever runs the program.
int DosViewFileSystem::OpenRegularFile(std::string_view dos_path,
                                       FileAccess access, HostFile* file,
                                       HostStatus* status) {
  Entry entry;
  if (const int error = ResolveEntry(dos_path, &entry)) return error;
  const auto refused = [access](const HostStatus& found) {
    return found.type != HostFileType::kRegularFile ||
           (access == FileAccess::kWrite && !OwnerMayWrite(found));
  };
  if (entry.status.type == HostFileType::kDirectory) return EISDIR;
  if (refused(entry.status)) return EACCES;
  if (const int error = host_.OpenFile(entry.parent->directory, entry.host_name,
                                       access, file)) {
    return error;
  }
  if (const int error = host_.FileStatus(*file, status)) return error;
  return refused(*status) ? EACCES : 0;
}

// The outside program may have renamed, created or removed anything: the
// naming kept for lookups by alias goes too, and so does whatever the host
// kept.
void DosViewFileSystem::OutsideProgramRan() {
  DropChainAndNaming();
  host_.AnythingMayHaveChanged();
}

void DosViewFileSystem::DropChainAndNaming() {
  DropChain();
  naming_.Drop();
}

void DosViewFileSystem::DropChain() {
  absent_.Forget();
  opened_.Drop();
  listed_subdirectories_.Drop();
}

}  // namespace kelvaro::platform
