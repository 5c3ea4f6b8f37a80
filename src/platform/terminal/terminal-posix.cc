#include "platform/terminal/terminal-posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/line_editor.h"

namespace kelvaro::platform {
namespace {

using std::chrono::milliseconds;

// How long the rest of an escape sequence may take to arrive before a lone
// Escape is taken as the key itself.
constexpr milliseconds kSequenceGap{50};
// How often a wait for the typed line looks at the break key.
constexpr milliseconds kBreakLook{100};
// How long the terminal may take to answer a cursor position request.
constexpr milliseconds kCursorReportWait{300};

volatile std::sig_atomic_t break_pressed = 0;
// SIGTERM or SIGHUP once one asked the run to end; 0 before.
volatile std::sig_atomic_t end_request = 0;

extern "C" void NoteBreak(int) { break_pressed = 1; }

extern "C" void NoteEndRequest(int signal_number) {
  end_request = signal_number;
  break_pressed = 1;
}

// The requests to end the run that are taken as a break.
constexpr std::array kEndRequestSignals = {SIGTERM, SIGHUP};

// The mode the terminal was found in, for the handlers of fatal signals and
// for the end of the program, which cannot reach the HostTerminal.
struct FoundModeForEmergencies {
  volatile std::sig_atomic_t saved = 0;
  int fd = -1;
  termios mode{};
};
FoundModeForEmergencies emergency;

void RestoreFoundMode() {
  if (emergency.saved) tcsetattr(emergency.fd, TCSANOW, &emergency.mode);
}

extern "C" void RestoreAtExit() { RestoreFoundMode(); }

// Puts the terminal back and ends the program by the same signal, with its
// default action (the handler was installed with SA_RESETHAND).
extern "C" void RestoreAndResignal(int signal_number) {
  const int saved_errno = errno;
  RestoreFoundMode();
  std::raise(signal_number);
  errno = saved_errno;
}

// SIGPIPE is none of them: the program ignores it (see
// KeepRunningWhenOutputCloses).
constexpr std::array kFatalSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                      SIGSEGV, SIGBUS, SIGFPE,  SIGILL};

// The program's own mode: keys not shown and taken one at a time, so that
// keys typed ahead do not appear in the middle of the screen; Ctrl+C still
// raises SIGINT (the break key). Ctrl+Z does not stop the program, which
// runs in the foreground from start to end.
termios OwnMode(const termios& found) {
  termios own = found;
  own.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  own.c_cc[VMIN] = 1;
  own.c_cc[VTIME] = 0;
  own.c_cc[VSUSP] = _POSIX_VDISABLE;
  return own;
}

// The mode of the prompt's line editor: as the own mode, and Ctrl+C and
// Enter reach it as the bytes 0x03 and CR.
termios LineEditMode(const termios& own) {
  termios edit = own;
  edit.c_lflag &= static_cast<tcflag_t>(~ISIG);
  edit.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  return edit;
}

void SetMode(int fd, const termios& mode) {
  while (tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

}  // namespace

// Owns the terminal's modes: the one it was found in and the program's own.
// Built, it applies the own mode and arranges for the found one to come back
// at exit and on fatal signals; destroyed, it puts the found one back.
class TerminalModes {
 public:
  TerminalModes(int fd, const termios& found)
      : fd_(fd), found_(found), own_(OwnMode(found)) {
    emergency.fd = fd;
    emergency.mode = found;
    emergency.saved = 1;
    static const bool registered = std::atexit(RestoreAtExit) == 0;
    static_cast<void>(registered);
    struct sigaction action {};
    action.sa_handler = RestoreAndResignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      sigaction(kFatalSignals[i], &action, &previous_[i]);
    }
    SetMode(fd_, own_);
  }

  ~TerminalModes() {
    SetMode(fd_, found_);
    emergency.saved = 0;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      sigaction(kFatalSignals[i], &previous_[i], nullptr);
    }
  }
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  const termios& found() const { return found_; }
  const termios& own() const { return own_; }
  void ApplyFound() const { SetMode(fd_, found_); }
  void ApplyOwn() const { SetMode(fd_, own_); }

 private:
  int fd_;
  termios found_;
  termios own_;
  std::array<struct sigaction, kFatalSignals.size()> previous_{};
};

namespace {

// Applies a mode for the length of one read and puts back the one before.
class ScopedMode {
 public:
  ScopedMode(int fd, const termios& mode) : fd_(fd) {
    tcgetattr(fd_, &before_);
    SetMode(fd_, mode);
  }
  ~ScopedMode() { SetMode(fd_, before_); }
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;

 private:
  int fd_;
  termios before_{};
};

}  // namespace

HostTerminal::HostTerminal(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      input_is_terminal_(isatty(input_fd) == 1),
      output_is_terminal_(isatty(output_fd) == 1) {
  termios found{};
  if (input_is_terminal_ && tcgetattr(input_fd_, &found) == 0) {
    modes_ = std::make_unique<TerminalModes>(input_fd_, found);
  }
}

HostTerminal::~HostTerminal() = default;

void HostTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(output_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd ready{output_fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    // A screen that takes no more text loses it, as a full disk does on
    // redirected output; the run itself goes on.
    return;
  }
}

std::optional<WindowSize> HostTerminal::VisibleSize() const {
  if (!output_is_terminal_) return std::nullopt;
  winsize size{};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    return std::nullopt;
  }
  return WindowSize{size.ws_row, size.ws_col};
}

HostTerminal::ReadOutcome HostTerminal::ReadByte(
    std::optional<milliseconds> timeout, unsigned char& byte,
    bool watch_break) {
  if (!pending_input_.empty()) {
    byte = static_cast<unsigned char>(pending_input_.front());
    pending_input_.erase(0, 1);
    return ReadOutcome::kByte;
  }
  if (watch_break && !timeout) {
    // The signal may come between a look at the flag and a blocking read,
    // so the wait looks again at short intervals.
    for (;;) {
      if (break_pressed) return ReadOutcome::kInterrupted;
      pollfd ready{input_fd_, POLLIN, 0};
      const int count = poll(&ready, 1, static_cast<int>(kBreakLook.count()));
      if (count > 0) break;
      if (count < 0 && errno != EINTR) break;
    }
  }
  if (timeout) {
    pollfd ready{input_fd_, POLLIN, 0};
    const int count = poll(&ready, 1, static_cast<int>(timeout->count()));
    if (count < 0 && errno == EINTR) return ReadOutcome::kInterrupted;
    if (count == 0) return ReadOutcome::kTimeout;
  }
  const ssize_t got = read(input_fd_, &byte, 1);
  if (got == 1) return ReadOutcome::kByte;
  if (got < 0 && errno == EINTR) return ReadOutcome::kInterrupted;
  return ReadOutcome::kEnd;
}

std::optional<CursorPosition> HostTerminal::ReadCursorPosition() {
  if (!input_is_terminal_ || !output_is_terminal_ || !modes_) {
    return std::nullopt;
  }
  ScopedMode quiet(input_fd_, modes_->own());
  Write("\x1b[6n");
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + kCursorReportWait;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{input_fd_, POLLIN, 0};
    const int count = poll(&ready, 1, static_cast<int>(left.count()));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    char buffer[64];
    const ssize_t got = read(input_fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
    if (std::optional<CursorReport> report = FindCursorReport(received)) {
      pending_input_ += report->other_bytes;
      CursorPosition position = report->position;
      // A taller or wider window still holds an 80x25 console.
      position.line = std::clamp(position.line, 1, 25);
      position.column = std::clamp(position.column, 1, 80);
      return position;
    }
  }
  pending_input_ += received;
  return std::nullopt;
}

LineInput HostTerminal::ReadLine(std::size_t max_length) {
  cursor_after_line_.reset();
  LineInput input;
  if (input_is_terminal_ && output_is_terminal_ && modes_) {
    input = EditLineOnScreen(max_length);
  } else if (modes_) {
    // The screen output goes elsewhere: the terminal's own line editing
    // and echo serve the typist.
    ScopedMode found(input_fd_, modes_->found());
    input = ReadPlainLine(max_length);
  } else {
    input = ReadPlainLine(max_length);
  }
  line_origin_.reset();
  return input;
}

LineInput HostTerminal::EditLineOnScreen(std::size_t max_length) {
  ScopedMode editing(input_fd_, LineEditMode(modes_->own()));
  if (!line_origin_) line_origin_ = ReadCursorPosition();
  LineEcho echo(line_origin_.value_or(CursorPosition{}));
  LineEditor editor(max_length);
  KeyDecoder decoder;
  std::optional<LineStatus> ended;
  while (!ended) {
    std::vector<Key> keys;
    ended = ReadKeys(decoder, editor.text().empty(), &keys);
    for (const Key& key : keys) {
      if (ended) break;
      ended = ApplyKey(key, editor, echo);
    }
  }
  // The console goes on after the whole line, wherever its cursor was.
  Write(echo.Update(editor.text(), editor.text().size()));
  cursor_after_line_ = echo.CursorAfter();
  return LineInput{*ended, editor.text()};
}

// Reads one byte of the typed line: the keys it completes, or how the line
// ended when the break key or the end of the input came instead.
std::optional<LineStatus> HostTerminal::ReadKeys(KeyDecoder& decoder,
                                                 bool line_empty,
                                                 std::vector<Key>* keys) {
  unsigned char byte = 0;
  switch (ReadByte(
      decoder.InSequence() ? std::optional(kSequenceGap) : std::nullopt, byte,
      true)) {
    case ReadOutcome::kByte:
      *keys = decoder.Feed(byte);
      return std::nullopt;
    case ReadOutcome::kTimeout:
      // Nothing came after an Escape: it was the key itself.
      if (std::optional<Key> key = decoder.Flush()) keys->push_back(*key);
      return std::nullopt;
    case ReadOutcome::kInterrupted:
      if (!break_pressed) return std::nullopt;
      return LineStatus::kBreak;
    case ReadOutcome::kEnd:
      return line_empty ? LineStatus::kEndOfInput : LineStatus::kEntered;
  }
  return std::nullopt;
}

// Applies one key to the typed line and shows what changed; how the line
// ended when the key ended it.
std::optional<LineStatus> HostTerminal::ApplyKey(const Key& key,
                                                 LineEditor& editor,
                                                 LineEcho& echo) {
  switch (editor.Apply(key)) {
    case EditResult::kChanged:
      Write(echo.Update(editor.text(), editor.cursor()));
      return std::nullopt;
    case EditResult::kRefused:
      Write("\a");
      return std::nullopt;
    case EditResult::kEntered:
      return LineStatus::kEntered;
    case EditResult::kBreak:
      return LineStatus::kBreak;
    case EditResult::kNoEffect:
      return std::nullopt;
  }
  return std::nullopt;
}

LineInput HostTerminal::ReadPlainLine(std::size_t max_length) {
  LineAssembler line(max_length);
  LineInput input;
  for (;;) {
    unsigned char byte = 0;
    const ReadOutcome outcome = ReadByte(std::nullopt, byte, true);
    if (outcome == ReadOutcome::kByte) {
      if (line.Feed(static_cast<char>(byte))) break;
      continue;
    }
    if (outcome == ReadOutcome::kInterrupted) {
      if (!break_pressed) continue;
      input.status = LineStatus::kBreak;
      break;
    }
    if (line.empty()) input.status = LineStatus::kEndOfInput;
    break;
  }
  input.text = line.Take();
  return input;
}

// A key that sends a sequence (a cursor key, say) is one key: its other
// bytes are taken too, so that none is left for the next read or the shell.
void HostTerminal::DrainRestOfKey(unsigned char first) {
  KeyDecoder decoder;
  decoder.Feed(first);
  while (decoder.InSequence()) {
    unsigned char byte = 0;
    if (ReadByte(kSequenceGap, byte) != ReadOutcome::kByte) break;
    decoder.Feed(byte);
  }
}

bool HostTerminal::WaitForKey() {
  for (;;) {
    // Nobody is there to press a key for a run asked to end.
    if (end_request != 0) return false;
    unsigned char byte = 0;
    const ReadOutcome outcome = ReadByte(std::nullopt, byte);
    // The wait does not look at the break key: a break pressed meanwhile
    // stays noted for the program to act on after the key.
    if (outcome == ReadOutcome::kInterrupted) continue;
    if (outcome != ReadOutcome::kByte) return false;
    if (input_is_terminal_) DrainRestOfKey(byte);
    return true;
  }
}

void HostTerminal::DiscardTypeAhead() {
  pending_input_.clear();
  if (input_is_terminal_) tcflush(input_fd_, TCIFLUSH);
}

void HostTerminal::ReleaseForChild() {
  if (modes_) modes_->ApplyFound();
}

void HostTerminal::TakeBackAfterChild() {
  if (modes_) modes_->ApplyOwn();
}

void KeepRunningWhenOutputCloses() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

namespace {

struct sigaction previous_break_action {};
std::array<struct sigaction, kEndRequestSignals.size()> previous_end_actions{};

// No SA_RESTART: a waiting read returns.
void Handle(int signal_number, void (*handler)(int),
            struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal_number, &action, previous);
}

void WatchBreak() { Handle(SIGINT, NoteBreak, nullptr); }

}  // namespace

HostBreakKey::HostBreakKey() {
  sigaction(SIGINT, nullptr, &previous_break_action);
  break_pressed = 0;
  end_request = 0;
  WatchBreak();
  for (std::size_t i = 0; i < kEndRequestSignals.size(); ++i) {
    Handle(kEndRequestSignals[i], NoteEndRequest, &previous_end_actions[i]);
  }
}

HostBreakKey::~HostBreakKey() {
  for (std::size_t i = 0; i < kEndRequestSignals.size(); ++i) {
    sigaction(kEndRequestSignals[i], &previous_end_actions[i], nullptr);
  }
  sigaction(SIGINT, &previous_break_action, nullptr);
}

bool HostBreakKey::Pressed() const { return break_pressed != 0; }
void HostBreakKey::Press() { break_pressed = 1; }
// A request to end the run stays: it is not the user's to take back.
void HostBreakKey::Clear() { break_pressed = 0; }

BreakCause HostBreakKey::Cause() const {
  switch (end_request) {
    case SIGTERM:
      return BreakCause::kTerminate;
    case SIGHUP:
      return BreakCause::kHangUp;
    default:
      return BreakCause::kBreakKey;
  }
}

void HostBreakKey::IgnoreWhileChildRuns() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
}

void HostBreakKey::WatchAgain() { WatchBreak(); }

}  // namespace kelvaro::platform
