#include "platform/archive_files/signal_cleanup-posix.h"

#include <fcntl.h>
#include <limits.h>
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

static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

extern "C" void RemoveArmedFilesAndReraise(int signal_number) {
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

}  // namespace

SignalCleanup::SignalCleanup(int directory_fd, const std::string& name) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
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

SignalCleanup::~SignalCleanup() {
  if (slot_ < 0) return;
  slots[slot_].armed.store(false);
  slots[slot_].taken.store(false);
}

}  // namespace kelvaro::platform
