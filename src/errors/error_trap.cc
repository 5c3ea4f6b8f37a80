#include "errors/error_trap.h"

#include <utility>

namespace kelvaro {

ErrorTrapHandler::ErrorTrapHandler(TrapScreen& screen,
                                   std::function<void()> step_boundary)
    : screen_(screen), step_boundary_(std::move(step_boundary)) {}

TrapOutcome ErrorTrapHandler::ErrorTrap(ErrorNumber number,
                                        std::string_view current_path) {
  // The trap works on its own copy of the number, taken once.
  const ErrorNumber n = number;
  step_boundary_();
  screen_.PrintNumber(n);
  step_boundary_();
  const TrapOutcome outcome = ChooseTrapOutcome(n, current_path);
  if (outcome == TrapOutcome::kFatalScreen) ShowFatalScreen();
  return outcome;
}

void ErrorTrapHandler::ShowFatalScreen() {
  screen_.Beep();
  step_boundary_();
  screen_.PrintLine(kFatalLine1);
  step_boundary_();
  screen_.PrintLine(kFatalLine2);
  // A break pressed while the key is awaited is acted on once a key has
  // ended the wait.
  screen_.WaitForKey();
  step_boundary_();
}

}  // namespace kelvaro
