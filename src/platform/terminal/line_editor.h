// The typed line of the prompt: the editing model fed keys, the bytes that
// show it on an 80-column screen, and the assembly of a line read from
// input that is no terminal. Pure logic: no terminal is needed to use it.
#ifndef KELVARO_PLATFORM_TERMINAL_LINE_EDITOR_H_
#define KELVARO_PLATFORM_TERMINAL_LINE_EDITOR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"

namespace kelvaro::platform {

enum class EditResult {
  kChanged,   // the text or the cursor may have moved: show it again
  kRefused,   // the key would make the line too long, or is no character
              // the line takes: sound the bell
  kEntered,   // Enter ended the line
  kBreak,     // Ctrl+C
  kNoEffect,  // nothing to do
};

// The text being typed and the cursor inside it (0 = before the first
// character, text().size() = after the last).
class LineEditor {
 public:
  explicit LineEditor(std::size_t max_length) : max_length_(max_length) {}

  EditResult Apply(const Key& key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }

 private:
  EditResult Insert(char character);
  EditResult EraseBeforeCursor();
  EditResult EraseAtCursor();
  EditResult MoveCursorTo(std::size_t position);
  EditResult EraseAll();

  std::size_t max_length_;
  std::string text_;
  std::size_t cursor_ = 0;
};

// Shows the typed line on the screen, starting where the prompt left the
// cursor. It wraps at column 80 exactly as the console does (a character
// that would stand in column 81 starts the next row), scrolls only lines 1
// to 24 when a new row is needed below line 24, and places the cursor with
// absolute moves, so editing in the middle of a wrapped line redraws right.
class LineEcho {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kLastLine = 24;

  // origin: line 1-25, column 1-81 (81: the prompt filled its row).
  explicit LineEcho(CursorPosition origin);

  // The bytes that turn what is shown into `text` with the cursor before
  // character `cursor`.
  std::string Update(std::string_view text, std::size_t cursor);

  // Where the cursor stands after the last Update, in the console's terms
  // (column 81 when the cursor follows a character in column 80).
  CursorPosition CursorAfter() const { return cursor_after_; }

 private:
  struct Cell {
    std::size_t row;
    int column;  // 1-80
  };
  Cell CellOf(std::size_t index) const;
  void EnsureRow(std::size_t row, std::string& out);
  void PutAt(std::size_t index, char character, std::string& out);
  void PlaceCursor(std::size_t index, std::size_t length, std::string& out);
  void MoveTo(int line, int column, std::string& out);

  int origin_offset_;           // columns before the first character
  std::vector<int> row_lines_;  // the screen line of each row shown
  std::string shown_;
  std::optional<CursorPosition>
      at_;  // where the terminal cursor is known to be
  CursorPosition cursor_after_;
};

// A line read from input that is no terminal, fed one byte at a time: the
// newline ends it, a carriage return just before the newline is dropped, and
// only the first max_length characters count.
class LineAssembler {
 public:
  explicit LineAssembler(std::size_t max_length) : max_length_(max_length) {}

  // True when the byte ended the line.
  bool Feed(char byte);
  bool empty() const { return length_ == 0; }
  std::string Take() const;

 private:
  std::size_t max_length_;
  std::string kept_;  // the first max_length + 1 bytes
  std::size_t length_ = 0;
  bool last_was_carriage_return_ = false;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_TERMINAL_LINE_EDITOR_H_
