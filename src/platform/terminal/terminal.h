// The console device: standard output for the screen, standard input for the
// keyboard. The program keeps its own layout state (see console/); this
// interface only moves bytes and keys.
#ifndef KELVARO_PLATFORM_TERMINAL_TERMINAL_H_
#define KELVARO_PLATFORM_TERMINAL_TERMINAL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::platform {

struct CursorPosition {
  int line = 1;    // 1 at the top
  int column = 1;  // 1 at the left

  friend bool operator==(const CursorPosition&,
                         const CursorPosition&) = default;
};

struct WindowSize {
  int lines = 25;
  int columns = 80;
};

enum class LineStatus {
  kEntered,     // Enter ended the line
  kEndOfInput,  // the input ended before any character of the line
  kBreak,       // the break key was pressed while the line was typed
};

struct LineInput {
  LineStatus status = LineStatus::kEntered;
  std::string text;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual bool OutputIsTerminal() const = 0;
  virtual bool InputIsTerminal() const = 0;

  // Writes bytes to the screen as they are. A screen that takes no more
  // (a closed pipe, a full disk) loses them; the program goes on.
  virtual void Write(std::string_view bytes) = 0;

  // The size of the terminal window; nothing when the output is no
  // terminal or the terminal does not say.
  virtual std::optional<WindowSize> VisibleSize() const { return std::nullopt; }

  // Where the cursor stands, read back from the terminal; nothing when the
  // output is no terminal or the terminal does not answer.
  virtual std::optional<CursorPosition> ReadCursorPosition() = 0;

  // Reads the prompt's line: at most max_length characters, shown as typed
  // on a terminal; a key that would make it longer sounds the bell and is
  // refused. Enter is not echoed: the caller ends the screen line.
  virtual LineInput ReadLine(std::size_t max_length) = 0;

  // Where the console's cursor stands when the next ReadLine begins, so that
  // the shown line wraps and scrolls as the console's own output does.
  virtual void SetLineOrigin(CursorPosition origin) {
    static_cast<void>(origin);
  }
  // Where showing the line of the last ReadLine left the cursor (column 81
  // when it filled its last row); nothing when the line was not shown.
  virtual std::optional<CursorPosition> CursorAfterLine() const {
    return std::nullopt;
  }

  // Waits for one key, not shown. False when the input has ended.
  virtual bool WaitForKey() = 0;

  // Drops keys typed ahead.
  virtual void DiscardTypeAhead() = 0;

  // Puts the terminal back in the mode the program found it, for a child
  // program; TakeBackAfterChild re-applies the program's own mode.
  virtual void ReleaseForChild() = 0;
  virtual void TakeBackAfterChild() = 0;
};

// What pressed the break key: the key itself, or a request from outside to
// end the run (the host's SIGTERM and SIGHUP), which ends it the same way.
enum class BreakCause { kBreakKey, kTerminate, kHangUp };

// The break key (Ctrl+C). Pressing it only sets a flag; the program looks at
// it at its step boundaries.
class BreakKey {
 public:
  virtual ~BreakKey() = default;
  virtual bool Pressed() const = 0;
  virtual void Press() = 0;
  virtual void Clear() = 0;
  // Why it was pressed last; the key itself unless a request to end the
  // run came.
  virtual BreakCause Cause() const { return BreakCause::kBreakKey; }
  // While a child program runs the key belongs to the child: the program
  // neither watches it nor is ended by it.
  virtual void IgnoreWhileChildRuns() = 0;
  virtual void WatchAgain() = 0;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_TERMINAL_TERMINAL_H_
