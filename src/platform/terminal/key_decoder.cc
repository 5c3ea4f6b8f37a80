/*
 * Decodes keyboard bytes with a small state machine and, apart from it, picks a cursor report out
 * of a byte string. Feed moves between ground, escape, control sequence and single shift, and
 * hands a finished sequence to the tables that map its parameters or final letter to a key. The
 * state and the collected parameters last from one call to the next, so a sequence may arrive in
 * pieces; Flush ends one that stays unfinished.
 */
#include "platform/terminal/key_decoder.h"

#include <charconv>

namespace kelvaro::platform {
namespace {

constexpr unsigned char kEscapeByte = 0x1B;

Key Plain(KeyKind kind) { return Key{kind, 0}; }

std::vector<Key> Keys(std::optional<Key> key) {
  if (!key) return {};
  return {*key};
}

bool IsParameterByte(unsigned char byte) { return byte >= 0x20 && byte < 0x40; }
bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The keys of "ESC [ n ~" sequences.
Key TildeKey(std::string_view parameters) {
  // Terminals differ in the number they send for Home and End, so both are taken.
  if (parameters == "1" || parameters == "7") return Plain(KeyKind::kHome);
  if (parameters == "4" || parameters == "8") return Plain(KeyKind::kEnd);
  if (parameters == "3") return Plain(KeyKind::kDelete);
  return Plain(KeyKind::kOther);
}

// The cursor and Home/End keys that share their final letter between the
// "ESC [" and "ESC O" forms.
Key LetterKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'C':
      return Plain(KeyKind::kRight);
    case 'D':
      return Plain(KeyKind::kLeft);
    case 'H':
      return Plain(KeyKind::kHome);
    case 'F':
      return Plain(KeyKind::kEnd);
    default:
      return Plain(KeyKind::kOther);
  }
}

}  // namespace

std::vector<Key> KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      return Keys(FeedGround(byte));
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kControlSequence;
        parameters_.clear();
        return {};
      }
      if (byte == 'O') {
        state_ = State::kSingleShift;
        return {};
      }
      // Escape followed by anything else was Escape alone, and the byte is
      // a key of its own (another escape starts a new sequence).
      state_ = State::kGround;
      {
        std::vector<Key> keys = {Plain(KeyKind::kEscape)};
        // The state is back at ground before this call because FeedGround may set it again: after
        // ESC ESC the first gives an Escape key and the second stays pending.
        if (std::optional<Key> next = FeedGround(byte)) keys.push_back(*next);
        return keys;
      }
    case State::kControlSequence:
      if (IsParameterByte(byte)) {
        parameters_.push_back(static_cast<char>(byte));
        return {};
      }
      state_ = State::kGround;
      if (IsFinalByte(byte)) return Keys(FinishControlSequence(byte));
      // A byte that is neither parameter nor final breaks the sequence off; it is used up here and
      // not decoded as a key of its own.
      return {Plain(KeyKind::kOther)};
    case State::kSingleShift:
      state_ = State::kGround;
      return {LetterKey(byte)};
  }
  return {};
}

// Leaves parameters_ as it is, since Feed clears it when the next control sequence opens. A
// sequence cut off after its "[" or "O" gives kOther, not Escape.
std::optional<Key> KeyDecoder::Flush() {
  const State was = state_;
  state_ = State::kGround;
  if (was == State::kEscape) return Plain(KeyKind::kEscape);
  if (was == State::kGround) return std::nullopt;
  return Plain(KeyKind::kOther);
}

std::optional<Key> KeyDecoder::FeedGround(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) {
    return Key{KeyKind::kCharacter, static_cast<char>(byte)};
  }
  switch (byte) {
    case kEscapeByte:
      state_ = State::kEscape;
      return std::nullopt;
    case 0x7F:
    case 0x08:
      return Plain(KeyKind::kBackspace);
    case '\r':
    case '\n':
      return Plain(KeyKind::kEnter);
    case 0x03:
      return Plain(KeyKind::kBreak);
    case 0x15:
      return Plain(KeyKind::kEraseLine);
    default:
      return Plain(KeyKind::kUnusableCharacter);
  }
}

std::optional<Key> KeyDecoder::FinishControlSequence(unsigned char final_byte) {
  // "ESC [ 3 ~" arrives here with parameters "3" and becomes Delete.
  if (final_byte == '~') return TildeKey(parameters_);
  // Modified cursor keys ("ESC [ 1 ; 5 D") move the cursor as the plain ones.
  if (parameters_.empty() || parameters_.starts_with("1;")) {
    return LetterKey(final_byte);
  }
  return Plain(KeyKind::kOther);
}

namespace {

// Reads a decimal number at `pos`, advancing it; nothing when no digit.
std::optional<int> ReadNumber(std::string_view bytes, std::size_t& pos) {
  int value = 0;
  const char* begin = bytes.data() + pos;
  const char* end = bytes.data() + bytes.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  // A number too large for int is an error as well, and pos then stays where it was.
  if (error != std::errc{} || stop == begin) return std::nullopt;
  pos += static_cast<std::size_t>(stop - begin);
  return value;
}

}  // namespace

std::optional<CursorReport> FindCursorReport(std::string_view bytes) {
  // A candidate that fails is left at its escape and the search goes on from the next byte, so an
  // arrow key typed before the report does not hide it.
  for (std::size_t start = bytes.find('\x1b'); start != std::string_view::npos;
       start = bytes.find('\x1b', start + 1)) {
    std::size_t pos = start + 1;
    if (pos >= bytes.size() || bytes[pos] != '[') continue;
    ++pos;
    const std::optional<int> line = ReadNumber(bytes, pos);
    if (!line || pos >= bytes.size() || bytes[pos] != ';') continue;
    ++pos;
    const std::optional<int> column = ReadNumber(bytes, pos);
    if (!column || pos >= bytes.size() || bytes[pos] != 'R') continue;
    CursorReport report;
    report.position = CursorPosition{*line, *column};
    // At this point pos is on the "R". For "a", ESC, "[12;40R", "b" the position is 12 and 40, and
    // the other bytes are "ab".
    report.other_bytes = std::string(bytes.substr(0, start));
    report.other_bytes += bytes.substr(pos + 1);
    return report;
  }
  return std::nullopt;
}

}  // namespace kelvaro::platform
