/*
 * Checks names against the DOS 8.3 form by splitting them at the first dot and testing both parts
 * character by character; canonical names pass that check before they are upper-cased.
 */
#include "platform/dos/dos_names.h"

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

bool IsDosNameCharacter(unsigned char c) {
  if (IsAsciiLetter(static_cast<char>(c))) return true;
  if (IsAsciiDigit(static_cast<char>(c))) return true;
  static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kMaxBase || !AllDosCharacters(base)) {
    return false;
  }
  if (dot == std::string_view::npos) return true;
  // A dot is no DOS character, so a second one fails here: A.B.C leaves the extension B.C.
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kMaxExtension &&
         AllDosCharacters(extension);
}

std::string_view DosBase(std::string_view dos_name) {
  return dos_name.substr(0, dos_name.find('.'));
}

std::optional<std::string> CanonicalDosName(std::string_view given) {
  // Drops the last dot only when it is the sole one: README. becomes README, while A.B. keeps its
  // dot and is refused. A lone dot becomes empty and is refused too.
  if (!given.empty() && given.back() == '.' &&
      given.find('.') == given.size() - 1) {
    given.remove_suffix(1);
  }
  if (!IsValidDosName(given)) return std::nullopt;
  return UpperAscii(given);
}

}  // namespace kelvaro::platform
