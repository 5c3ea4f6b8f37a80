#include "platform/files/listed_subdirectories.h"

#include <algorithm>
#include <string_view>

#include "dos/ascii.h"
#include "dos/dos_names.h"

namespace kelvaro::platform {
namespace {

// A level of the conversion's walk holds at most 100 directories, so the
// rest of one level and the next one fit in this.
constexpr std::size_t kMostSubdirectoriesHeld = 256;

// Whether `key` is what the host names below the root spell in capitals,
// "\\" for "/", after the drive: then the listing need not keep it.
bool SpelledByHostNames(std::string_view key, std::string_view below_root) {
  if (key.size() < 2) return false;
  const std::string_view components = key.substr(2);
  if (below_root.empty()) return components.empty();
  if (components.size() != below_root.size() + 1 || components[0] != '\\') {
    return false;
  }
  for (std::size_t i = 0; i < below_root.size(); ++i) {
    const char host = below_root[i];
    if (components[i + 1] != (host == '/' ? '\\' : ToAsciiUpper(host))) {
      return false;
    }
  }
  return true;
}

}  // namespace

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

std::string_view ListedSubdirectories::Listing::PathBelowRoot() const {
  const std::string_view path = *host_path;
  return path.size() > root_size ? path.substr(root_size + 1)
                                 : std::string_view();
}

bool ListedSubdirectories::Listing::HasKey(std::string_view wanted) const {
  if (!key.empty()) return key == wanted;
  return !wanted.empty() && wanted[0] == drive &&
         SpelledByHostNames(wanted, PathBelowRoot());
}

void ListedSubdirectories::Remember(
    std::string_view key, std::shared_ptr<const std::string> host_path,
    std::size_t root_size, std::vector<Subdirectory> subdirectories) {
  const std::size_t room = kMostSubdirectoriesHeld - subdirectories_held_;
  if (subdirectories.empty() || room == 0 || key.empty()) return;
  if (subdirectories.size() > room) subdirectories.resize(room);
  subdirectories_held_ += subdirectories.size();
  Listing listing;
  listing.drive = key[0];
  listing.host_path = std::move(host_path);
  listing.root_size = root_size;
  if (!SpelledByHostNames(key, listing.PathBelowRoot())) listing.key = key;
  listing.subdirectories = std::move(subdirectories);
  listings_.push_back(std::move(listing));
}

const ListedSubdirectories::Place* ListedSubdirectories::Find(
    char drive, const std::vector<std::string>& components) {
  if (components.empty() || listings_.empty()) return nullptr;
  return Find(ListingKey(drive, components));
}

const ListedSubdirectories::Place* ListedSubdirectories::Find(
    std::string_view key) {
  // The key of the path, cut at its last component: the parent's key and
  // the name as the listing keeps it. A drive's root has none.
  const std::size_t last = key.rfind('\\');
  if (last == std::string_view::npos || listings_.empty()) return nullptr;
  const std::string_view parent_key = key.substr(0, last);
  const std::string_view wanted = key.substr(last + 1);
  const auto listing = std::find_if(
      listings_.begin(), listings_.end(),
      [&](const Listing& kept) { return kept.HasKey(parent_key); });
  if (listing == listings_.end()) return nullptr;

  const std::vector<Subdirectory>& subdirectories = listing->subdirectories;
  const auto found = std::lower_bound(
      subdirectories.begin(), subdirectories.end(), wanted,
      [](const Subdirectory& subdirectory, std::string_view name) {
        return subdirectory.dos_name < name;
      });
  if (found == subdirectories.end() || found->dos_name != wanted) {
    return nullptr;
  }
  const std::string_view parent_path = listing->PathBelowRoot();
  found_.path_below_root.assign(parent_path);
  if (!parent_path.empty()) found_.path_below_root += '/';
  found_.path_below_root += found->host_name;
  found_.device = found->device;
  found_.inode = found->inode;
  // The walk has gone past every listing before this one.
  for (auto passed = listings_.begin(); passed != listing; ++passed) {
    subdirectories_held_ -= passed->subdirectories.size();
  }
  listings_.erase(listings_.begin(), listing);
  return &found_;
}

void ListedSubdirectories::Drop() {
  listings_.clear();
  subdirectories_held_ = 0;
}

}  // namespace kelvaro::platform
