#include "dos/terminal_text.h"

namespace kelvaro::platform {
namespace {

bool IsControl(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// How many bytes the UTF-8 sequence starting at `at` has when it is a
// valid one (the shortest form of a code point that is no surrogate); 0
// when it is none.
std::size_t Utf8Length(std::span<const std::uint8_t> text, std::size_t at) {
  const std::uint8_t lead = text[at];
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t next = 1; next < length; ++next) {
    if (!IsContinuation(text[at + next])) return 0;
    code = (code << 6) | (text[at + next] & 0x3Fu);
  }
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

void AppendEscaped(std::uint8_t byte, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string EscapedForTerminal(std::span<const std::uint8_t> text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::uint8_t byte = text[at];
    const std::size_t length = byte >= 0x80 ? Utf8Length(text, at) : 0;
    if (length == 2 && byte == 0xC2 && text[at + 1] <= 0x9F) {
      // U+0080 to U+009F: a C1 control as a UTF-8 terminal reads it.
      AppendEscaped(text[at], out);
      AppendEscaped(text[at + 1], out);
    } else if (length > 0) {
      out.append(reinterpret_cast<const char*>(text.data() + at), length);
    } else if (IsControl(byte)) {
      AppendEscaped(byte, out);
    } else {
      out += static_cast<char>(byte);
    }
    at += length > 0 ? length : 1;
  }
  return out;
}

std::string EscapedForTerminal(std::string_view text) {
  return EscapedForTerminal(std::span(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kelvaro::platform
