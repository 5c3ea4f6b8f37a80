// The log copy a run keeps besides its screen, the report's lines that a
// log takes whole, and the window title that only a terminal gets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "support/fake_terminal.h"

namespace kelvaro {
namespace {

using testing::FakeTerminal;

class StringLog : public platform::TextLog {
 public:
  void Write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

// The same output, once printed on a terminal with a log copy and once to
// a redirected output: the copy is the redirected log, byte for byte.
void PrintSample(Console& console) {
  console.ClearScreen();
  console.PrintCentered("TITLE");
  console.PrintItem("Converting File: ");
  console.PrintItem(std::string(70, 'p'));
  console.PrintLine("NAME.ARC");
  console.Beep();
  console.PrintNumber(76);
  console.ClearScreen();
  console.WriteText("half a line");
  console.ClearScreen();
  console.PrintReportLine(std::string(100, 'r') + " and more words");
  console.PrintLogOnlyLine("for the log only");
}

TEST(ConsoleLogCopyTest, TheCopyOfATerminalRunIsTheRedirectedLog) {
  FakeTerminal redirected;
  Console plain(redirected);
  PrintSample(plain);

  FakeTerminal terminal;
  terminal.output_is_terminal = true;
  terminal.input_is_terminal = true;
  StringLog log;
  Console screen(terminal);
  screen.SetLogCopy(&log);
  PrintSample(screen);

  EXPECT_EQ(log.text, redirected.written);
  EXPECT_EQ(log.text.find('\x1b'), std::string::npos);
  EXPECT_EQ(terminal.written.find("for the log only"), std::string::npos);
}

TEST(ConsoleLogCopyTest, AReportLineIsOneLogLineAndAParagraphOnScreen) {
  const std::string text = std::string(90, 'w') + " tail";
  FakeTerminal redirected;
  Console plain(redirected);
  plain.WriteText("x");
  plain.PrintReportLine(text);
  EXPECT_EQ(redirected.written, "x\n" + text + "\n");
  EXPECT_EQ(plain.column(), 1);

  FakeTerminal terminal;
  terminal.output_is_terminal = true;
  Console screen(terminal);
  screen.PrintReportLine(text);
  EXPECT_EQ(terminal.written, std::string(80, 'w') + "\r\n  " +
                                  std::string(10, 'w') + " tail\r\n");
}

TEST(ConsoleLogCopyTest, TheTitleGoesToATerminalOnlyAndIsPutBack) {
  FakeTerminal terminal;
  terminal.output_is_terminal = true;
  StringLog log;
  Console screen(terminal);
  screen.SetLogCopy(&log);
  screen.PushTitle();
  screen.SetTitle("C: level 2\x07\x1b");
  screen.PopTitle();
  screen.PopTitle();
  EXPECT_EQ(terminal.written, "\x1b[22;0t\x1b]2;C: level 2??\x1b\\\x1b[23;0t");
  EXPECT_EQ(log.text, "");

  FakeTerminal redirected;
  Console plain(redirected);
  plain.PushTitle();
  plain.SetTitle("C:");
  plain.PopTitle();
  EXPECT_EQ(redirected.written, "");
}

}  // namespace
}  // namespace kelvaro
