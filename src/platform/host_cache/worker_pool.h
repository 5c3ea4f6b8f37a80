// Threads for host work that can run beside the program's own: reading
// many entries of one directory side by side, or directories ahead of
// need. They start when the first task comes, so that a process that never
// needs them has none, and are joined when the pool goes. They block every
// signal, so that a signal still reaches the program's own thread, which
// waits for it.
#ifndef KELVARO_PLATFORM_HOST_CACHE_WORKER_POOL_H_
#define KELVARO_PLATFORM_HOST_CACHE_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvaro::platform {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Tasks still waiting are never run; those running are waited for.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t threads() const { return wanted_; }

  // Runs the task on one of the threads, some time later.
  void Post(std::function<void()> task);

  // Calls work(i) for every i below count, on the calling thread and on as
  // many of the pool's threads as are free, and returns once every call
  // has returned. The caller takes its share itself, so this finishes even
  // when every thread of the pool is busy, or in a forked child that has
  // none of them.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& work);

 private:
  void StartThreads();
  void Work();

  const std::size_t wanted_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// How many threads are worth starting beside the caller for work that
// spreads over the cores: one fewer than the process may run on, at most
// `most`. Counted once per process, with one system call: every program
// the run starts makes a DOS view.
std::size_t SpareCores(std::size_t most);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_WORKER_POOL_H_
