// The spawn attributes every child of the run starts with, whichever way
// its command line is run (one at a time, or ahead in the background).
#ifndef KELVARO_PLATFORM_PROCESS_DEFAULT_SIGNAL_ATTRIBUTES_POSIX_H_
#define KELVARO_PLATFORM_PROCESS_DEFAULT_SIGNAL_ATTRIBUTES_POSIX_H_

#include <spawn.h>

#include <csignal>

namespace kelvaro::platform {

// Spawn attributes that give the child default handling of every signal and
// an empty signal mask, whatever the program itself set up.
class DefaultSignalAttributes {
 public:
  DefaultSignalAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignalAttributes() { posix_spawnattr_destroy(&attributes_); }
  DefaultSignalAttributes(const DefaultSignalAttributes&) = delete;
  DefaultSignalAttributes& operator=(const DefaultSignalAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_DEFAULT_SIGNAL_ATTRIBUTES_POSIX_H_
