// Half-written files of ours that SIGINT, SIGTERM or SIGHUP remove before
// the process ends as the signal would have ended it: a Ctrl+C in the
// middle of a conversion or an extraction leaves nothing behind.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_SIGNAL_CLEANUP_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_SIGNAL_CLEANUP_POSIX_H_

#include <signal.h>

#include <string>

namespace kelvaro::platform {

// While armed, the file `name` in the directory open as `directory_fd` is
// removed by the signals above. Several files may be armed at once (one for
// each archive converted side by side), up to a fixed number; one beyond
// that is not armed, and is left for the next pak on its archive to
// remove. Arm a file only after creating it, so that a signal never
// removes a file that was there before.
class SignalCleanup {
 public:
  SignalCleanup(int directory_fd, const std::string& name);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // Held around the creation of a file and its arming: the signals wait
  // on this thread, and a handler on another thread waits for the window
  // to close, so that no file is ever made and not yet armed when a
  // signal ends the process.
  class CreationWindow {
   public:
    CreationWindow();
    ~CreationWindow();
    CreationWindow(const CreationWindow&) = delete;
    CreationWindow& operator=(const CreationWindow&) = delete;

    // Whether a signal is ending the process: then no file may be made,
    // as the handler may have removed the armed ones already.
    bool ending() const { return ending_; }

   private:
    sigset_t before_;
    bool ending_ = false;
  };

 private:
  int slot_ = -1;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_SIGNAL_CLEANUP_POSIX_H_
