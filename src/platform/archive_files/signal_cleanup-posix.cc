#include "platform/archive_files/signal_cleanup-posix.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kelvaro::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Far more than the archives a run of pak has in flight on any machine.
constexpr int kSlots = 256;

// What the handler reads, one slot a file. A slot is taken by setting
// `taken`; its name is written before `armed` is set and left alone while
// it is, so a handler on any thread sees it whole.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};
  int directory = -1;
  char name[NAME_MAX + 1];
};
Slot slots[kSlots];
// Threads between making a file and arming it, and whether a handler
// has begun to remove the armed files.
std::atomic<int> creating{0};
std::atomic<bool> handling{false};

static_assert(std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kSignals) sigaddset(&set, signal_number);
  return set;
}

extern "C" void RemoveArmedFilesAndReraise(int signal_number) {
  // Those threads block the signals, so this is never one of them; one
  // that comes to make a file after this sees `handling` and makes none.
  handling.store(true);
  while (creating.load() > 0) ::sched_yield();
  for (Slot& slot : slots) {
    if (slot.armed.load()) ::unlinkat(slot.directory, slot.name, 0);
  }
  // SA_RESETHAND has put the default action back; the signal, blocked while
  // this handler runs, ends the process as soon as the handler returns.
  ::raise(signal_number);
}

void InstallHandlers() {
  for (int signal_number : kSignals) {
    struct sigaction previous = {};
    if (::sigaction(signal_number, nullptr, &previous) != 0) continue;
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveArmedFilesAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Before the first file is made, so that no signal meets a file made
// while it would still end the process at once.
void InstallHandlersOnce() {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
}

}  // namespace

SignalCleanup::SignalCleanup(int directory_fd, const std::string& name) {
  InstallHandlersOnce();
  if (name.size() > NAME_MAX) return;
  for (int index = 0; index < kSlots; ++index) {
    bool free = false;
    if (!slots[index].taken.compare_exchange_strong(free, true)) continue;
    Slot& slot = slots[index];
    slot.directory = directory_fd;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.armed.store(true);
    slot_ = index;
    return;
  }
}

SignalCleanup::CreationWindow::CreationWindow() {
  InstallHandlersOnce();
  const sigset_t handled = HandledSignals();
  ::pthread_sigmask(SIG_BLOCK, &handled, &before_);
  creating.fetch_add(1);
  ending_ = handling.load();
}

SignalCleanup::CreationWindow::~CreationWindow() {
  creating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

SignalCleanup::~SignalCleanup() {
  if (slot_ < 0) return;
  slots[slot_].armed.store(false);
  slots[slot_].taken.store(false);
}

}  // namespace kelvaro::platform
