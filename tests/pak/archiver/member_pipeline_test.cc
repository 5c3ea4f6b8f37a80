#include "pak/archiver/member_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelvaro::archiver {
namespace {

struct ThreadsCase {
  unsigned idle_cores;
  std::vector<std::uint64_t> startable;
  unsigned threads;
};

void PrintTo(const ThreadsCase& c, std::ostream* out) {
  *out << c.idle_cores << " idle cores, members of";
  for (const std::uint64_t size : c.startable) *out << ' ' << size;
  *out << ": " << c.threads << " threads";
}

// "Idle15Sizes10_1_1": the cores and the sizes, which no two cases share.
std::string ThreadsCaseName(const ::testing::TestParamInfo<ThreadsCase>& info) {
  std::string name = "Idle";
  name += std::to_string(info.param.idle_cores);
  name += "Sizes";
  for (std::size_t i = 0; i < info.param.startable.size(); ++i) {
    if (i > 0) name += '_';
    name += std::to_string(info.param.startable[i]);
  }
  return name;
}

class ThreadsForMemberTest : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsForMemberTest, SharesOutOnlyTheSpareCores) {
  EXPECT_EQ(ThreadsForMember(GetParam().idle_cores, GetParam().startable),
            GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadsForMemberTest,
    ::testing::Values(
        // As many members as cores, or more: one thread each.
        ThreadsCase{4, {10, 10, 10, 10}, 1}, ThreadsCase{4, {1, 1, 1, 1, 1}, 1},
        // One member alone takes every core.
        ThreadsCase{15, {1000}, 15},
        // By size: 15 * 10/12 = 12.5.
        ThreadsCase{15, {10, 1, 1}, 12},
        // A small member still gets one.
        ThreadsCase{15, {1, 100, 100}, 1},
        // The others each keep a core of their own.
        ThreadsCase{4, {1000000, 1, 1}, 2},
        // Empty members need no spare cores.
        ThreadsCase{8, {0, 0}, 1}, ThreadsCase{1, {5}, 1}),
    ThreadsCaseName);

// Tracks the costs of the members between the start of their work and the
// moment they are taken, which is what they hold in memory.
class CostMeter {
 public:
  void Add(std::uint64_t cost) {
    std::lock_guard lock(mutex_);
    held_ += cost;
    ++members_held_;
    if (members_held_ > 1) peak_ = std::max(peak_, held_);
  }
  void Remove(std::uint64_t cost) {
    std::lock_guard lock(mutex_);
    held_ -= cost;
    --members_held_;
  }
  // The most held at once by two members or more.
  std::uint64_t peak() const { return peak_; }

 private:
  std::mutex mutex_;
  std::uint64_t held_ = 0;
  int members_held_ = 0;
  std::uint64_t peak_ = 0;
};

TEST(RunMembersInOrderTest, ResultsComeInOrderWithinTheMemoryBudget) {
  std::vector<std::uint64_t> costs;
  for (int i = 0; i < 300; ++i) costs.push_back((i * 7919) % 1000 + 1);
  costs[150] = 5000;  // larger than the budget: runs alone
  CostMeter meter;
  std::vector<std::size_t> taken;
  const bool all = RunMembersInOrder<std::size_t>(
      costs, {8, 3000},
      [&](std::size_t index, unsigned) {
        meter.Add(costs[index]);
        // Some work that takes longer for some members than for others.
        volatile std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < costs[index] * 50; ++i) sum = sum + i;
        return index;
      },
      [&](std::size_t index, std::size_t& result) {
        EXPECT_EQ(result, index);
        taken.push_back(index);
        meter.Remove(costs[index]);
        return true;
      });
  EXPECT_TRUE(all);
  ASSERT_EQ(taken.size(), costs.size());
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
  EXPECT_LE(meter.peak(), 3000u);
}

// Members run at the same time: four members that each wait for all four
// to have started would never finish one after the other.
TEST(RunMembersInOrderTest, MembersRunOnEveryCoreAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  const std::vector<std::uint64_t> costs(4, 1);
  std::vector<unsigned> threads_given(4);
  RunMembersInOrder<bool>(
      costs, {4, 100},
      [&](std::size_t index, unsigned threads) {
        threads_given[index] = threads;
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        return changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return started == 4; });
      },
      [&](std::size_t index, bool& all_started) {
        EXPECT_TRUE(all_started) << "member " << index;
        return true;
      });
  EXPECT_EQ(threads_given, std::vector<unsigned>(4, 1));
}

TEST(RunMembersInOrderTest, TheOnlyMemberGetsEveryCore) {
  unsigned given = 0;
  RunMembersInOrder<int>(
      std::vector<std::uint64_t>{123}, {6, 1000},
      [&](std::size_t, unsigned threads) {
        given = threads;
        return 0;
      },
      [](std::size_t, int&) { return true; });
  EXPECT_EQ(given, 6u);
}

TEST(RunMembersInOrderTest, StoppingStartsNoFurtherMembers) {
  const std::vector<std::uint64_t> costs(1000, 1);
  std::atomic<int> worked{0};
  const bool all = RunMembersInOrder<int>(
      costs, {4, 10}, [&](std::size_t, unsigned) { return ++worked; },
      [](std::size_t index, int&) { return index < 10; });
  EXPECT_FALSE(all);
  // Those taken, the one that stopped it, and at most what fitted the
  // budget beside it.
  EXPECT_LE(worked.load(), 11 + 10);
}

TEST(RunMembersInOrderTest, AnExceptionOfTheWorkComesOut) {
  const std::vector<std::uint64_t> costs(50, 1);
  EXPECT_THROW(RunMembersInOrder<int>(
                   costs, {4, 100},
                   [](std::size_t index, unsigned) -> int {
                     if (index == 20) throw std::runtime_error("no memory");
                     return 0;
                   },
                   [](std::size_t, int&) { return true; }),
               std::runtime_error);
}

// A failure while a result is taken (no memory left to keep it) must not
// leave the workers waiting for room that is never freed.
TEST(RunMembersInOrderTest, AnExceptionWhileTakingEndsTheRunToo) {
  const std::vector<std::uint64_t> costs(500, 1);
  EXPECT_THROW(RunMembersInOrder<int>(
                   costs, {4, 8}, [](std::size_t, unsigned) { return 0; },
                   [](std::size_t index, int&) -> bool {
                     if (index == 3) throw std::bad_alloc();
                     return true;
                   }),
               std::bad_alloc);
}

TEST(WorkersForTest, AsManyThreadsAsTheWorkFills) {
  struct Case {
    std::vector<std::uint64_t> costs;
    PipelineLimits limits;
    unsigned workers;
  };
  const std::vector<std::uint64_t> thousand_small(1000, 1000);
  const Case cases[] = {
      // Every member worth a thread: the cores or the members.
      {thousand_small, {15, UINT64_MAX, 0}, 15},
      {{5, 5, 5}, {15, UINT64_MAX, 0}, 3},
      // 1,000,000 of work fills four threads of 256 KiB.
      {thousand_small, {15, UINT64_MAX, 256 << 10}, 4},
      // One small member, or little work in all: no thread but the caller.
      {{80000}, {8, UINT64_MAX, 256 << 10}, 1},
      {{100, 100, 100}, {8, UINT64_MAX, 256 << 10}, 1},
      // Much work: every core, and never more than the members.
      {std::vector<std::uint64_t>(100, 1 << 20),
       {15, UINT64_MAX, 256 << 10},
       15},
      {{1 << 30, 1 << 30}, {15, UINT64_MAX, 256 << 10}, 2},
      {{}, {15, UINT64_MAX, 256 << 10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.costs.size());
    EXPECT_EQ(WorkersFor(c.costs, c.limits), c.workers);
  }
}

TEST(ThreadsWorthOfTest, AMemberGetsTheThreadsItsWorkFills) {
  const PipelineLimits limits{8, UINT64_MAX, 1000};
  EXPECT_EQ(ThreadsWorthOf(10, limits), 1u);
  EXPECT_EQ(ThreadsWorthOf(2500, limits), 3u);
  EXPECT_EQ(ThreadsWorthOf(1000000, limits), 8u);
  EXPECT_EQ(ThreadsWorthOf(10, {8, UINT64_MAX, 0}), 8u);
}

// Work that fills one thread is done on the caller's, in order, with one
// thread for the encoder.
TEST(RunMembersInOrderTest, SmallWorkStartsNoThread) {
  const std::vector<std::uint64_t> costs(50, 100);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> taken;
  EXPECT_TRUE(RunMembersInOrder<std::size_t>(
      costs, {8, UINT64_MAX, 1 << 20},
      [&](std::size_t index, unsigned threads) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(threads, 1u);
        return index;
      },
      [&](std::size_t index, std::size_t& result) {
        EXPECT_EQ(result, index);
        taken.push_back(index);
        return true;
      }));
  EXPECT_EQ(taken.size(), costs.size());
}

// Small members start in batches of about a thread's worth of work, within
// the budget; a member worth several threads starts alone.
TEST(MemberSchedulerTest, SmallMembersStartInBatches) {
  std::vector<std::uint64_t> costs(40, 10);
  costs[25] = 1000;
  MemberScheduler scheduler(costs, {4, 10000, 100});
  std::vector<MemberScheduler::Start> starts;
  while (const auto start = scheduler.NextStart()) {
    starts.push_back(*start);
    scheduler.Done(*start);
  }
  ASSERT_GE(starts.size(), 3u);
  EXPECT_EQ(starts[0].index, 0u);
  EXPECT_EQ(starts[0].count, 10u);  // 10 members of 10 fill 100
  EXPECT_EQ(starts[1].index, 10u);
  std::size_t next = 0;
  for (const MemberScheduler::Start& start : starts) {
    EXPECT_EQ(start.index, next) << "members start in order, none twice";
    next += start.count;
    if (start.index == 25) {
      EXPECT_EQ(start.count, 1u);
      EXPECT_GT(start.threads, 1u);
    }
  }
  EXPECT_EQ(next, costs.size());
}

TEST(RunMembersInOrderTest, NoMembersIsNoWork) {
  EXPECT_TRUE(RunMembersInOrder<int>(
      std::vector<std::uint64_t>{}, {4, 100},
      [](std::size_t, unsigned) { return 0; },
      [](std::size_t, int&) { return true; }));
}

}  // namespace
}  // namespace kelvaro::archiver
