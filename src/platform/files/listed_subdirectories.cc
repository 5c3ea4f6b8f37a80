#include "platform/files/listed_subdirectories.h"

#include <algorithm>
#include <string_view>

#include "platform/files/listing_cache.h"

namespace kelvaro::platform {
namespace {

// A level of the conversion's walk holds at most 100 directories, so the
// rest of one level and the next one fit in this.
constexpr std::size_t kMostSubdirectoriesHeld = 256;

}  // namespace

void ListedSubdirectories::Remember(std::string key,
                                    std::string path_below_root,
                                    std::vector<Subdirectory> subdirectories) {
  const std::size_t room = kMostSubdirectoriesHeld - subdirectories_held_;
  if (subdirectories.empty() || room == 0) return;
  if (subdirectories.size() > room) subdirectories.resize(room);
  subdirectories_held_ += subdirectories.size();
  listings_.push_back(
      {std::move(key), std::move(path_below_root), std::move(subdirectories)});
}

std::optional<ListedSubdirectories::Place> ListedSubdirectories::Find(
    char drive, const std::vector<std::string>& components) {
  if (components.empty() || listings_.empty()) return std::nullopt;
  return Find(ListingKey(drive, components));
}

std::optional<ListedSubdirectories::Place> ListedSubdirectories::Find(
    std::string_view key) {
  // The key of the path, cut at its last component: the parent's key and
  // the name as the listing keeps it. A drive's root has none.
  const std::size_t last = key.rfind('\\');
  if (last == std::string_view::npos || listings_.empty()) return std::nullopt;
  const std::string_view parent_key = key.substr(0, last);
  const std::string_view wanted = key.substr(last + 1);
  const auto listing =
      std::find_if(listings_.begin(), listings_.end(),
                   [&](const Listing& kept) { return kept.key == parent_key; });
  if (listing == listings_.end()) return std::nullopt;

  const std::vector<Subdirectory>& subdirectories = listing->subdirectories;
  const auto found = std::lower_bound(
      subdirectories.begin(), subdirectories.end(), wanted,
      [](const Subdirectory& subdirectory, std::string_view name) {
        return subdirectory.dos_name < name;
      });
  if (found == subdirectories.end() || found->dos_name != wanted) {
    return std::nullopt;
  }
  Place place{listing->path_below_root.empty()
                  ? found->host_name
                  : listing->path_below_root + "/" + found->host_name,
              found->device, found->inode};
  // The walk has gone past every listing before this one.
  for (auto passed = listings_.begin(); passed != listing; ++passed) {
    subdirectories_held_ -= passed->subdirectories.size();
  }
  listings_.erase(listings_.begin(), listing);
  return place;
}

void ListedSubdirectories::Drop() {
  listings_.clear();
  subdirectories_held_ = 0;
}

}  // namespace kelvaro::platform
