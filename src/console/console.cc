#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/screen_glyphs.h"

namespace kelvaro {
namespace {

constexpr std::string_view kTerminalLineEnd = "\r\n";
constexpr std::string_view kLogLineEnd = "\n";
// Scrolls lines 1 to 24 up by one and leaves the cursor at column 1 of line
// 24; the scroll region is set only for the scroll itself, so an outside
// program never meets it.
constexpr std::string_view kScrollLinesOneTo24 =
    "\x1b[1;24r\x1b[24;1H\n\x1b[r\x1b[24;1H";
constexpr std::string_view kBell = "\a";
// The window title: kept on the terminal's title stack, set, put back.
constexpr std::string_view kPushTitle = "\x1b[22;0t";
constexpr std::string_view kSetTitle = "\x1b]2;";
// Ended by the string terminator, not by the bell, which a screen would
// count as a beep.
constexpr std::string_view kEndTitle = "\x1b\\";
constexpr std::string_view kPopTitle = "\x1b[23;0t";
// Erases the whole line the cursor is on, however wide the window.
constexpr std::string_view kEraseWholeLine = "\x1b[2K";

std::string MoveCursorTo(int line, int column) {
  return "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
}

// floor((80 - L) / 2) as a real number, kept within the range of a column
// argument.
std::int16_t CenteringColumn(std::size_t length) {
  const double free_width =
      static_cast<double>(Console::kWidth) - static_cast<double>(length);
  const double column = std::floor(free_width / 2.0);
  return static_cast<std::int16_t>(std::clamp(column, -32768.0, 32767.0));
}

void AppendShown(std::string& bytes, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (IsShownAsItself(byte)) {
    bytes += c;
  } else {
    bytes += GlyphOf(byte);
  }
}

}  // namespace

Console::Console(platform::Terminal& terminal) : terminal_(terminal) {}

void Console::ClearScreen() {
  if (!OnTerminal()) {
    // A text log has no screen to clear; it only keeps lines apart.
    StartNewLine();
  } else {
    if (log_ != nullptr && !log_at_line_start_) WritePlain(kLogLineEnd);
    // Line 25 keeps what stands on it on a console of 80x25. A larger
    // window holds the console in its top left corner and is blanked
    // whole, so that nothing shown before the run stands beside it.
    const platform::WindowSize window =
        terminal_.VisibleSize().value_or(platform::WindowSize{});
    const bool larger = window.lines > kLastLine + 1 || window.columns > kWidth;
    const int last_line = larger ? window.lines : kLastLine;
    std::string bytes;
    for (int line = 1; line <= last_line; ++line) {
      bytes += MoveCursorTo(line, 1);
      bytes += kEraseWholeLine;
    }
    bytes += "\x1b[H";
    terminal_.Write(bytes);
  }
  line_ = 1;
  column_ = 1;
}

void Console::ApplyFitRule(std::string_view text) {
  const auto columns_left = static_cast<std::size_t>(kWidth + 1 - column_);
  if (text.size() > columns_left && column_ != 1) EndLine();
}

void Console::PrintLine(std::string_view text) {
  PrintItem(text);
  EndLine();
}

void Console::PrintItem(std::string_view text) {
  ApplyFitRule(text);
  WriteText(text);
}

void Console::PrintBlankLine() { PrintLine(""); }

void Console::PrintNumber(std::int16_t number) {
  const int value = number;
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  PrintLine(text);
}

void Console::MoveToColumn(std::int16_t column) {
  const int target = (std::max(column - 1, 0) % kWidth) + 1;
  if (column_ > target) EndLine();
  std::string blanks(static_cast<std::size_t>(target - column_), ' ');
  WriteText(blanks);
}

void Console::PrintReportLine(std::string_view text) {
  if (!OnTerminal()) {
    StartNewLine();
    WritePlain(Shown(text));
    WritePlain(kLogLineEnd);
    column_ = 1;
    line_ = std::min(line_ + 1, kLastLine);
    return;
  }
  log_muted_ = true;
  PrintParagraph(text);
  log_muted_ = false;
  if (log_ != nullptr) {
    if (!log_at_line_start_) WritePlain(kLogLineEnd);
    WritePlain(Shown(text));
    WritePlain(kLogLineEnd);
  }
}

void Console::PrintLogOnlyLine(std::string_view text) {
  if (!OnTerminal()) {
    PrintReportLine(text);
    return;
  }
  if (log_ == nullptr) return;
  if (!log_at_line_start_) WritePlain(kLogLineEnd);
  WritePlain(Shown(text));
  WritePlain(kLogLineEnd);
}

void Console::PushTitle() {
  if (!OnTerminal() || title_pushed_) return;
  terminal_.Write(kPushTitle);
  title_pushed_ = true;
}

void Console::SetTitle(std::string_view text) {
  if (!OnTerminal()) return;
  std::string bytes(kSetTitle);
  // A control byte would end the sequence early or start another.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    bytes += (byte < 0x20 || byte >= 0x7F) ? '?' : c;
  }
  bytes += kEndTitle;
  terminal_.Write(bytes);
}

void Console::PopTitle() {
  if (!title_pushed_) return;
  terminal_.Write(kPopTitle);
  title_pushed_ = false;
}

void Console::Beep() {
  if (OnTerminal()) terminal_.Write(kBell);
}

void Console::PrintCentered(std::string_view text) {
  MoveToColumn(CenteringColumn(text.size()));
  PrintLine(text);
}

platform::LineInput Console::Prompt(std::string_view prompt,
                                    std::size_t max_length) {
  WriteText(prompt);
  terminal_.SetLineOrigin(platform::CursorPosition{line_, column_});
  platform::LineInput input = terminal_.ReadLine(max_length);
  if (const std::optional<platform::CursorPosition> shown_end =
          terminal_.CursorAfterLine()) {
    line_ = std::clamp(shown_end->line, 1, kLastLine + 1);
    column_ = std::clamp(shown_end->column, 1, kWidth + 1);
    // The log copy did not see the typed line.
    if (input.status == platform::LineStatus::kEntered && OnTerminal()) {
      WritePlain(Shown(input.text));
    }
  } else if (input.status == platform::LineStatus::kEntered) {
    // The line was not shown on this output (read from a file, or typed on
    // a terminal while the output goes to a log): it is written after the
    // prompt, so that the output tells which archiver was given.
    WriteText(input.text);
  }
  if (input.status == platform::LineStatus::kEntered) EndLine();
  return input;
}

void Console::PrintParagraph(std::string_view text) {
  const std::string indent(kParagraphIndent, ' ');
  bool first_word = true;
  for (std::string_view rest = text; !rest.empty() || first_word;) {
    const std::size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{}
                                           : rest.substr(blank + 1);
    const auto columns_left = static_cast<std::size_t>(kWidth + 1 - column_);
    if (!first_word) {
      if (word.size() + 1 <= columns_left) {
        WriteText(" ");
      } else {
        EndLine();
        WriteText(indent);
      }
    }
    first_word = false;
    // A word longer than the line is cut where the line ends, and the next
    // line goes on with the indent.
    while (word.size() > static_cast<std::size_t>(kWidth + 1 - column_)) {
      const auto fits = static_cast<std::size_t>(kWidth + 1 - column_);
      WriteText(word.substr(0, fits));
      word.remove_prefix(fits);
      EndLine();
      WriteText(indent);
    }
    WriteText(word);
  }
  EndLine();
}

std::string Console::Shown(std::string_view text) {
  std::string bytes;
  for (const char c : text) AppendShown(bytes, c);
  return bytes;
}

void Console::WritePlain(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!OnTerminal()) terminal_.Write(bytes);
  if (log_ != nullptr && !log_muted_) {
    log_->Write(bytes);
    log_at_line_start_ = bytes.back() == '\n';
  }
}

void Console::WriteText(std::string_view text) {
  const auto write = [this](const std::string& bytes) {
    if (bytes.empty()) return;
    if (OnTerminal()) terminal_.Write(bytes);
    WritePlain(bytes);
  };
  std::string bytes;
  for (const char c : text) {
    if (column_ == kWidth + 1) {
      write(bytes);
      bytes.clear();
      EndLine();
    }
    AppendShown(bytes, c);
    ++column_;
  }
  write(bytes);
}

void Console::EndLine() {
  if (OnTerminal()) WritePlain(kLogLineEnd);
  if (!OnTerminal()) {
    WritePlain(kLogLineEnd);
    line_ = std::min(line_ + 1, kLastLine);
  } else if (line_ < kLastLine) {
    terminal_.Write(kTerminalLineEnd);
    ++line_;
  } else {
    // On line 24 the lines above scroll; on line 25, where only an outside
    // program leaves the cursor, line 25 keeps its text and printing goes
    // on at line 24.
    terminal_.Write(kScrollLinesOneTo24);
    line_ = kLastLine;
  }
  column_ = 1;
}

void Console::StartNewLine() {
  if (column_ != 1) EndLine();
}

void Console::ResyncAfterChild() {
  const std::optional<platform::CursorPosition> position =
      terminal_.ReadCursorPosition();
  if (!position) {
    column_ = 1;
    return;
  }
  line_ = std::clamp(position->line, 1, kLastLine + 1);
  column_ = std::clamp(position->column, 1, kWidth);
}

}  // namespace kelvaro
