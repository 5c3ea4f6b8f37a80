#include <signal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>

#include "platform/host_cache/worker_pool.h"

namespace kelvaro::platform {
namespace {

// Every signal blocked on the calling thread while it lives, so that the
// threads it starts meanwhile inherit that mask.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// One ForEach: the next index to take and how many calls have returned.
// Shared with the helper tasks, which may start only after the caller has
// returned and then find nothing left to take.
struct SharedWork {
  SharedWork(std::size_t calls, const std::function<void(std::size_t)>& call)
      : count(calls), work(&call) {}

  // Takes indices until none is left; the work is reached only for an
  // index taken, and the caller waits for all of those.
  void TakeShare() {
    std::size_t ran = 0;
    for (std::size_t index; (index = next.fetch_add(1)) < count; ++ran) {
      (*work)(index);
    }
    if (ran == 0) return;
    std::lock_guard lock(mutex);
    finished += ran;
    if (finished == count) all_done.notify_all();
  }

  const std::size_t count;
  const std::function<void(std::size_t)>* const work;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t finished = 0;
};

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : wanted_(threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) StartThreads();
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::ForEach(std::size_t count,
                         const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  auto shared = std::make_shared<SharedWork>(count, work);
  const std::size_t helpers = std::min(count - 1, wanted_);
  for (std::size_t i = 0; i < helpers; ++i) {
    Post([shared] { shared->TakeShare(); });
  }
  shared->TakeShare();
  std::unique_lock lock(shared->mutex);
  shared->all_done.wait(lock, [&] { return shared->finished == count; });
}

// Called with the lock held. A thread the system refuses is done without:
// ForEach then does more of the work itself, and posted tasks wait.
void WorkerPool::StartThreads() {
  const SignalsBlocked blocked;
  try {
    while (threads_.size() < wanted_) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    // The task's captures go before the lock is taken again.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace kelvaro::platform
