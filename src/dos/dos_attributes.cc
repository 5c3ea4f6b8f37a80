/*
 * Turns what the host tells of an entry into one DOS byte, and the stored attribute from text to
 * byte and back. A byte from ParseStoredAttribute fits DosAttributeOf as `stored`, where read-only
 * and directory still come from the host alone.
 */
#include "dos/dos_attributes.h"

#include <cstdio>

#include "dos/ascii.h"

namespace kelvaro::platform {

std::uint8_t DosAttributeOf(HostEntryKind kind, bool owner_may_write,
                            bool dot_name, std::optional<std::uint8_t> stored) {
  const std::uint8_t hidden = dot_name ? kDosHidden : 0;
  switch (kind) {
    case HostEntryKind::kDirectory:
      return static_cast<std::uint8_t>(
          kDosDirectory | (stored ? (*stored & kStoredBits) : hidden));
    case HostEntryKind::kRegularFile: {
      const std::uint8_t read_only = owner_may_write ? 0 : kDosReadOnly;
      // The mask drops a stored read-only bit: 0x21 on a file its owner may write gives 0x20.
      return static_cast<std::uint8_t>(
          read_only |
          (stored ? (*stored & kStoredBits) : (hidden | kDosArchive)));
    }
    case HostEntryKind::kOther:
      return static_cast<std::uint8_t>(kDosSystem | hidden);
  }
  // Reached only by a kind outside the enumerators.
  return kDosSystem;
}

std::optional<std::uint8_t> ParseStoredAttribute(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  unsigned value = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == '\0' || c == ' ' || c == '\n') break;
    unsigned digit = 0;
    if (IsAsciiDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Eight digits fill 32 bits, so a ninth, even after leading zeros, is refused before value can
    // overflow.
    if (++digits > 8) return std::nullopt;
  }
  // Empty text and a bare "0x" end here.
  if (digits == 0) return std::nullopt;
  // Higher bits are dropped: "0x120" gives 0x20.
  return static_cast<std::uint8_t>(value & 0xFF);
}

std::string StoredAttributeText(std::uint8_t attribute) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", attribute);
  return text;
}

}  // namespace kelvaro::platform
