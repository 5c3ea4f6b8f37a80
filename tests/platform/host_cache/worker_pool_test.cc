/*
 * Checks that a worker pool runs posted tasks and indexed loops to completion, and that its
 * threads keep out of signal handling. ForEach is tried with idle threads, with none and with all
 * of them held at a gate, which shows that the caller can do the work alone. The tasks report back
 * through atomics or under a mutex, since they run on other threads than the checks.
 */
#include "platform/host_cache/worker_pool.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kelvaro::platform {
namespace {

TEST(WorkerPoolTest, ForEachCallsEveryIndexOnceBeforeItReturns) {
  // With 0 threads nobody but the caller can make the calls, and a count of 0 must return without
  // any.
  for (const std::size_t threads : {0, 1, 4}) {
    WorkerPool pool(threads);
    for (const std::size_t count : {0, 1, 7, 1000}) {
      std::vector<std::atomic<int>> calls(count);
      pool.ForEach(count, [&](std::size_t index) { ++calls[index]; });
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls[i].load(), 1) << "index " << i << " of " << count
                                      << ", " << threads << " threads";
      }
    }
  }
}

// Holds the pool's threads until it is opened.
class Gate {
 public:
  void Hold() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    // The predicate makes a late arrival pass at once when the gate is already open, and guards
    // against spurious wakeups.
    changed_.wait(lock, [this] { return open_; });
  }
  void AwaitHeld(int threads) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ == threads; });
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool open_ = false;
};

TEST(WorkerPoolTest, ForEachFinishesWhileEveryThreadIsBusy) {
  // The gate outlives the pool: the held threads still use it after Open.
  Gate gate;
  WorkerPool pool(2);
  pool.Post([&] { gate.Hold(); });
  pool.Post([&] { gate.Hold(); });
  // Both tasks must be inside Hold before ForEach starts; otherwise a free thread could help and
  // the test would prove nothing.
  gate.AwaitHeld(2);
  std::atomic<int> calls = 0;
  // Open comes after this call, so a ForEach that waited for a pool thread would hang here.
  pool.ForEach(100, [&](std::size_t) { ++calls; });
  EXPECT_EQ(calls.load(), 100);
  gate.Open();
}

// Signals go to the program's own thread, which waits for them.
TEST(WorkerPoolTest, ThreadsBlockEverySignal) {
  std::mutex mutex;
  std::condition_variable ran;
  bool done = false;
  bool interrupt_blocked = false;
  WorkerPool pool(1);
  pool.Post([&] {
    sigset_t mask;
    // With a null set the call changes nothing and just reads the thread's current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    const std::lock_guard lock(mutex);
    interrupt_blocked =
        sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
    done = true;
    ran.notify_all();
  });
  std::unique_lock lock(mutex);
  // The task may finish before this wait begins; the flag, set under the same mutex, keeps that
  // notification from being missed.
  ran.wait(lock, [&] { return done; });
  EXPECT_TRUE(interrupt_blocked);
  sigset_t own;
  pthread_sigmask(SIG_SETMASK, nullptr, &own);
  EXPECT_EQ(sigismember(&own, SIGINT), 0) << "the caller's mask was left";
}

}  // namespace
}  // namespace kelvaro::platform
