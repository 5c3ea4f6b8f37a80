/*
 * Plays back scripted input and keeps a log of what was asked and written. ReadLine takes the next
 * scripted line, cuts it to the caller's limit and, if echoing, works out where the cursor ends.
 */
#include "support/fake_terminal.h"

#include <utility>

namespace kelvaro::testing {

void FakeTerminal::ScriptLine(std::string text) {
  lines.push_back(
      platform::LineInput{platform::LineStatus::kEntered, std::move(text)});
}

void FakeTerminal::ScriptBreak(std::string typed_so_far) {
  lines.push_back(platform::LineInput{platform::LineStatus::kBreak,
                                      std::move(typed_so_far)});
}

std::string FakeTerminal::TakeWritten() { return std::exchange(written, {}); }

std::optional<platform::CursorPosition> FakeTerminal::ReadCursorPosition() {
  ++cursor_requests;
  return cursor_answer;
}

platform::LineInput FakeTerminal::ReadLine(std::size_t max_length) {
  read_line_limits.push_back(max_length);
  cursor_after_line_.reset();
  if (lines.empty()) {
    return platform::LineInput{platform::LineStatus::kEndOfInput, {}};
  }
  platform::LineInput input = std::move(lines.front());
  lines.pop_front();
  if (input.text.size() > max_length) input.text.resize(max_length);
  if (echo_lines) {
    written += input.text;
    platform::CursorPosition at =
        line_origin.value_or(platform::CursorPosition{});
    for (std::size_t i = 0; i < input.text.size(); ++i) {
      // Wrapping waits for the next character: 80 characters from column 1 leave the column at 81,
      // and the 81st goes to the next line and leaves it at 2.
      if (at.column == 81) {
        at.line = at.line < 24 ? at.line + 1 : 24;
        at.column = 1;
      }
      ++at.column;
    }
    cursor_after_line_ = at;
  }
  return input;
}

bool FakeTerminal::WaitForKey() {
  ++key_waits;
  if (during_key_wait) during_key_wait();
  // The hook has already run, so it can still change keys_left for this wait.
  if (keys_left <= 0) return false;
  --keys_left;
  return true;
}

}  // namespace kelvaro::testing
