/*
 * Decides whether text is a valid DOS name and brings valid names into the one form used for
 * comparison. Each character is checked against a table built at compile time. CanonicalDosName
 * upper-cases a name only once IsValidDosName has accepted it.
 */
#include "dos/dos_names.h"

#include <array>

namespace kelvaro::platform {
namespace {

constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;

bool AllDosCharacters(std::string_view text) {
  for (const char c : text) {
    if (!IsDosNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

namespace {

// Letters, digits and the punctuation DOS allows in names, as a table: every
// component of every path passes through it.
constexpr std::array<bool, 256> kDosNameCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] =
        IsAsciiLetter(static_cast<char>(c)) ||
        IsAsciiDigit(static_cast<char>(c)) ||
        std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
            std::string_view::npos;
  }
  return table;
}();

}  // namespace

// The unsigned parameter keeps bytes from 0x80 up from becoming a negative index.
bool IsDosNameCharacter(unsigned char c) { return kDosNameCharacters[c]; }

bool IsValidDosName(std::string_view name) {
  // Only the first dot splits the name; a second falls into the extension and fails there, as in
  // "A.B.C".
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kMaxBase || !AllDosCharacters(base)) {
    return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kMaxExtension &&
         AllDosCharacters(extension);
}

std::string_view DosBase(std::string_view dos_name) {
  return dos_name.substr(0, dos_name.find('.'));
}

std::optional<std::string> CanonicalDosName(std::string_view given) {
  // Only a sole dot is dropped: "OLD." becomes "OLD", "A.B." stays and is refused, and "." becomes
  // empty and is refused.
  if (!given.empty() && given.back() == '.' &&
      given.find('.') == given.size() - 1) {
    given.remove_suffix(1);
  }
  if (!IsValidDosName(given)) return std::nullopt;
  return UpperAscii(given);
}

}  // namespace kelvaro::platform
