// The error trap's screen: the run's console, and the terminal for the key
// that ends the fatal screen.
#ifndef KELVARO_CONSOLE_TRAP_SCREEN_H_
#define KELVARO_CONSOLE_TRAP_SCREEN_H_

#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "errors/error_trap.h"
#include "platform/terminal/terminal.h"

namespace kelvaro {

class ConsoleTrapScreen : public TrapScreen {
 public:
  ConsoleTrapScreen(Console& console, platform::Terminal& terminal)
      : console_(console), terminal_(terminal) {}

  void PrintNumber(ErrorNumber number) override {
    console_.PrintNumber(number);
  }
  void PrintLine(std::string_view text) override { console_.PrintLine(text); }
  void Beep() override { console_.Beep(); }
  // The fatal screen of an error that only a limit of the design raised
  // says, below its two lines, how to go past it.
  void WaitForKey() override {
    if (!hint_.empty()) console_.PrintReportLine(hint_);
    hint_.clear();
    terminal_.WaitForKey();
  }

  void SetHint(std::string hint) { hint_ = std::move(hint); }

 private:
  std::string hint_;
  Console& console_;
  platform::Terminal& terminal_;
};

}  // namespace kelvaro

#endif  // KELVARO_CONSOLE_TRAP_SCREEN_H_
