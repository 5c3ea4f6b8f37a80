/*
 * Stands before a view and answers GetAttribute from the last listing where it can. ListDirectory
 * has Remember store the directory's text and its entries; AnswerFor compares the start of a path
 * with that text and looks the rest up by name. Whatever it can't settle goes to the view. Calls
 * that may change entries drop the listing before they reach the view.
 */
#include "platform/host_cache/listing_cache.h"

#include <algorithm>

#include "dos/ascii.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"

namespace kelvaro::platform {
namespace {

// Only a text that names its drive and starts at the root names the same
// directory whatever the current directories do later.
bool NamesDriveFromRoot(std::string_view directory) {
  // The size test comes first and keeps the indexes in range. "C:\DOS\" passes; "C:\DOS" fails for
  // want of the last separator.
  return directory.size() >= 3 && directory[1] == ':' &&
         IsSeparator(directory[2]) && IsSeparator(directory.back());
}

}  // namespace

int ListingCache::RenameWithinDirectory(std::string_view dos_path,
                                        std::string_view new_dos_name) {
  Drop();
  return view_.RenameWithinDirectory(dos_path, new_dos_name);
}

void ListingCache::OutsideProgramRan() {
  Drop();
  view_.OutsideProgramRan();
}

int ListingCache::ListDirectory(std::string_view dos_directory,
                                std::vector<DosDirectoryEntry>* entries) {
  const int error = view_.ListDirectory(dos_directory, entries);
  // A listing that fails leaves the one remembered before in place.
  if (error == 0) Remember(dos_directory, *entries);
  return error;
}

int ListingCache::GetAttribute(std::string_view dos_path,
                               std::uint8_t* attribute) {
  // No answer doesn't mean that the file is missing, only that the view must be asked.
  if (const std::optional<std::uint8_t> listed = AnswerFor(dos_path)) {
    *attribute = *listed;
    return 0;
  }
  return view_.GetAttribute(dos_path, attribute);
}

int ListingCache::SetAttribute(std::string_view dos_path,
                               std::uint8_t attribute) {
  Drop();
  return view_.SetAttribute(dos_path, attribute);
}

int ListingCache::WriteStamp(std::string_view dos_path, DosStamp stamp) {
  Drop();
  return view_.WriteStamp(dos_path, stamp);
}

// "." and ".." come first and are never asked for by a name: left out,
// the rest stays in byte order.
void ListingCache::Remember(std::string_view dos_directory,
                            const std::vector<DosDirectoryEntry>& entries) {
  const std::string_view given = UpToZeroByte(dos_directory);
  if (!NamesDriveFromRoot(given)) {
    Drop();
    return;
  }
  listed_by_.assign(given);
  // One flag for each character of listed_by_, telling whether its case may differ; the two must
  // keep the same length.
  any_case_.assign(given.size(), false);
  any_case_[0] = true;
  // Starts after the drive and root. For "C:\DOS\" it flags 3 to 5 and stops at 7. The inner loop
  // needs no bound because the text ends in a separator.
  for (std::size_t begin = 3; begin < given.size();) {
    std::size_t end = begin;
    while (!IsSeparator(given[end])) ++end;
    if (IsValidDosName(given.substr(begin, end - begin))) {
      std::fill(any_case_.begin() + static_cast<std::ptrdiff_t>(begin),
                any_case_.begin() + static_cast<std::ptrdiff_t>(end), true);
    }
    begin = end + 1;
  }
  entries_.clear();
  for (const DosDirectoryEntry& entry : entries) {
    if (entry.dos_name == "." || entry.dos_name == "..") continue;
    entries_.push_back({entry.dos_name, entry.attribute});
  }
}

void ListingCache::Drop() {
  // An empty listed_by_ is the mark for having no listing.
  listed_by_.clear();
  any_case_.clear();
  entries_.clear();
}

bool ListingCache::StartsWithListed(std::string_view path) const {
  if (path.size() < listed_by_.size()) return false;
  for (std::size_t i = 0; i < listed_by_.size(); ++i) {
    const char listed = listed_by_[i];
    const char given = path[i];
    if (listed == given) continue;
    // Separators match each other, and letters match in either case only where flagged, so a
    // component that is no valid DOS name must be spelled exactly as listed.
    if (IsSeparator(listed)
            ? !IsSeparator(given)
            : !any_case_[i] || ToAsciiUpper(listed) != ToAsciiUpper(given)) {
      return false;
    }
  }
  return true;
}

std::optional<std::uint8_t> ListingCache::AnswerFor(
    std::string_view dos_path) const {
  // Needed because an empty text would count as the start of every path.
  if (listed_by_.empty()) return std::nullopt;
  const std::string_view path = UpToZeroByte(dos_path);
  if (!StartsWithListed(path)) return std::nullopt;
  const std::string_view given = path.substr(listed_by_.size());
  // Only a bare name can be an entry here: after "C:\DOS\", the rest "SUB\X" lies deeper and goes
  // to the view.
  if (std::any_of(given.begin(), given.end(),
                  [](char c) { return c == '\\' || c == '/' || c == ':'; })) {
    return std::nullopt;
  }
  const std::optional<std::string> name = CanonicalDosName(given);
  if (!name) return std::nullopt;
  // The binary search relies on the order the view listed the entries in, as Remember doesn't sort
  // them.
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), *name,
                       [](const Entry& entry, const std::string& wanted) {
                         return entry.dos_name < wanted;
                       });
  // The search gives the first name not less than the one wanted, which may be a different name.
  if (found == entries_.end() || found->dos_name != *name) return std::nullopt;
  return found->attribute;
}

}  // namespace kelvaro::platform
