/*
 * Turns the command tail limit into a raised error: 124 characters pass, 125 raise, kNone skips
 * the measuring.
 */
#include "errors/error_number.h"
#include "platform/process/command_runner.h"

namespace kelvaro::platform {

void CheckLineLength(std::string_view command_line, LineLimit limit) {
  if (limit == LineLimit::kDosCommandTail &&
      !FitsDosCommandTail(command_line)) {
    RaiseError(kIllegalFunctionCall);
  }
}

}  // namespace kelvaro::platform
