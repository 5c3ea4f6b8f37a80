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

// What the handler reads. The name is written before `armed` is set and
// left alone while it is, so a handler on any thread sees it whole.
std::atomic<bool> armed{false};
int armed_directory = -1;
char armed_name[NAME_MAX + 1];

static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

extern "C" void RemoveArmedFileAndReraise(int signal_number) {
  if (armed.load()) ::unlinkat(armed_directory, armed_name, 0);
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
    action.sa_handler = RemoveArmedFileAndReraise;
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
  armed_directory = directory_fd;
  std::memcpy(armed_name, name.c_str(), name.size() + 1);
  armed.store(true);
}

SignalCleanup::~SignalCleanup() { armed.store(false); }

}  // namespace kelvaro::platform
