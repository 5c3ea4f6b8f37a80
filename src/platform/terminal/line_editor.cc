/*
 * Applies decoded keys to a typed line, works out the bytes that show it on an 80-column screen,
 * and assembles lines from plain byte input. LineEditor holds the text and cursor; after a
 * kChanged result both go to LineEcho::Update, which compares the text with what it last showed.
 * Its returned bytes must reach the terminal complete and in order, since later updates build on
 * that record. LineAssembler works apart from these two: Feed takes bytes until it returns true,
 * then Take gives the line.
 */
#include "platform/terminal/line_editor.h"

#include <algorithm>

namespace kelvaro::platform {

EditResult LineEditor::Apply(const Key& key) {
  switch (key.kind) {
    case KeyKind::kCharacter:
      return Insert(key.character);
    case KeyKind::kBackspace:
      return EraseBeforeCursor();
    case KeyKind::kDelete:
      return EraseAtCursor();
    case KeyKind::kLeft:
      return cursor_ == 0 ? EditResult::kNoEffect : MoveCursorTo(cursor_ - 1);
    case KeyKind::kRight:
      return cursor_ == text_.size() ? EditResult::kNoEffect
                                     : MoveCursorTo(cursor_ + 1);
    case KeyKind::kHome:
      return MoveCursorTo(0);
    case KeyKind::kEnd:
      return MoveCursorTo(text_.size());
    case KeyKind::kEraseLine:
    case KeyKind::kEscape:
      return EraseAll();
    case KeyKind::kEnter:
      return EditResult::kEntered;
    case KeyKind::kBreak:
      return EditResult::kBreak;
    case KeyKind::kUnusableCharacter:
      return EditResult::kRefused;
    case KeyKind::kOther:
      return EditResult::kNoEffect;
  }
  return EditResult::kNoEffect;
}

EditResult LineEditor::Insert(char character) {
  if (text_.size() >= max_length_) return EditResult::kRefused;
  text_.insert(cursor_, 1, character);
  ++cursor_;
  return EditResult::kChanged;
}

EditResult LineEditor::EraseBeforeCursor() {
  if (cursor_ == 0) return EditResult::kNoEffect;
  // Stepping back first makes the cursor index the character to remove: "abc" with the cursor at 2
  // becomes "ac" with the cursor at 1.
  --cursor_;
  text_.erase(cursor_, 1);
  return EditResult::kChanged;
}

EditResult LineEditor::EraseAtCursor() {
  if (cursor_ == text_.size()) return EditResult::kNoEffect;
  text_.erase(cursor_, 1);
  return EditResult::kChanged;
}

EditResult LineEditor::MoveCursorTo(std::size_t position) {
  if (position == cursor_) return EditResult::kNoEffect;
  cursor_ = position;
  return EditResult::kChanged;
}

EditResult LineEditor::EraseAll() {
  if (text_.empty()) return EditResult::kNoEffect;
  text_.clear();
  cursor_ = 0;
  return EditResult::kChanged;
}

LineEcho::LineEcho(CursorPosition origin)
    : origin_offset_(std::clamp(origin.column, 1, kWidth + 1) - 1),
      row_lines_{origin.line},
      cursor_after_(origin) {
  // In column 81 the terminal's cursor waits at the end of the row; where
  // the next character lands is not known until it is placed.
  if (origin.column <= kWidth) at_ = origin;
}

LineEcho::Cell LineEcho::CellOf(std::size_t index) const {
  // With the origin in column 71 the offset is 70, so index 9 lands in row 0, column 80, and index
  // 10 in row 1, column 1. An origin in column 81 puts index 0 straight into row 1.
  const std::size_t offset = static_cast<std::size_t>(origin_offset_) + index;
  return Cell{offset / kWidth, static_cast<int>(offset % kWidth) + 1};
}

// Rows below the last one shown come from the lines under it; below line 24
// lines 1 to 24 scroll up, inside a scroll region so that line 25 keeps
// what stands on it.
void LineEcho::EnsureRow(std::size_t row, std::string& out) {
  while (row_lines_.size() <= row) {
    const int last = row_lines_.back();
    if (last < kLastLine) {
      row_lines_.push_back(last + 1);
      continue;
    }
    out += "\x1b[1;24r\x1b[24;1H\n\x1b[r";
    for (int& line : row_lines_) {
      if (line <= kLastLine) --line;
    }
    row_lines_.push_back(kLastLine);
    at_.reset();
  }
}

void LineEcho::MoveTo(int line, int column, std::string& out) {
  out += "\x1b[" + std::to_string(std::max(line, 1)) + ";" +
         std::to_string(column) + "H";
  at_ = CursorPosition{line, column};
}

void LineEcho::PutAt(std::size_t index, char character, std::string& out) {
  const Cell cell = CellOf(index);
  EnsureRow(cell.row, out);
  const int line = row_lines_[cell.row];
  if (!at_ || at_->line != line || at_->column != cell.column) {
    MoveTo(line, cell.column, out);
  }
  out += character;
  // After column 80 the terminal holds the cursor there until the next
  // character, so its place is only known again after a move.
  if (cell.column < kWidth) {
    at_ = CursorPosition{line, cell.column + 1};
  } else {
    at_.reset();
  }
}

void LineEcho::PlaceCursor(std::size_t index, std::size_t length,
                           std::string& out) {
  const Cell cell = CellOf(index);
  // Text that exactly fills its row leaves the cursor at that row's end instead of opening another
  // row, which could scroll the screen for nothing. With the origin in column 1 and 80 characters,
  // index 80 maps to row 1, column 1, but is reported as column 81 of row 0.
  const bool after_full_row =
      index == length && cell.column == 1 && cell.row > 0;
  if (after_full_row) {
    const int line = row_lines_[cell.row - 1];
    cursor_after_ = CursorPosition{line, kWidth + 1};
    if (!at_ || at_->line != line || at_->column != kWidth) {
      MoveTo(line, kWidth, out);
    }
    return;
  }
  EnsureRow(cell.row, out);
  const int line = row_lines_[cell.row];
  cursor_after_ = CursorPosition{line, cell.column};
  if (!at_ || at_->line != line || at_->column != cell.column) {
    MoveTo(line, cell.column, out);
  }
}

std::string LineEcho::Update(std::string_view text, std::size_t cursor) {
  std::string out;
  // Output starts at the first difference. Going from "abcd" to "abd" writes "d" at index 2 and a
  // blank at index 3.
  const auto [differs, unused] =
      std::mismatch(shown_.begin(), shown_.end(), text.begin(), text.end());
  static_cast<void>(unused);
  const std::size_t first = static_cast<std::size_t>(differs - shown_.begin());
  for (std::size_t i = first; i < text.size(); ++i) PutAt(i, text[i], out);
  for (std::size_t i = std::max(first, text.size()); i < shown_.size(); ++i) {
    PutAt(i, ' ', out);
  }
  // Replaced only now because the blanking loop needs the old length.
  shown_ = std::string(text);
  PlaceCursor(std::min(cursor, text.size()), text.size(), out);
  return out;
}

bool LineAssembler::Feed(char byte) {
  if (byte == '\n') return true;
  ++length_;
  // Bytes past the limit are counted but not stored, so an overlong line is consumed to its
  // newline without growing the buffer.
  if (kept_.size() <= max_length_) kept_.push_back(byte);
  last_was_carriage_return_ = byte == '\r';
  return false;
}

std::string LineAssembler::Take() const {
  std::size_t length = length_;
  // A carriage return ending the line belongs to its line end.
  if (last_was_carriage_return_) --length;
  return kept_.substr(0, std::min({length, max_length_, kept_.size()}));
}

}  // namespace kelvaro::platform
