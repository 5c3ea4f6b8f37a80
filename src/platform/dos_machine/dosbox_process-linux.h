// Starting DOSBox headless and waiting for it, with the break signals held
// back so that a break ends DOSBox before it ends this process.
#ifndef KELVARO_PLATFORM_DOS_MACHINE_DOSBOX_PROCESS_LINUX_H_
#define KELVARO_PLATFORM_DOS_MACHINE_DOSBOX_PROCESS_LINUX_H_

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_machine/private_area.h"

namespace kelvaro::platform::dos_machine {

// Holds back SIGINT, SIGTERM, SIGHUP and SIGQUIT for as long as it lives
// and lets them be read as events instead; the signal mask is put back when
// it goes. A signal that arrives is taken, never lost: taken() tells the
// first one. Only the calling thread's mask changes, so the process must
// not have other threads that could take these signals.
class BreakSignals {
 public:
  BreakSignals();
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;
  ~BreakSignals();

  int descriptor() const { return signals_.get(); }
  // Takes whatever has arrived, without waiting; the first signal taken
  // so far, or 0.
  int Collect();
  int taken() const { return taken_; }

 private:
  sigset_t held_;
  sigset_t previous_mask_;
  UniqueDescriptor signals_;
  int taken_ = 0;
};

struct DosBoxLaunch {
  std::string program;  // the dosbox executable
  std::string config_path;
  std::string working_directory;
  std::string home;      // DOSBox's HOME, where it would write its own files
  std::string log_path;  // DOSBox's standard output and error
  std::chrono::milliseconds stop_grace{2000};
  std::function<void(int)> on_started;
  // Descriptors DOSBox keeps, under the same numbers: directories it is
  // given as /proc/self/fd/N, which nothing renamed or linked on the host
  // can re-point.
  std::vector<int> kept_descriptors;
};

struct DosBoxEnding {
  int start_error = 0;   // the errno when DOSBox could not be started
  int break_signal = 0;  // the break signal that ended the run, or 0
  bool killed = false;   // DOSBox outlasted SIGTERM and was killed
};

// Starts DOSBox with the headless environment (SDL_VIDEODRIVER=dummy,
// SDL_AUDIODRIVER=dummy, HOME and nothing else), standard input from
// /dev/null, and waits for it. A break signal, or one that had arrived
// before, sends it SIGTERM and, after the grace, SIGKILL. DOSBox gets the
// default action for every signal whatever this process set up, and is
// killed when this process dies.
DosBoxEnding RunDosBox(const DosBoxLaunch& launch, BreakSignals& breaks);

}  // namespace kelvaro::platform::dos_machine

#endif  // KELVARO_PLATFORM_DOS_MACHINE_DOSBOX_PROCESS_LINUX_H_
