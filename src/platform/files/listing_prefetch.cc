#include "platform/files/listing_prefetch.h"

#include "platform/files/host_names.h"

namespace kelvaro::platform {
namespace {

// Directories read ahead and not yet taken, at most: more than one level
// of a walk holds (the conversion's walk enters at most 100 directories
// per level). When the room is full, the oldest that is not being read
// makes way: a walk that passed it over is not coming back for it.
constexpr std::size_t kMostDirectoriesAhead = 128;
// Directories asked for, per reader already at work, before another reader
// is woken: waking a thread costs both sides more than reading one small
// directory, and a walk has no use for the next level before it is done
// with this one.
constexpr std::size_t kUnreadPerReader = 8;
// Names held by what was read ahead, at most, so that memory does not
// grow with the tree; a directory that does not fit is left to be read
// when it is listed.
constexpr std::size_t kMostNamesAhead = 16384;

}  // namespace

ListingPrefetch::ListingPrefetch(HostFiles& host, std::size_t threads)
    : host_(host), readers_(threads) {}

ListingPrefetch::~ListingPrefetch() { Drop(); }

void ListingPrefetch::Ask(std::string host_path, std::uint64_t device,
                          std::uint64_t inode) {
  if (readers_.threads() == 0) return;
  {
    const std::lock_guard lock(mutex_);
    const Identity identity{device, inode};
    if (by_identity_.contains(identity)) return;
    if (asked_.size() >= kMostDirectoriesAhead) MakeRoom();
    if (asked_.size() >= kMostDirectoriesAhead) return;
    auto ahead = std::make_shared<Ahead>();
    ahead->host_path = std::move(host_path);
    ahead->device = device;
    ahead->inode = inode;
    unread_.push_back(ahead);
    by_identity_.emplace(identity, asked_.insert(asked_.end(), ahead));
    if (unread_.size() < kUnreadPerReader * (readers_awake_ + 1)) return;
  }
  WakeReader();
}

std::optional<HostListing> ListingPrefetch::Take(const HostStatus& now) {
  std::unique_lock lock(mutex_);
  const auto found = by_identity_.find({now.device, now.inode});
  if (found == by_identity_.end()) return std::nullopt;
  // Only this thread asks, takes and drops, so the entry stays while its
  // reader finishes it.
  const AheadPointer ahead = *found->second;
  if (ahead->stage == Stage::kAsked) {
    // The walk has come to what was asked for last: this one it reads
    // itself, the rest are read beside it.
    Forget(ahead);
    const bool wake = !unread_.empty() && readers_awake_ == 0;
    lock.unlock();
    if (wake) WakeReader();
    return std::nullopt;
  }
  read_.wait(lock, [&] { return ahead->stage != Stage::kReading; });
  std::optional<HostListing> listing;
  if (ahead->stage == Stage::kRead && ahead->directory.changed == now.changed &&
      ahead->directory.modified == now.modified) {
    listing = std::move(ahead->listing);
  }
  Forget(ahead);
  return listing;
}

void ListingPrefetch::Drop() {
  std::unique_lock lock(mutex_);
  while (!asked_.empty()) Forget(asked_.front());
  unread_.clear();
  read_.wait(lock, [this] { return reading_ == 0; });
}

void ListingPrefetch::MakeRoom() {
  for (const AheadPointer& ahead : asked_) {
    if (ahead->stage != Stage::kReading) {
      Forget(ahead);
      return;
    }
  }
}

// A read under way gives its names back itself when it ends.
void ListingPrefetch::Forget(const AheadPointer& ahead) {
  const auto found = by_identity_.find({ahead->device, ahead->inode});
  asked_.erase(found->second);
  by_identity_.erase(found);
  ahead->forgotten = true;
  if (ahead->stage != Stage::kReading) names_held_ -= ahead->names;
}

void ListingPrefetch::WakeReader() {
  {
    const std::lock_guard lock(mutex_);
    if (readers_awake_ >= readers_.threads()) return;
    ++readers_awake_;
  }
  readers_.Post([this] { ReadWhileAsked(); });
}

void ListingPrefetch::ReadWhileAsked() {
  std::unique_lock lock(mutex_);
  for (;;) {
    AheadPointer ahead;
    while (!unread_.empty() && !ahead) {
      if (!unread_.front()->forgotten) ahead = unread_.front();
      unread_.pop_front();
    }
    if (!ahead) break;
    ahead->stage = Stage::kReading;
    ++reading_;
    lock.unlock();
    const bool read = Read(*ahead);
    lock.lock();
    if (ahead->forgotten || !read) {
      names_held_ -= ahead->names;
      ahead->names = 0;
      ahead->listing = {};
    }
    ahead->stage = read ? Stage::kRead : Stage::kFailed;
    --reading_;
    read_.notify_all();
  }
  --readers_awake_;
}

// Reached by its path, which may lead elsewhere by now: the status of "."
// tells whether it is the directory asked for, and is taken before the
// names so that any change after it shows.
bool ListingPrefetch::Read(Ahead& ahead) {
  HostDirectory directory;
  if (host_.OpenRoot(ahead.host_path, &directory) != 0) return false;
  if (host_.Status(directory, ".", &ahead.directory) != 0 ||
      ahead.directory.device != ahead.device ||
      ahead.directory.inode != ahead.inode) {
    return false;
  }
  std::vector<std::string> host_names;
  if (ReadHostNames(host_, directory, &host_names) != 0) return false;
  {
    const std::lock_guard lock(mutex_);
    if (ahead.forgotten || names_held_ + host_names.size() > kMostNamesAhead) {
      return false;
    }
    names_held_ += host_names.size();
    ahead.names = host_names.size();
  }
  NameAndDescribe(host_, directory, host_names, &ahead.listing);
  return true;
}

}  // namespace kelvaro::platform
