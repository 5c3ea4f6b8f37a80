// A terminal for tests: it records every byte written, answers ReadLine from
// scripted lines, WaitForKey from a key count, and the cursor position
// request from a settable answer. It shows nothing and reads no real input.
//
//   testing::FakeTerminal terminal;
//   terminal.output_is_terminal = true;   // the console writes sequences
//   terminal.ScriptLine("d:\\tools\\PAK.EXE");
//   Console console(terminal);
//   ... console.Prompt(...) ...
//   EXPECT_EQ(terminal.written, "...");
#ifndef KELVARO_TESTS_SUPPORT_FAKE_TERMINAL_H_
#define KELVARO_TESTS_SUPPORT_FAKE_TERMINAL_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace kelvaro::testing {

class FakeTerminal : public platform::Terminal {
 public:
  // What the console is told about its devices (both redirected by default:
  // the console then writes plain text with "\n" line ends).
  bool output_is_terminal = false;
  bool input_is_terminal = false;

  // Every byte written, in order.
  std::string written;

  // The answers of ReadLine, taken in order; when none is left, ReadLine
  // gives kEndOfInput.
  std::deque<platform::LineInput> lines;
  // When set, ReadLine shows the text as a terminal would: it appends it to
  // `written` and reports where the cursor ended (wrapping at column 80 and
  // staying on line 24 when the text runs past it), from the origin the
  // console gave.
  bool echo_lines = false;

  // Keys WaitForKey can still take; at 0 it reports the end of input.
  int keys_left = 1000;
  // Called by WaitForKey while it waits, before it takes the key.
  std::function<void()> during_key_wait;

  // The answer to ReadCursorPosition (nothing: the terminal does not say).
  std::optional<platform::CursorPosition> cursor_answer;
  // The answer to VisibleSize.
  std::optional<platform::WindowSize> window_size;

  // What was asked of it.
  std::vector<std::size_t> read_line_limits;
  std::optional<platform::CursorPosition> line_origin;
  int cursor_requests = 0;
  int key_waits = 0;
  int type_ahead_discards = 0;
  int releases_for_child = 0;
  int takebacks_after_child = 0;

  void ScriptLine(std::string text);
  void ScriptBreak(std::string typed_so_far = "");
  // Returns what was written since the last call and forgets it.
  std::string TakeWritten();

  bool OutputIsTerminal() const override { return output_is_terminal; }
  bool InputIsTerminal() const override { return input_is_terminal; }
  void Write(std::string_view bytes) override { written += bytes; }
  std::optional<platform::WindowSize> VisibleSize() const override {
    return window_size;
  }
  std::optional<platform::CursorPosition> ReadCursorPosition() override;
  platform::LineInput ReadLine(std::size_t max_length) override;
  void SetLineOrigin(platform::CursorPosition origin) override {
    line_origin = origin;
  }
  std::optional<platform::CursorPosition> CursorAfterLine() const override {
    return cursor_after_line_;
  }
  bool WaitForKey() override;
  void DiscardTypeAhead() override { ++type_ahead_discards; }
  void ReleaseForChild() override { ++releases_for_child; }
  void TakeBackAfterChild() override { ++takebacks_after_child; }

 private:
  std::optional<platform::CursorPosition> cursor_after_line_;
};

// A break key that tests press by hand.
class FakeBreakKey : public platform::BreakKey {
 public:
  bool Pressed() const override { return pressed_; }
  void Press() override { pressed_ = true; }
  // As a request to end the run from outside presses it.
  void PressFor(platform::BreakCause cause) {
    pressed_ = true;
    cause_ = cause;
  }
  void Clear() override { pressed_ = false; }
  platform::BreakCause Cause() const override { return cause_; }
  void IgnoreWhileChildRuns() override {}
  void WatchAgain() override {}

 private:
  bool pressed_ = false;
  platform::BreakCause cause_ = platform::BreakCause::kBreakKey;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_FAKE_TERMINAL_H_
