#include "platform/files/listing_cache.h"

#include <algorithm>

#include "dos/dos_names.h"
#include "dos/dos_path.h"

namespace kelvaro::platform {

std::string ListingKey(char drive, const std::vector<std::string>& components) {
  std::string key{drive, ':'};
  std::size_t length = key.size();
  for (const std::string& component : components)
    length += component.size() + 1;
  key.reserve(length);
  for (const std::string& component : components) {
    key += '\\';
    const std::optional<std::string> dos_name = CanonicalDosName(component);
    key += dos_name ? *dos_name : component;
  }
  return key;
}

void ListingCache::Remember(std::string_view key, std::string_view host_path,
                            std::vector<Entry> entries,
                            std::string_view given_directory) {
  key_.assign(key);
  host_path_.assign(host_path);
  entries_ = std::move(entries);
  untouched_ = true;
  given_directory_.assign(given_directory);
}

void ListingCache::Recheck() { untouched_ = false; }

void ListingCache::Drop() {
  key_.clear();
  host_path_.clear();
  entries_.clear();
  untouched_ = false;
  given_directory_.clear();
}

std::optional<int> ListingCache::AnswerFor(
    char drive, const std::vector<std::string>& components,
    std::uint8_t* attribute) const {
  if (components.empty() || key_.empty()) return std::nullopt;
  const std::vector<std::string> parent(components.begin(),
                                        components.end() - 1);
  if (ListingKey(drive, parent) != key_) return std::nullopt;
  return AnswerForName(components.back(), attribute);
}

std::optional<int> ListingCache::AnswerForListedText(
    std::string_view dos_path, std::uint8_t* attribute) const {
  if (!untouched_ || given_directory_.empty()) return std::nullopt;
  const std::string_view path = UpToZeroByte(dos_path);
  if (!path.starts_with(given_directory_)) return std::nullopt;
  const std::string_view name = path.substr(given_directory_.size());
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return c == '\\' || c == '/' || c == ':'; })) {
    return std::nullopt;
  }
  return AnswerForName(name, attribute);
}

// An entry of the directory listed last answers from what the listing
// learned: at once while nothing has touched the drives since, else once
// one status shows that the path still leads to the very same inode,
// unchanged since (a change of mode, stamp or extended attributes moves its
// change time, so a stamp written in between costs nothing but a fresh
// lookup of that one entry).
std::optional<int> ListingCache::AnswerForName(std::string_view given,
                                               std::uint8_t* attribute) const {
  const std::optional<std::string> name = CanonicalDosName(given);
  if (!name) return std::nullopt;
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), *name,
                       [](const Entry& entry, const std::string& wanted) {
                         return entry.dos_name < wanted;
                       });
  if (found == entries_.end() || found->dos_name != *name) return std::nullopt;
  if (!untouched_ && !StillTheSame(*found)) return std::nullopt;
  *attribute = found->attribute;
  return 0;
}

bool ListingCache::StillTheSame(const Entry& listed) const {
  HostStatus status;
  if (host_.StatusOfPath(host_path_ + "/" + listed.host_name, &status) != 0) {
    return false;
  }
  return status.device == listed.device && status.inode == listed.inode &&
         status.changed == listed.changed;
}

}  // namespace kelvaro::platform
