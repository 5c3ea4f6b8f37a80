// Work on the members of an archive in parallel, results taken in order.
//
// A member starts only while a core is idle and while the members started
// but not yet taken, it included, fit in a memory budget (one member always
// may run alone), so that the memory held at any time is bounded by the
// budget and not by the archive. Members start in index order, so the one
// taken next is always running or done, and the pipeline never waits on
// itself.
#ifndef KELVARO_PAK_ARCHIVER_MEMBER_PIPELINE_H_
#define KELVARO_PAK_ARCHIVER_MEMBER_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace kelvaro::archiver {

struct PipelineLimits {
  unsigned cores = 1;
  // The most that the costs of the members in flight may add up to.
  std::uint64_t memory_budget = UINT64_MAX;
  // The least work, in cost, that pays for a thread of its own: small
  // members are run in batches of about this much, and the run takes no
  // more threads than the work fills (none besides the caller's when it
  // fills one). 0: every member is worth a thread.
  std::uint64_t work_per_thread = 0;
  // Empty, or for each member the earlier one that must be done before it
  // starts (kWaitsForNone: none), as for two names of one file.
  std::span<const std::size_t> waits_for = {};
  // Whether a member's cost is free again once it is done, its result
  // holding next to nothing (a message), rather than once it is taken.
  bool small_results = false;
};

inline constexpr std::size_t kWaitsForNone = SIZE_MAX;

// How many threads a run of members with these costs uses, the calling
// one included: no more than the cores, the members, or the work fills.
unsigned WorkersFor(std::span<const std::uint64_t> costs,
                    const PipelineLimits& limits);

// The threads that one member of `cost` is worth, at most `cores`.
unsigned ThreadsWorthOf(std::uint64_t cost, const PipelineLimits& limits);

// The threads a member starting now may use: one each while at least as
// many members could start as cores are idle; otherwise the idle cores
// shared out among those members by their costs, so that the large members
// of a small archive get the spare cores. `startable` holds the costs of
// the members that could start now, the one starting first.
unsigned ThreadsForMember(unsigned idle_cores,
                          std::span<const std::uint64_t> startable);

// The bookkeeping behind RunMembersInOrder: which member starts next, with
// how many threads, and when.
class MemberScheduler {
 public:
  // The members index to index + count - 1, run one after the other with
  // `threads` threads each.
  struct Start {
    std::size_t index = 0;
    std::size_t count = 1;
    unsigned threads = 1;
  };

  MemberScheduler(std::span<const std::uint64_t> costs, PipelineLimits limits);

  // For a worker: waits until the next member may start; nothing when no
  // member is left to start.
  std::optional<Start> NextStart();
  // For a worker: the members of `start` are done; their cores are idle
  // again (their costs stay until they are taken, unless results are
  // small).
  void Done(const Start& start);
  // For the taker: waits until the member is done.
  void WaitDone(std::size_t index);
  // For the taker: the member's result is gone; its cost is free again.
  void Taken(std::size_t index);
  // No member starts any more.
  void Stop();

 private:
  bool MayStartNext() const;
  // Whether the member at `index` waits for one that is not done, and not
  // among those from `batch_start` on that would run before it.
  bool Waits(std::size_t index, std::size_t batch_start) const;
  // The costs of the members that could start now, the next one first.
  std::vector<std::uint64_t> Startable() const;
  // How many members from next_ on go into one start of `threads`.
  std::size_t BatchLength(unsigned threads) const;

  const std::span<const std::uint64_t> costs_;
  const PipelineLimits limits_;
  std::mutex mutex_;
  // Workers wait on one, the taker on the other, so that neither wakes
  // the threads that are not waiting for what changed.
  std::condition_variable startable_;
  std::condition_variable done_changed_;
  std::size_t next_ = 0;
  unsigned idle_cores_;
  std::uint64_t in_flight_ = 0;
  std::vector<unsigned> threads_of_;
  std::vector<bool> done_;
  bool stopped_ = false;
};

// Runs work(index, threads) for every member on up to limits.cores threads
// (as many as the work fills: see WorkersFor) and hands each result to
// take(index, result) on the calling thread, in index order. take returning
// false stops the run: no member starts after it, and the results of those
// still running are dropped. An exception thrown by work or take stops it too,
// and comes out of this function once the threads have ended. Returns whether
// every member was taken.
template <typename Result, typename Work, typename Take>
bool RunMembersInOrder(std::span<const std::uint64_t> costs,
                       PipelineLimits limits, Work work, Take take) {
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
  };
  const unsigned worker_count = WorkersFor(costs, limits);
  if (worker_count <= 1) {
    // Work that fills one thread runs on the caller's, starting none.
    for (std::size_t index = 0; index < costs.size(); ++index) {
      Result result = work(index, ThreadsWorthOf(costs[index], limits));
      if (!take(index, result)) return false;
    }
    return true;
  }
  std::vector<Slot> slots(costs.size());
  MemberScheduler scheduler(costs, limits);
  std::exception_ptr failure;
  bool all_taken = true;
  {
    std::vector<std::jthread> workers;
    for (unsigned w = 0; w < worker_count; ++w) {
      workers.emplace_back([&] {
        while (const auto start = scheduler.NextStart()) {
          for (std::size_t i = 0; i < start->count; ++i) {
            Slot& slot = slots[start->index + i];
            try {
              slot.result.emplace(work(start->index + i, start->threads));
            } catch (...) {
              slot.failure = std::current_exception();
            }
          }
          scheduler.Done(*start);
        }
      });
    }
    for (std::size_t index = 0; index < costs.size(); ++index) {
      scheduler.WaitDone(index);
      Slot& slot = slots[index];
      if (slot.failure) {
        failure = slot.failure;
      } else {
        try {
          all_taken = take(index, *slot.result);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      slot.result.reset();
      const bool stop = failure || !all_taken;
      if (stop) scheduler.Stop();
      scheduler.Taken(index);
      if (stop) break;
    }
  }  // the workers finish what they run and are joined here
  if (failure) std::rethrow_exception(failure);
  return all_taken;
}

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_MEMBER_PIPELINE_H_
