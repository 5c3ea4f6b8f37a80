/*
 * Matches names as DOS does, by spreading pattern and name alike over eleven upper-cased places,
 * eight for the base and three for the extension, padded with blanks. MatchesPattern expects a
 * pattern already spread by DosTemplate and spreads only the name itself.
 */
#include "dosfs/dos_pattern.h"

#include "dos/ascii.h"

namespace kelvaro::dosfs {
namespace {

constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionWidth = 3;

// Writes one part of a name into `width` places of the template.
std::string TemplatePart(std::string_view part, std::size_t width) {
  std::string result(width, ' ');
  for (std::size_t i = 0; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      for (std::size_t j = i; j < width; ++j) result[j] = '?';
      break;
    }
    result[i] = platform::ToAsciiUpper(part[i]);
  }
  return result;
}

}  // namespace

std::string DosTemplate(std::string_view name) {
  // Splitting at the first dot would turn "." into eleven blanks, so the two directory entries
  // keep their dots in the base.
  if (name == "." || name == "..") {
    return TemplatePart(name, kBaseWidth) + std::string(kExtensionWidth, ' ');
  }
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return TemplatePart(base, kBaseWidth) +
         TemplatePart(extension, kExtensionWidth);
}

bool MatchesPattern(std::string_view pattern_template,
                    std::string_view dos_name) {
  const std::string name_template = DosTemplate(dos_name);
  if (pattern_template.size() != name_template.size()) return false;
  for (std::size_t i = 0; i < name_template.size(); ++i) {
    // A question mark also matches a padding blank, so "AB?" finds "AB" as well as "ABC".
    if (pattern_template[i] != '?' && pattern_template[i] != name_template[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace kelvaro::dosfs
