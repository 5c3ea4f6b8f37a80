#include "errors/error_trap.h"

#include <utility>

namespace kelvaro {

ErrorTrapHandler::ErrorTrapHandler(Console& console,
                                   platform::Terminal& terminal,
                                   std::function<void()> step_boundary)
    : console_(console),
      terminal_(terminal),
      step_boundary_(std::move(step_boundary)) {}

TrapOutcome ErrorTrapHandler::ErrorTrap(ErrorNumber number,
                                        std::string_view current_path) {
  // The trap works on its own copy of the number, taken once.
  const ErrorNumber n = number;
  step_boundary_();
  console_.PrintNumber(n);
  step_boundary_();
  const TrapOutcome outcome = ChooseTrapOutcome(n, current_path);
  if (outcome == TrapOutcome::kFatalScreen) ShowFatalScreen();
  return outcome;
}

void ErrorTrapHandler::ShowFatalScreen() {
  console_.Beep();
  step_boundary_();
  console_.PrintLine(kFatalLine1);
  step_boundary_();
  console_.PrintLine(kFatalLine2);
  // The wait itself does not look at the break key; a break pressed while
  // it waits is acted on once a key has ended the wait.
  terminal_.WaitForKey();
  step_boundary_();
}

}  // namespace kelvaro
