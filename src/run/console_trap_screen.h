// The error trap's screen: the run's console, and the terminal for the key
// that ends the fatal screen.
#ifndef KELVARO_CONSOLE_TRAP_SCREEN_H_
#define KELVARO_CONSOLE_TRAP_SCREEN_H_

#include <string_view>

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
  void WaitForKey() override { terminal_.WaitForKey(); }

 private:
  Console& console_;
  platform::Terminal& terminal_;
};

}  // namespace kelvaro

#endif  // KELVARO_CONSOLE_TRAP_SCREEN_H_
