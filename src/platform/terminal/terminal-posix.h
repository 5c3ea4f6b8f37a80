// The console of the host: standard output as the screen (plain VT100/ANSI
// sequences), standard input as the keyboard, and Ctrl+C as the break key.
//
// Only one HostTerminal and one HostBreakKey should live at a time: the
// terminal modes and the break flag are the process's own.
#ifndef KELVARO_PLATFORM_TERMINAL_TERMINAL_POSIX_H_
#define KELVARO_PLATFORM_TERMINAL_TERMINAL_POSIX_H_

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace kelvaro::platform {

class KeyDecoder;
class LineEcho;
class LineEditor;
struct Key;
class TerminalModes;

class HostTerminal : public Terminal {
 public:
  // When the input is a terminal, its mode is changed for the program's own
  // use (keys not shown, read one at a time, Ctrl+C still a signal) and put
  // back as it was found when this object ends, at exit, and on a signal
  // that ends the program.
  explicit HostTerminal(int input_fd = STDIN_FILENO,
                        int output_fd = STDOUT_FILENO);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  bool OutputIsTerminal() const override { return output_is_terminal_; }
  bool InputIsTerminal() const override { return input_is_terminal_; }
  void Write(std::string_view bytes) override;
  std::optional<WindowSize> VisibleSize() const override;
  std::optional<CursorPosition> ReadCursorPosition() override;
  LineInput ReadLine(std::size_t max_length) override;
  void SetLineOrigin(CursorPosition origin) override { line_origin_ = origin; }
  std::optional<CursorPosition> CursorAfterLine() const override {
    return cursor_after_line_;
  }
  bool WaitForKey() override;
  void DiscardTypeAhead() override;
  void ReleaseForChild() override;
  void TakeBackAfterChild() override;

 private:
  enum class ReadOutcome { kByte, kTimeout, kEnd, kInterrupted };
  // Without a timeout it waits for as long as it takes; when watch_break is
  // set a press of the break key ends the wait (kInterrupted), even one that
  // came before the wait began.
  ReadOutcome ReadByte(std::optional<std::chrono::milliseconds> timeout,
                       unsigned char& byte, bool watch_break = false);
  LineInput EditLineOnScreen(std::size_t max_length);
  std::optional<LineStatus> ReadKeys(KeyDecoder& decoder, bool line_empty,
                                     std::vector<Key>* keys);
  std::optional<LineStatus> ApplyKey(const Key& key, LineEditor& editor,
                                     LineEcho& echo);
  LineInput ReadPlainLine(std::size_t max_length);
  void DrainRestOfKey(unsigned char first);

  int input_fd_;
  int output_fd_;
  bool input_is_terminal_;
  bool output_is_terminal_;
  std::unique_ptr<TerminalModes> modes_;
  std::optional<CursorPosition> line_origin_;
  std::optional<CursorPosition> cursor_after_line_;
  // Keys that came in while the terminal's cursor report was awaited.
  std::string pending_input_;
};

// A closed standard output (the reader of a pipe gone) must not end the
// program in the middle of its work: from here on a write to it fails with
// EPIPE, which HostTerminal::Write drops. Programs started later get the
// default action back.
void KeepRunningWhenOutputCloses();

// Ctrl+C (SIGINT) only sets a flag, and so do SIGTERM and SIGHUP, which
// ask the run to end as a break does: the run acts on them at its next step
// boundary, with the child it waits for stopped first. The handlers are
// installed without SA_RESTART, so a read that waits for a key returns and
// the typed line can see the break.
class HostBreakKey : public BreakKey {
 public:
  HostBreakKey();
  ~HostBreakKey() override;
  HostBreakKey(const HostBreakKey&) = delete;
  HostBreakKey& operator=(const HostBreakKey&) = delete;

  bool Pressed() const override;
  void Press() override;
  void Clear() override;
  BreakCause Cause() const override;
  void IgnoreWhileChildRuns() override;
  void WatchAgain() override;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_TERMINAL_TERMINAL_POSIX_H_
