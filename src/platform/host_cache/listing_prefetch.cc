#include "platform/host_cache/listing_prefetch.h"

#include <algorithm>
#include <chrono>

#include "platform/files/host_names.h"

namespace kelvaro::platform {
namespace {

// The wall clock, which the host's file times follow.
HostTime ClockNow() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  return {seconds.count(), std::chrono::duration_cast<std::chrono::nanoseconds>(
                               since_epoch - seconds)
                               .count()};
}

// Directories asked for and not yet taken, at most; more are not read
// ahead. The conversion's walk enters at most 100 directories per level,
// so a level and the asks for the next fit.
constexpr std::size_t kMostAsked = 256;
// Directories read (or being read) and not yet taken, at most: enough
// that the walk does not wait, few enough that memory stays flat whatever
// the tree.
constexpr std::size_t kMostRead = 16;
// Readers are woken in batches, since waking a thread costs both sides
// more than reading one small directory: once the walk has taken half of
// what was read and this many are asked for per reader at work...
constexpr std::size_t kUnreadPerReader = 8;
// ...or, whatever is asked for, every reader there is when the walk is
// about to catch up: once the walk enters directories in one step, one
// reader alone falls behind it.
constexpr std::size_t kAlmostCaughtUp = 2;
// Names held by what was read ahead, at most; a directory that does not
// fit is left to be read when it is listed.
constexpr std::size_t kMostNamesRead = 4096;

}  // namespace

bool ReadAheadStillHolds(const HostStatus& before, const HostTime& read_started,
                         const HostStatus& now, bool modified_too) {
  if (before.changed != now.changed) return false;
  if (modified_too && before.modified != now.modified) return false;
  const auto nanoseconds = [](const HostTime& time) {
    return time.seconds * 1'000'000'000 + time.nanoseconds;
  };
  const std::int64_t settled =
      nanoseconds(read_started) - kTimesSettleNanoseconds;
  return nanoseconds(now.changed) < settled &&
         nanoseconds(now.modified) < settled;
}

ListingPrefetch::ListingPrefetch(HostFiles& host, std::size_t threads)
    : host_(host), readers_(threads) {}

ListingPrefetch::~ListingPrefetch() { Drop(); }

void ListingPrefetch::Ask(std::shared_ptr<const std::string> host_path,
                          const std::vector<Subdirectory>& subdirectories) {
  if (readers_.threads() == 0 || subdirectories.empty()) return;
  // Made before the lock is taken, which the readers wait for.
  const std::shared_ptr<const std::string> parent_path = std::move(host_path);
  std::vector<AheadPointer> asked;
  asked.reserve(subdirectories.size());
  for (const Subdirectory& subdirectory : subdirectories) {
    auto ahead = std::make_shared<Ahead>();
    ahead->parent_path = parent_path;
    ahead->host_name = subdirectory.host_name;
    ahead->device = subdirectory.device;
    ahead->inode = subdirectory.inode;
    asked.push_back(std::move(ahead));
  }
  {
    const std::lock_guard lock(mutex_);
    for (AheadPointer& ahead : asked) {
      const Identity identity{ahead->device, ahead->inode};
      if (asked_.size() >= kMostAsked) break;
      if (by_identity_.contains(identity)) continue;
      ++unread_;
      by_identity_.emplace(identity,
                           asked_.insert(asked_.end(), std::move(ahead)));
    }
    if (!ReaderWanted()) return;
  }
  WakeReader();
}

std::optional<HostListing> ListingPrefetch::Take(const HostStatus& now) {
  std::unique_lock lock(mutex_);
  const auto found = by_identity_.find({now.device, now.inode});
  if (found == by_identity_.end()) return std::nullopt;
  // A walk lists directories in the order it asked for them: those asked
  // before this one were passed over, and are not coming back.
  const AheadPointer ahead = *found->second;
  while (asked_.front() != ahead) Forget(asked_.front());
  std::optional<HostListing> listing;
  if (ahead->stage != Stage::kAsked) {
    // Only this thread asks, takes and drops, so the entry stays while its
    // reader finishes it.
    read_.wait(lock, [&] { return ahead->stage != Stage::kReading; });
    if (ahead->stage == Stage::kRead &&
        ReadAheadStillHolds(ahead->directory, ahead->read_started, now, true)) {
      listing = std::move(ahead->listing);
    }
  }
  // One not read yet the walk reads itself; the rest are read beside it.
  Forget(ahead);
  const bool wake = ReaderWanted();
  lock.unlock();
  if (wake) WakeReader();
  return listing;
}

bool ListingPrefetch::ReadableAsOf(const HostStatus& now) {
  std::unique_lock lock(mutex_);
  const auto found = by_identity_.find({now.device, now.inode});
  if (found == by_identity_.end()) return false;
  const AheadPointer ahead = *found->second;
  if (ahead->stage == Stage::kAsked) return false;
  read_.wait(lock, [&] { return ahead->stage != Stage::kReading; });
  return ahead->stage == Stage::kRead &&
         ReadAheadStillHolds(ahead->directory, ahead->read_started, now, false);
}

void ListingPrefetch::GiveBack(HostListing listing) {
  const std::lock_guard lock(mutex_);
  given_back_.push_back(std::move(listing));
}

void ListingPrefetch::Drop() {
  std::unique_lock lock(mutex_);
  while (!asked_.empty()) Forget(asked_.front());
  read_.wait(lock, [this] { return reading_ == 0; });
}

// A read under way gives its names back itself when it ends.
void ListingPrefetch::Forget(AheadPointer ahead) {
  const auto found = by_identity_.find({ahead->device, ahead->inode});
  asked_.erase(found->second);
  by_identity_.erase(found);
  ahead->forgotten = true;
  if (ahead->stage == Stage::kAsked) {
    --unread_;
    return;
  }
  --held_;
  if (ahead->stage != Stage::kReading) names_held_ -= ahead->names;
}

bool ListingPrefetch::ReaderWanted() const {
  if (readers_awake_ >= readers_.threads() || unread_ == 0) return false;
  if (held_ <= kAlmostCaughtUp) return true;
  return held_ <= kMostRead / 2 &&
         unread_ >= kUnreadPerReader * (readers_awake_ + 1);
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
    FreeGivenBack(lock);
    if (held_ >= kMostRead) break;
    const auto next = std::find_if(asked_.begin(), asked_.end(),
                                   [](const AheadPointer& candidate) {
                                     return candidate->stage == Stage::kAsked;
                                   });
    if (next == asked_.end()) break;
    AheadPointer ahead = *next;
    ahead->stage = Stage::kReading;
    --unread_;
    ++held_;
    ++reading_;
    ahead->read_started = ClockNow();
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
    // Let go under the lock, while the list still holds it: what this
    // process's own thread allocated, it frees itself.
    ahead.reset();
    read_.notify_all();
  }
  --readers_awake_;
}

// Moved out under the lock and freed outside it. The vector's own buffer,
// the asking thread's, stays where it is.
void ListingPrefetch::FreeGivenBack(std::unique_lock<std::mutex>& lock) {
  if (given_back_.empty()) return;
  std::vector<HostListing> spent;
  spent.reserve(given_back_.size());
  for (HostListing& listing : given_back_) spent.push_back(std::move(listing));
  given_back_.clear();
  lock.unlock();
  spent.clear();
  lock.lock();
}

// Reached by its path, which may lead elsewhere by now: the status of "."
// tells whether it is the directory asked for, and is taken before the
// names so that any change after it shows.
bool ListingPrefetch::Read(Ahead& ahead) {
  HostDirectory directory;
  if (host_.OpenRoot(*ahead.parent_path + "/" + ahead.host_name, &directory) !=
      0) {
    return false;
  }
  if (host_.Status(directory, ".", &ahead.directory) != 0 ||
      ahead.directory.device != ahead.device ||
      ahead.directory.inode != ahead.inode) {
    return false;
  }
  std::vector<std::string> host_names;
  if (ReadHostNames(host_, directory, &host_names) != 0) return false;
  {
    const std::lock_guard lock(mutex_);
    if (ahead.forgotten || names_held_ + host_names.size() > kMostNamesRead) {
      return false;
    }
    names_held_ += host_names.size();
    ahead.names = host_names.size();
  }
  NameAndDescribe(host_, directory, host_names, &ahead.listing);
  return true;
}

}  // namespace kelvaro::platform
