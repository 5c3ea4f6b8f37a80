// Turns the bytes a terminal sends for the keyboard into keys, and finds the
// terminal's answer to a cursor position request among them. Pure logic: no
// terminal is needed to use it.
#ifndef KELVARO_PLATFORM_TERMINAL_KEY_DECODER_H_
#define KELVARO_PLATFORM_TERMINAL_KEY_DECODER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal.h"

namespace kelvaro::platform {

enum class KeyKind {
  kCharacter,  // a printable character, in Key::character
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kEraseLine,  // Ctrl+U
  kEscape,     // Escape pressed alone
  kEnter,
  kBreak,  // Ctrl+C
  // A byte that the typed line does not take: a control character (Tab
  // among them) or a byte above 0x7E, which the screen could not show as one
  // character of its own. It is refused with the bell, never dropped
  // silently.
  kUnusableCharacter,
  kOther,  // any other key (F1, the up arrow): it does nothing in the line
};

struct Key {
  KeyKind kind = KeyKind::kOther;
  char character = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

// Fed one byte at a time; gives the keys that byte completes (none while a
// sequence is under way, two when an Escape alone is followed by a key). An
// escape byte starts a sequence (ESC [ ... final, or ESC O x); when no
// further byte follows within a short time the caller calls Flush, which
// gives the Escape key alone.
class KeyDecoder {
 public:
  std::vector<Key> Feed(unsigned char byte);
  std::optional<Key> Flush();
  // True while the bytes fed so far may still be the start of a sequence.
  bool InSequence() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kControlSequence, kSingleShift };

  std::optional<Key> FeedGround(unsigned char byte);
  std::optional<Key> FinishControlSequence(unsigned char final_byte);

  State state_ = State::kGround;
  std::string parameters_;
};

// The terminal's cursor position report "ESC [ line ; column R" found in
// `bytes`, and the bytes around it (keys typed ahead) with it taken out.
struct CursorReport {
  CursorPosition position;
  std::string other_bytes;
};
std::optional<CursorReport> FindCursorReport(std::string_view bytes);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_TERMINAL_KEY_DECODER_H_
