// A small model of a VT100-style screen for tests: it applies the bytes the
// console and the line editor write (characters with the terminal's wrap at
// the last column, CR, LF, cursor moves, scroll regions, line erase, bell)
// to a grid, so that a test can check what the screen shows instead of the
// exact bytes. Header only; UTF-8 sequences take one cell.
#ifndef KELVARO_TESTS_SUPPORT_SCREEN_MODEL_H_
#define KELVARO_TESTS_SUPPORT_SCREEN_MODEL_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::testing {

class ScreenModel {
 public:
  explicit ScreenModel(int lines = 25, int columns = 80)
      : lines_(lines),
        columns_(columns),
        cells_(static_cast<std::size_t>(lines * columns), " "),
        bottom_(lines) {}

  int line = 1;
  int column = 1;
  int bells = 0;

  // The text of a screen line (1 at the top) without its trailing blanks.
  std::string Line(int n) const {
    std::string text;
    for (int c = 1; c <= columns_; ++c) text += Cell(n, c);
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }

  // Puts text on a line without moving the cursor (what another program
  // left on the screen).
  void Put(int n, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      Cell(n, static_cast<int>(i) + 1) = std::string(1, text[i]);
    }
  }

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = Escape(bytes, i);
      } else if (byte == '\r') {
        column = 1;
        pending_wrap_ = false;
      } else if (byte == '\n') {
        LineFeed();
      } else if (byte == '\a') {
        ++bells;
      } else if (byte >= 0x20) {
        std::size_t length = 1;
        if (byte >= 0xC0) {
          while (i + length < bytes.size() &&
                 (static_cast<unsigned char>(bytes[i + length]) & 0xC0) ==
                     0x80) {
            ++length;
          }
        }
        Print(std::string(bytes.substr(i, length)));
        i += length - 1;
      }
    }
  }

 private:
  std::string& Cell(int l, int c) {
    return cells_[static_cast<std::size_t>((l - 1) * columns_ + (c - 1))];
  }
  const std::string& Cell(int l, int c) const {
    return cells_[static_cast<std::size_t>((l - 1) * columns_ + (c - 1))];
  }

  void ScrollUp() {
    for (int l = top_; l < bottom_; ++l) {
      for (int c = 1; c <= columns_; ++c) Cell(l, c) = Cell(l + 1, c);
    }
    for (int c = 1; c <= columns_; ++c) Cell(bottom_, c) = " ";
  }

  void LineFeed() {
    pending_wrap_ = false;
    if (line == bottom_) {
      ScrollUp();
    } else if (line < lines_) {
      ++line;
    }
  }

  void Print(const std::string& glyph) {
    if (pending_wrap_) {
      column = 1;
      LineFeed();
    }
    Cell(line, column) = glyph;
    if (column == columns_) {
      pending_wrap_ = true;
    } else {
      ++column;
    }
  }

  // Handles the sequence starting at bytes[start]; returns its last index.
  std::size_t Escape(std::string_view bytes, std::size_t start) {
    std::size_t i = start + 1;
    if (i >= bytes.size() || bytes[i] != '[') return i;
    std::vector<int> numbers(1, 0);
    for (++i; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
      } else if (c == ';') {
        numbers.push_back(0);
      } else {
        break;
      }
    }
    if (i >= bytes.size()) return i;
    const auto number = [&](std::size_t k, int fallback) {
      return k < numbers.size() && numbers[k] != 0 ? numbers[k] : fallback;
    };
    pending_wrap_ = false;
    switch (bytes[i]) {
      case 'H':
        line = std::min(number(0, 1), lines_);
        column = std::min(number(1, 1), columns_);
        break;
      case 'r':
        top_ = numbers.size() >= 2 ? number(0, 1) : 1;
        bottom_ = numbers.size() >= 2 ? number(1, lines_) : lines_;
        line = 1;
        column = 1;
        break;
      case 'K':
        if (numbers[0] == 2) {
          for (int c = 1; c <= columns_; ++c) Cell(line, c) = " ";
        }
        break;
      default:
        break;
    }
    return i;
  }

  int lines_;
  int columns_;
  std::vector<std::string> cells_;
  int top_ = 1;
  int bottom_;
  bool pending_wrap_ = false;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_SCREEN_MODEL_H_
