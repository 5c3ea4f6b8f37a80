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

}  // namespace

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

bool MemberScheduler::MayStartNext() const {
  if (stopped_ || next_ >= costs_.size() || idle_cores_ == 0) return false;
  return Fits(in_flight_, costs_[next_], limits_.memory_budget);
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

std::optional<MemberScheduler::Start> MemberScheduler::NextStart() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return stopped_ || next_ >= costs_.size() || MayStartNext();
  });
  if (stopped_ || next_ >= costs_.size()) return std::nullopt;
  const Start start{
      next_, std::min(idle_cores_, ThreadsForMember(idle_cores_, Startable()))};
  threads_of_[start.index] = start.threads;
  idle_cores_ -= start.threads;
  in_flight_ += costs_[start.index];
  ++next_;
  // Another worker may start the member after this one at once.
  changed_.notify_all();
  return start;
}

void MemberScheduler::Done(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    idle_cores_ += threads_of_[index];
    done_[index] = true;
  }
  changed_.notify_all();
}

void MemberScheduler::WaitDone(std::size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_[index]; });
}

void MemberScheduler::Taken(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    in_flight_ -= costs_[index];
  }
  changed_.notify_all();
}

void MemberScheduler::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace kelvaro::archiver
