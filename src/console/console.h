// The 80-column console: the program's own cursor state and the layout rules
// of every output operation (fit rule, wrap at column 81, move to a column,
// centring), over a terminal that only moves bytes.
//
// On a terminal a line end is "\r\n", lines 1 to 24 scroll inside a scroll
// region so that line 25 keeps what an outside program left there, and the
// screen is cleared line by line. When the output is no terminal it gets no
// control byte at all: each screen line becomes one line of text ending in
// "\n", and clearing the screen only ends a line that has text on it. A
// terminal window larger than 80x25 holds the console in its top left
// corner; clearing the screen blanks the rest of the window too.
#ifndef KELVARO_CONSOLE_CONSOLE_H_
#define KELVARO_CONSOLE_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/terminal.h"
#include "platform/terminal/text_log.h"

namespace kelvaro {

class Console {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kLastLine = 24;  // the program prints on lines 1-24

  // The cursor starts at column 1 of line 1; the program clears the screen
  // before it prints anything that depends on the line.
  explicit Console(platform::Terminal& terminal);

  void ClearScreen();
  void PrintLine(std::string_view text);
  void PrintItem(std::string_view text);
  void PrintBlankLine();
  void PrintNumber(std::int16_t number);
  void MoveToColumn(std::int16_t column);
  void Beep();
  void PrintCentered(std::string_view text);

  // Writes the prompt unchanged (no fit rule), reads the typed line after it
  // and, when Enter ended it, moves to column 1 of the next line. A line the
  // terminal did not show is written after the prompt.
  platform::LineInput Prompt(std::string_view prompt, std::size_t max_length);

  // Prints the text as lines of words: a word that does not fit on the
  // rest of the line starts the next one, which begins with
  // kParagraphIndent blanks; a word longer than a line is cut where each
  // line ends.
  // Ends the last line.
  void PrintParagraph(std::string_view text);
  static constexpr int kParagraphIndent = 2;

  // A line of the report after the last screen: on a terminal a paragraph
  // (above); in a text log the whole text on one line, however long, so
  // that a log can be searched line by line.
  void PrintReportLine(std::string_view text);
  // A line for the text log alone (the redirected output, the --log file);
  // a terminal does not show it.
  void PrintLogOnlyLine(std::string_view text);

  // A copy of everything printed, in the form a redirected run writes,
  // into `log` (nothing when null); the console's layout stays that of its
  // own output.
  void SetLogCopy(platform::TextLog* log) { log_ = log; }

  // The terminal's window title, used for progress; nothing of it reaches a
  // text log. PushTitle keeps the title the terminal had (on its title
  // stack, where it has one) and PopTitle puts it back.
  void PushTitle();
  void SetTitle(std::string_view text);
  void PopTitle();

  // Writes text at the cursor without the fit rule ("*Break*", reports).
  void WriteText(std::string_view text);
  // Ends the line: column 1 of the next line, scrolling on line 24.
  void EndLine();
  // Starts a new line unless the cursor already stands at column 1.
  void StartNewLine();

  // Takes the cursor position from the terminal after an outside program.
  // When the terminal cannot tell (no terminal, no answer), the outside
  // program is taken to have ended its last line: column 1, and the line
  // the console last knew.
  void ResyncAfterChild();

  int column() const { return column_; }
  int line() const { return line_; }

 private:
  bool OnTerminal() const { return terminal_.OutputIsTerminal(); }
  void ApplyFitRule(std::string_view text);

  // The plain form of the output: to the output when it is no terminal,
  // and to the log copy.
  void WritePlain(std::string_view bytes);
  // The bytes of the text as the console shows them.
  static std::string Shown(std::string_view text);

  platform::Terminal& terminal_;
  platform::TextLog* log_ = nullptr;
  // Whether the log copy takes what is printed now (not while a report
  // line is shown as a paragraph on the terminal).
  bool log_muted_ = false;
  bool log_at_line_start_ = true;
  bool title_pushed_ = false;
  int column_ = 1;  // 1..81
  int line_ = 1;    // 1..25
};

}  // namespace kelvaro

#endif  // KELVARO_CONSOLE_CONSOLE_H_
