/*
 * Answers DOS searches, attribute and date calls, directory changes and command lines from one map
 * of directory listings. A directory is held twice: as an entry in its parent's listing and as a
 * key with a listing of its own. FindFirstEntry copies a listing into a snapshot, FindNextEntry
 * copies the next item into found_, and the GetFound methods read from there, so a search must
 * come before them. RunCommandLine changes the entries in the map, so later attribute, date and
 * search calls see its effects.
 */
#include "support/fake_dos_world.h"

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace kelvaro::testing {
namespace {

// A path directly below a root keeps the root's backslash: "C:\A" gives "C:\", while "C:\A\B"
// gives "C:\A". These are the forms used as keys of directories_.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  if (slash == 2) return path.substr(0, 3);  // "C:\"
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  return path.substr(path.rfind('\\') + 1);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

FakeDosWorld::FakeDosWorld() = default;

void FakeDosWorld::AddDrive(char letter) {
  drives_present_.insert(letter);
  directories_[std::string(1, letter) + ":\\"];
}

void FakeDosWorld::AddDirectory(const std::string& path,
                                std::int16_t attribute) {
  AddDrive(path[0]);
  const std::string parent = ParentOf(path);
  // Missing parents are created first, with the default attribute; a root stops the recursion
  // because it has no entry of its own.
  if (parent != path.substr(0, 3) && !Exists(parent)) AddDirectory(parent);
  directories_[parent].push_back({LeafOf(path), attribute, {}, false});
  directories_[path];
}

void FakeDosWorld::AddFile(const std::string& path, std::int16_t attribute,
                           Stamp stamp) {
  AddDrive(path[0]);
  const std::string parent = ParentOf(path);
  if (parent.size() > 3 && !Exists(parent)) AddDirectory(parent);
  directories_[parent].push_back({LeafOf(path), attribute, stamp, false});
}

// Drops one final zero byte, then one final backslash, but keeps that of a root: "C:\A\" becomes
// "C:\A" and "C:\" stays. Letter case is kept, so lookups are case-sensitive.
std::string FakeDosWorld::Normalise(std::string_view path) const {
  std::string text(path);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

// The pointer leads into the listing's vector, so adding an entry to that directory may invalidate
// it. A root gives null, having no entry.
FakeEntry* FakeDosWorld::FindMutable(const std::string& path) {
  const std::string normal = Normalise(path);
  if (normal.size() <= 3) return nullptr;
  auto directory = directories_.find(ParentOf(normal));
  if (directory == directories_.end()) return nullptr;
  const std::string leaf = LeafOf(normal);
  for (FakeEntry& entry : directory->second) {
    if (entry.name == leaf) return &entry;
  }
  return nullptr;
}

const FakeEntry* FakeDosWorld::Find(const std::string& path) const {
  return const_cast<FakeDosWorld*>(this)->FindMutable(path);
}

bool FakeDosWorld::Exists(const std::string& path) const {
  const std::string normal = Normalise(path);
  return directories_.count(normal) > 0 || Find(normal) != nullptr;
}

// Looked up with the normalised path, so `path` must be given without a final backslash unless it
// is a root.
void FakeDosWorld::FailChangeDirectory(const std::string& path, int error) {
  chdir_failures_[path] = error;
}
void FakeDosWorld::RaiseOnSearch(const std::string& directory,
                                 ErrorNumber number) {
  search_faults_[directory] = number;
}
void FakeDosWorld::FailArchiverOn(const std::string& path) {
  archiver_failures_.insert(path);
}

void FakeDosWorld::FindFirstEntry(const std::string& pattern,
                                  const std::int16_t& attribute_mask,
                                  std::int16_t& result) {
  std::string text = Normalise(pattern);
  if (text.empty()) {
    result = -1;
    return;
  }
  // The scan always asks for "<directory>\*.*".
  const std::string directory = Normalise(text.substr(0, text.size() - 3));
  // Recorded before the fault and existence checks, so searches that fail appear too. "C:\A\*.*"
  // is recorded as "C:\A".
  scanned_directories.push_back(directory);
  if (auto fault = search_faults_.find(directory);
      fault != search_faults_.end()) {
    RaiseError(fault->second);
  }
  auto listing = directories_.find(directory);
  if (listing == directories_.end()) {
    result = 3;
    return;
  }
  // The search runs over copies, so renames or conversions made between two steps neither disturb
  // it nor show up in it.
  snapshot_.clear();
  if (directory.size() > 3) {
    snapshot_.push_back({".", 16, {}, false});
    snapshot_.push_back({"..", 16, {}, false});
  }
  // With mask 2, a hidden file (2) leaves no bit and is kept, but a hidden system file (6) leaves
  // 4 and is skipped.
  for (const FakeEntry& entry : listing->second) {
    // Hidden and system entries only when the mask asks for them.
    if ((entry.attribute & 6 & ~attribute_mask) == 0)
      snapshot_.push_back(entry);
  }
  position_ = 0;
  FindNextEntry(result);
}

void FakeDosWorld::FindNextEntry(std::int16_t& result) {
  if (position_ >= snapshot_.size()) {
    result = 18;
    return;
  }
  found_ = snapshot_[position_++];
  result = 0;
}

void FakeDosWorld::GetFoundName(std::string& name, std::int16_t& length) {
  if (name.size() < 12) {
    length = -1;
    return;
  }
  name.replace(0, found_.name.size(), found_.name);
  length = static_cast<std::int16_t>(found_.name.size());
}

void FakeDosWorld::GetFoundAttribute(std::int16_t& attribute) {
  attribute = found_.attribute;
}
void FakeDosWorld::GetFoundSize(std::int16_t& low, std::int16_t& high) {
  low = 0;
  high = 0;
}
void FakeDosWorld::GetFoundTime(std::int16_t& hour, std::int16_t& minute,
                                std::int16_t& second) {
  hour = found_.stamp[3];
  minute = found_.stamp[4];
  second = found_.stamp[5];
}
void FakeDosWorld::GetFoundDate(std::int16_t& month, std::int16_t& day,
                                std::int16_t& year) {
  month = found_.stamp[0];
  day = found_.stamp[1];
  year = found_.stamp[2];
}

void FakeDosWorld::GetFileAttribute(const std::string& name,
                                    std::int16_t& attribute) {
  const FakeEntry* entry = Find(name);
  attribute = entry ? entry->attribute : 0;
}
void FakeDosWorld::SetFileAttribute(const std::string& name,
                                    const std::int16_t& attribute) {
  if (FakeEntry* entry = FindMutable(name)) entry->attribute = attribute;
}

void FakeDosWorld::GetFileDate(const std::string& name, std::int16_t& month,
                               std::int16_t& day, std::int16_t& year) {
  const FakeEntry* entry = Find(name);
  // Directories (16) are refused like missing files, and only month tells of it; day and year stay
  // untouched.
  if (!entry || (entry->attribute & 16)) {
    month = -1;
    return;
  }
  month = entry->stamp[0];
  day = entry->stamp[1];
  year = entry->stamp[2];
}

void FakeDosWorld::GetFileTime(const std::string& name, std::int16_t& hour,
                               std::int16_t& minute, std::int16_t& second) {
  const FakeEntry* entry = Find(name);
  if (!entry || (entry->attribute & 16)) {
    hour = -1;
    return;
  }
  hour = entry->stamp[3];
  minute = entry->stamp[4];
  second = entry->stamp[5];
}

void FakeDosWorld::SetFileDateTime(const std::string& name, std::int16_t& month,
                                   const std::int16_t& day,
                                   const std::int16_t& year,
                                   const std::int16_t& hour,
                                   const std::int16_t& minute,
                                   const std::int16_t& second) {
  FakeEntry* entry = FindMutable(name);
  // 17 is directory (16) plus read-only (1), so a read-only file must have that bit cleared first.
  // month carries both the input and the failure sign.
  if (!entry || (entry->attribute & 17)) {
    month = -1;
    return;
  }
  entry->stamp = {month, day, year, hour, minute, second};
}

int FakeDosWorld::ChangeDirectory(std::string_view dos_path) {
  const std::string path = Normalise(dos_path);
  if (auto failure = chdir_failures_.find(path);
      failure != chdir_failures_.end()) {
    return failure->second;
  }
  if (path.size() < 3 || !drives_present_.count(path[0])) return ENOENT;
  if (!directories_.count(path)) return ENOENT;
  directory_changes.push_back(path);
  current_directory[path[0]] = path;
  return 0;
}

int FakeDosWorld::ResolveExistingPath(std::string_view dos_path,
                                      std::string* host_path) {
  if (!Exists(std::string(dos_path))) return ENOENT;
  *host_path = "/fake/" + std::string(dos_path);
  return 0;
}

int FakeDosWorld::RenameWithinDirectory(std::string_view dos_path,
                                        std::string_view new_dos_name) {
  const std::string path = Normalise(dos_path);
  FakeEntry* entry = FindMutable(path);
  if (!entry) return ENOENT;
  // In a root this yields a doubled backslash, "C:\\NEW", which still works: the last backslash is
  // at index 3, so ParentOf gives "C:\" and LeafOf gives "NEW". Renaming an entry to its own name
  // also gives EEXIST.
  if (Exists(ParentOf(path) + "\\" + std::string(new_dos_name))) return EEXIST;
  entry->name = std::string(new_dos_name);
  return 0;
}

platform::CommandOutcome FakeDosWorld::RunCommandLine(
    const std::string& command_line) {
  if (command_line.size() > platform::kMaxCommandLine) {
    RaiseError(kIllegalFunctionCall);
  }
  command_lines.push_back(command_line);
  if (before_command) before_command(command_line);
  const std::vector<std::string> words = Words(command_line);
  platform::CommandOutcome failed{true, 1, false, 0};
  if (words.size() == 3 && words[0] == "REN") {
    if (RenameWithinDirectory(words[1], words[2]) != 0) return failed;
    return {true, 0, false, 0};
  }
  // The program's own name is not checked; only the next-to-last word is. The failure list is
  // compared with the path exactly as written in the line.
  if (words.size() >= 3 && words[words.size() - 2] == "C") {
    const std::string& target = words.back();
    FakeEntry* entry = FindMutable(target);
    if (!entry || archiver_failures_.count(target)) return failed;
    entry->converted = true;
    entry->stamp = {12, 22, 2026, 17, 0, 0};  // the archiver's own time
    return {true, 0, false, 0};
  }
  return failed;
}

}  // namespace kelvaro::testing
