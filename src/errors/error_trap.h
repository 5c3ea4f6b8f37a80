// ErrorTrap: the one handler of run-time errors once the run has installed
// it. It shows the number, then either names the re-entry point at which the
// run goes on or shows the fatal screen.
#ifndef KELVARO_ERRORS_ERROR_TRAP_H_
#define KELVARO_ERRORS_ERROR_TRAP_H_

#include <functional>
#include <string_view>

#include "errors/error_number.h"
#include "errors/trap_rules.h"

namespace kelvaro {

inline constexpr std::string_view kFatalLine1 =
    "An unexpected program error has occurred, unrecoverable...";
inline constexpr std::string_view kFatalLine2 =
    "Press any key to terminate program run...";

// The screen the trap prints on and the key it waits for. The run provides
// it over its console, so that the trap needs nothing above this folder.
class TrapScreen {
 public:
  virtual ~TrapScreen() = default;
  virtual void PrintNumber(ErrorNumber number) = 0;
  virtual void PrintLine(std::string_view text) = 0;
  virtual void Beep() = 0;
  // Waits for one key. The wait itself does not look at the break key.
  virtual void WaitForKey() = 0;
};

class ErrorTrapHandler {
 public:
  // step_boundary is called before every step of the trap, so that the break
  // key is acted on there; it does not return when the key was pressed.
  ErrorTrapHandler(TrapScreen& screen, std::function<void()> step_boundary);

  // Handles error `number` met while CurrentPath held `current_path`. A
  // resume outcome tells the run where to go on; kFatalScreen means the
  // fatal screen has been shown and a key waited for, and the run ends.
  TrapOutcome ErrorTrap(ErrorNumber number, std::string_view current_path);

 private:
  void ShowFatalScreen();

  TrapScreen& screen_;
  std::function<void()> step_boundary_;
};

}  // namespace kelvaro

#endif  // KELVARO_ERRORS_ERROR_TRAP_H_
