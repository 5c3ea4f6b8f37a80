#include "pak/archiver/member_pipeline.h"

#include <algorithm>
#include <numeric>

namespace kelvaro::archiver {
namespace {

// Whether a member of `cost` may join those in flight: always when none
// is, else while their costs stay within the budget.
bool Fits(std::uint64_t in_flight, std::uint64_t cost, std::uint64_t budget) {
  if (in_flight == 0) return true;
  return in_flight < budget && cost <= budget - in_flight;
}

// Whole units of `unit` that `cost` fills, at least one.
std::uint64_t UnitsOf(std::uint64_t cost, std::uint64_t unit) {
  return std::max<std::uint64_t>(1, (cost + unit - 1) / unit);
}

}  // namespace

unsigned WorkersFor(std::span<const std::uint64_t> costs,
                    const PipelineLimits& limits) {
  std::uint64_t most =
      std::min<std::uint64_t>(std::max(1u, limits.cores), costs.size());
  if (limits.work_per_thread > 0) {
    const std::uint64_t total =
        std::accumulate(costs.begin(), costs.end(), std::uint64_t{0});
    most = std::min(most, UnitsOf(total, limits.work_per_thread));
  }
  return static_cast<unsigned>(most);
}

unsigned ThreadsWorthOf(std::uint64_t cost, const PipelineLimits& limits) {
  const unsigned cores = std::max(1u, limits.cores);
  if (limits.work_per_thread == 0) return cores;
  return static_cast<unsigned>(
      std::min<std::uint64_t>(cores, UnitsOf(cost, limits.work_per_thread)));
}

unsigned ThreadsForMember(unsigned idle_cores,
                          std::span<const std::uint64_t> startable) {
  if (startable.empty() || idle_cores <= startable.size()) return 1;
  const std::uint64_t total =
      std::accumulate(startable.begin(), startable.end(), std::uint64_t{0});
  // Every other member that could start keeps a core of its own.
  const auto most = static_cast<unsigned>(idle_cores - (startable.size() - 1));
  if (total == 0) return 1;
  const auto share = static_cast<unsigned>(static_cast<double>(idle_cores) *
                                           static_cast<double>(startable[0]) /
                                           static_cast<double>(total));
  return std::clamp(share, 1u, most);
}

MemberScheduler::MemberScheduler(std::span<const std::uint64_t> costs,
                                 PipelineLimits limits)
    : costs_(costs),
      limits_(limits),
      idle_cores_(std::max(1u, limits.cores)),
      threads_of_(costs.size(), 0),
      done_(costs.size(), false) {}

bool MemberScheduler::Waits(std::size_t index, std::size_t batch_start) const {
  if (limits_.waits_for.empty()) return false;
  const std::size_t first = limits_.waits_for[index];
  return first != kWaitsForNone && first < batch_start && !done_[first];
}

bool MemberScheduler::MayStartNext() const {
  if (stopped_ || next_ >= costs_.size() || idle_cores_ == 0) return false;
  if (Waits(next_, next_)) return false;
  // Small members wait until the budget has room for a batch's worth of
  // them, or for half the budget when that is less: started one member at
  // a time as the taker frees room, they would cost a wake-up each.
  std::uint64_t room = costs_[next_];
  if (limits_.work_per_thread > 0) {
    room = std::max(
        room, std::min(limits_.work_per_thread, limits_.memory_budget / 2));
  }
  return Fits(in_flight_, room, limits_.memory_budget);
}

std::vector<std::uint64_t> MemberScheduler::Startable() const {
  std::vector<std::uint64_t> startable;
  std::uint64_t in_flight = in_flight_;
  for (std::size_t index = next_;
       index < costs_.size() && startable.size() < idle_cores_; ++index) {
    if (!Fits(in_flight, costs_[index], limits_.memory_budget)) break;
    startable.push_back(costs_[index]);
    in_flight += costs_[index];
  }
  return startable;
}

std::size_t MemberScheduler::BatchLength(unsigned threads) const {
  // A member given several threads is work enough alone, and so is every
  // member when each is worth a thread.
  if (threads > 1 || limits_.work_per_thread == 0) return 1;
  std::size_t length = 1;
  std::uint64_t batch = costs_[next_];
  std::uint64_t in_flight = in_flight_ + batch;
  while (next_ + length < costs_.size() && batch < limits_.work_per_thread &&
         !Waits(next_ + length, next_)) {
    const std::uint64_t cost = costs_[next_ + length];
    if (!Fits(in_flight, cost, limits_.memory_budget)) break;
    batch += cost;
    in_flight += cost;
    ++length;
  }
  return length;
}

std::optional<MemberScheduler::Start> MemberScheduler::NextStart() {
  std::unique_lock lock(mutex_);
  startable_.wait(lock, [&] {
    return stopped_ || next_ >= costs_.size() || MayStartNext();
  });
  if (stopped_ || next_ >= costs_.size()) {
    // The others waiting learn it from this one, one after the other.
    startable_.notify_one();
    return std::nullopt;
  }
  Start start;
  start.index = next_;
  start.threads =
      std::min({idle_cores_, ThreadsForMember(idle_cores_, Startable()),
                ThreadsWorthOf(costs_[next_], limits_)});
  start.count = BatchLength(start.threads);
  threads_of_[start.index] = start.threads;
  idle_cores_ -= start.threads;
  for (std::size_t i = 0; i < start.count; ++i) {
    in_flight_ += costs_[next_ + i];
  }
  next_ += start.count;
  // Another worker may start the members after these at once, or, with
  // none left, learn that it is done.
  if (next_ >= costs_.size() || MayStartNext()) startable_.notify_one();
  return start;
}

void MemberScheduler::Done(const Start& start) {
  bool may_start = false;
  {
    std::lock_guard lock(mutex_);
    idle_cores_ += threads_of_[start.index];
    for (std::size_t i = 0; i < start.count; ++i) {
      done_[start.index + i] = true;
      if (limits_.small_results) in_flight_ -= costs_[start.index + i];
    }
    may_start = MayStartNext();
  }
  done_changed_.notify_one();
  if (may_start) startable_.notify_one();
}

void MemberScheduler::WaitDone(std::size_t index) {
  std::unique_lock lock(mutex_);
  done_changed_.wait(lock, [&] { return done_[index]; });
}

void MemberScheduler::Taken(std::size_t index) {
  bool may_start = false;
  {
    std::lock_guard lock(mutex_);
    if (!limits_.small_results) in_flight_ -= costs_[index];
    may_start = MayStartNext();
  }
  if (may_start) startable_.notify_one();
}

void MemberScheduler::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  startable_.notify_all();
}

}  // namespace kelvaro::archiver
