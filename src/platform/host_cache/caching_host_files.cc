/*
 * Passes directory work to the host below and notes the path of each directory it opens. After a
 * listing succeeds, AskSubdirectories uses that path to request reads of the subdirectories it
 * showed, and a later ReadListing that brings the directory's status can take the result instead
 * of reading. The calls that change something drop what was read ahead before they go down. The
 * noted paths are shared state, reached only under mutex_.
 */
#include "platform/host_cache/caching_host_files.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kelvaro::platform {

// The prefetch gets the host below and not this object, so its reads don't pass through the
// overrides here.
CachingHostFiles::CachingHostFiles(HostFiles& below,
                                   std::size_t threads_reading_ahead)
    : ForwardingHostFiles(below), prefetch_(below, threads_reading_ahead) {}

int CachingHostFiles::OpenRoot(const std::string& host_path,
                               HostDirectory* directory) {
  const int error = below().OpenRoot(host_path, directory);
  // Noted only on success, when the directory holds a handle whose id can serve as the key.
  if (error == 0) NoteRoot(*directory, host_path);
  return error;
}

int CachingHostFiles::OpenDirectory(const HostDirectory& parent,
                                    const std::string& name,
                                    HostDirectory* directory) {
  const int error = below().OpenDirectory(parent, name, directory);
  if (error == 0) NoteBelow(*directory, parent, name);
  return error;
}

int CachingHostFiles::OpenBelow(const HostDirectory& start,
                                const std::string& relative_path,
                                HostDirectory* directory) {
  const int error = below().OpenBelow(start, relative_path, directory);
  if (error == 0) NoteBelow(*directory, start, relative_path);
  return error;
}

void CachingHostFiles::NoteRoot(const HostDirectory& directory,
                                std::string_view host_path) {
  const std::lock_guard lock(mutex_);
  // Entries aren't removed when a directory closes; the next one opened under the same id
  // overwrites the path.
  paths_[directory.id()].assign(host_path);
}

void CachingHostFiles::NoteBelow(const HostDirectory& directory,
                                 const HostDirectory& from,
                                 std::string_view rest) {
  const std::lock_guard lock(mutex_);
  // This insertion has to come before the find: it may rehash the map, which invalidates iterators
  // but leaves references such as path valid.
  std::string& path = paths_[directory.id()];
  const auto found = paths_.find(from.id());
  // Without a path for the parent, the entry is emptied, so that a reused id doesn't keep the path
  // of an earlier directory.
  if (found == paths_.end() || found->second.empty()) {
    path.clear();
    return;
  }
  // From "/srv/c" and the rest "a/b" this makes "/srv/c/a/b".
  path.assign(found->second);
  path += '/';
  path += rest;
}

std::string CachingHostFiles::PathOf(const HostDirectory& directory) {
  const std::lock_guard lock(mutex_);
  const auto found = paths_.find(directory.id());
  // Returns a copy, as another thread could change the noted string once the lock is released.
  return found == paths_.end() ? std::string() : found->second;
}

// A directory whose names were read ahead, unchanged since, may be read
// and searched.
int CachingHostFiles::CheckReadableAsOf(const HostDirectory& directory,
                                        const HostStatus& now) {
  if (prefetch_.ReadableAsOf(now)) return 0;
  return below().CheckReadableAsOf(directory, now);
}

// What was read ahead, while it still describes the directory; read afresh
// when it does not, or when an entry of it failed, which the listing then
// meets again itself, where it is raised.
int CachingHostFiles::ReadListing(
    const HostDirectory& directory, const HostStatus* now,
    const std::function<int(const HostListing&)>& use) {
  // Without a status there is nothing to match a read against, so the directory is read directly.
  if (now != nullptr) {
    if (std::optional<HostListing> ahead = prefetch_.Take(*now)) {
      // An error here isn't returned: the code falls through and calls use again with a fresh
      // listing, so use must bear being called twice.
      const int error = use(*ahead);
      // Must come before GiveBack, which is handed the listing by move.
      if (error == 0) AskSubdirectories(directory, *ahead);
      prefetch_.GiveBack(std::move(*ahead));
      if (error == 0) return 0;
    }
  }
  HostListing listing;
  if (const int error = ReadHostListing(*this, directory, &listing)) {
    return error;
  }
  const int error = use(listing);
  if (error == 0) AskSubdirectories(directory, listing);
  return error;
}

void CachingHostFiles::AskSubdirectories(const HostDirectory& directory,
                                         const HostListing& listing) {
  const std::vector<NamedHostEntry>& entries = listing.naming.entries();
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The descriptions run parallel to the entries: index i means the same name in both.
    const HostNameDescription& described = listing.described[i];
    if (described.status_error == 0 &&
        described.status.type == HostFileType::kDirectory) {
      found.push_back(i);
    }
  }
  if (found.empty()) return;
  // A directory with no noted path gets no reads ahead, and its listing still succeeds.
  std::string host_path = PathOf(directory);
  if (host_path.empty()) return;
  // A walk enters them in the order a listing shows them.
  std::sort(found.begin(), found.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].listed_name < entries[b].listed_name;
  });
  std::vector<ListingPrefetch::Subdirectory> subdirectories;
  subdirectories.reserve(found.size());
  for (const std::size_t i : found) {
    const HostStatus& status = listing.described[i].status;
    // Device and inode go along with the name, so that a request identifies the directory the
    // listing saw and not just whatever bears the name later.
    subdirectories.push_back(
        {entries[i].host_name, status.device, status.inode});
  }
  prefetch_.Ask(std::make_shared<const std::string>(std::move(host_path)),
                subdirectories);
}

int CachingHostFiles::WriteAttribute(const HostDirectory& directory,
                                     const std::string& name,
                                     const std::string& attribute,
                                     std::string_view value) {
  // Dropped before the write and whatever its result, so a write that fails also costs what was
  // read ahead. The other changing calls below keep the same order.
  prefetch_.Drop();
  return below().WriteAttribute(directory, name, attribute, value);
}

int CachingHostFiles::SetPermissions(const HostDirectory& directory,
                                     const std::string& name,
                                     std::uint32_t permissions) {
  prefetch_.Drop();
  return below().SetPermissions(directory, name, permissions);
}

int CachingHostFiles::RenameNoReplace(const HostDirectory& directory,
                                      const std::string& from,
                                      const std::string& to) {
  prefetch_.Drop();
  return below().RenameNoReplace(directory, from, to);
}

int CachingHostFiles::Link(const HostDirectory& directory,
                           const std::string& from, const std::string& to) {
  prefetch_.Drop();
  return below().Link(directory, from, to);
}

int CachingHostFiles::Unlink(const HostDirectory& directory,
                             const std::string& name) {
  prefetch_.Drop();
  return below().Unlink(directory, name);
}

int CachingHostFiles::SetModificationTime(const HostFile& file, HostTime time) {
  prefetch_.Drop();
  return below().SetModificationTime(file, time);
}

void CachingHostFiles::AnythingMayHaveChanged() {
  // The drop goes first, so that reads under way have ended before the host below is told.
  prefetch_.Drop();
  below().AnythingMayHaveChanged();
}

}  // namespace kelvaro::platform
