// Directories read ahead of need, on threads of their own. A walk over a
// tree lists the plain subdirectories of what it lists, in the order it
// found them, so while it works through one level of the tree the next one
// is read beside it, a few directories ahead of the walk, and a listing
// then costs the walk no more than the status of its directory.
//
// What was read ahead is handed out once, for the directory it was read
// from, and only while nothing can have changed it: Drop lets everything
// go whenever the drives may have changed (an outside program ran, or the
// view is about to change an entry), and the caller hands in a fresh
// status of the directory, whose change and modification times must still
// be those seen before its names were read (a new, removed or renamed
// entry moves both). Directories are read only after the Ask that names
// them, and that comes from a listing, so no read ahead can be older than
// a change this process made before it asked. A change that another
// process makes to an entry meanwhile, without touching the directory, is
// seen as if it had come a moment after the listing.
#ifndef KELVARO_PLATFORM_HOST_CACHE_LISTING_PREFETCH_H_
#define KELVARO_PLATFORM_HOST_CACHE_LISTING_PREFETCH_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/host_listing.h"
#include "platform/host_cache/worker_pool.h"

namespace kelvaro::platform {

// A directory changed this shortly before its names were read may have
// changed again after them and still show the same times: the host takes
// them from a clock that moves in ticks, and some file systems keep them
// to a second or two. Such a listing is read again instead of handed out.
inline constexpr std::int64_t kTimesSettleNanoseconds = 2'000'000'000;

// Whether names read ahead, from `read_started` on, of a directory seen
// as `before` still hold for it as it is `now`: the same times (change,
// and modification when `modified_too`), older than the read by more than
// the times' coarseness.
bool ReadAheadStillHolds(const HostStatus& before, const HostTime& read_started,
                         const HostStatus& now, bool modified_too);

class ListingPrefetch {
 public:
  // With no threads, nothing is ever read ahead.
  ListingPrefetch(HostFiles& host, std::size_t threads);
  // Reads nothing more, and waits for the reads under way.
  ~ListingPrefetch();
  ListingPrefetch(const ListingPrefetch&) = delete;
  ListingPrefetch& operator=(const ListingPrefetch&) = delete;

  // A subdirectory of a directory just listed: its host name, and the
  // entry it was listed as.
  struct Subdirectory {
    std::string host_name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  // Reads the subdirectories of the directory at host_path ahead, in this
  // order, as far as there is room. Each is read only if it still is the
  // entry it was listed as.
  void Ask(std::shared_ptr<const std::string> host_path,
           const std::vector<Subdirectory>& subdirectories);

  // The listing read ahead of the directory whose status is `now`, when one
  // was read since the last Drop and the directory has not changed since
  // (waiting for one being read). Nothing when there is none, it failed or
  // is out of date: the caller then reads the directory itself. What was
  // asked for before it is let go: the walk passed it over.
  std::optional<HostListing> Take(const HostStatus& now);

  // Whether the directory whose status is `now` had its names read ahead
  // since the last Drop, unchanged since (its change time moves with its
  // mode): then it may be read and searched. Waits for one being read.
  bool ReadableAsOf(const HostStatus& now);

  // What Take gave, once the caller is done with it, for the readers to
  // free. Memory freed on the threads that allocated it goes back to where
  // they allocate from; passed to another thread to free, it piles up in
  // the allocator's caches of both, and the peak memory grows with the
  // number of directories read.
  void GiveBack(HostListing listing);

  // Anything may have changed: nothing asked for or read so far is used.
  // Waits for the reads under way, so that none holds a descriptor or
  // overlaps what the caller does next.
  void Drop();

 private:
  enum class Stage { kAsked, kReading, kRead, kFailed };
  struct Ahead {
    // The directory's path, shared with the others asked for with it.
    std::shared_ptr<const std::string> parent_path;
    std::string host_name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Stage stage = Stage::kAsked;
    // Taken, dropped or pushed out: no longer to be read or handed out.
    bool forgotten = false;
    std::size_t names = 0;  // counted against kMostNamesRead
    HostStatus directory;   // seen before its names were read
    HostTime read_started;  // the clock when its names began to be read
    HostListing listing;
  };
  using AheadPointer = std::shared_ptr<Ahead>;
  struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& identity) const {
      return std::hash<std::uint64_t>()(identity.inode * 31 + identity.device);
    }
  };

  bool ReaderWanted() const;  // under the lock
  void WakeReader();
  // A task of the pool: reads what was asked for, oldest first, while
  // there is room.
  void ReadWhileAsked();
  bool Read(Ahead& ahead);
  void FreeGivenBack(std::unique_lock<std::mutex>& lock);
  // Under the lock; a copy, since the list entry it may come from goes.
  void Forget(AheadPointer ahead);

  HostFiles& host_;
  std::mutex mutex_;
  // Signalled whenever a read ends.
  std::condition_variable read_;
  // In the order asked, until taken. Only the thread that asks changes the
  // list, and the Ahead of each entry is freed there too: what a thread
  // allocates it frees itself, so that the allocator's caches of one
  // thread do not feed the other's.
  std::list<AheadPointer> asked_;
  std::unordered_map<Identity, std::list<AheadPointer>::iterator, IdentityHash>
      by_identity_;
  std::size_t readers_awake_ = 0;
  std::size_t reading_ = 0;
  std::size_t unread_ = 0;  // asked for and not yet being read
  std::size_t held_ = 0;    // asked for and no longer unread
  std::size_t names_held_ = 0;
  std::vector<HostListing> given_back_;
  // Last, so that it goes first: no task outlives what it uses.
  WorkerPool readers_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_LISTING_PREFETCH_H_
