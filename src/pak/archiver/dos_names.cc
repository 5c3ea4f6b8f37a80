/*
 * Makes an 8.3 member name from a host path: the last component is split at its last dot, and both
 * halves go through the same character filter.
 */
#include "pak/archiver/dos_names.h"

#include <string>

namespace kelvaro::archiver {
namespace {

char DosCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
  if (byte < 0x20 || byte == 0x7F) return '_';
  // The dot is in this set because the caller has already split at the last one, so a dot seen
  // here lies inside the base: "a.b.c" becomes "A_B.C".
  if (std::string_view(" +,;=[]\"*/:<>?\\|.").find(c) !=
      std::string_view::npos) {
    return '_';
  }
  return c;
}

std::string DosPart(std::string_view part, std::size_t width) {
  std::string text;
  for (char c : part.substr(0, width)) text += DosCharacter(c);
  return text;
}

}  // namespace

std::string DosNameOf(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A leading dot marks a hidden file on the host, no extension.
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  // With no dot, substr(0, npos) takes the whole name as the base. ".tar.gz" has lost its leading
  // dot by now and gives "TAR.GZ".
  const std::size_t dot = name.rfind('.');
  const std::string base = DosPart(name.substr(0, dot), 8);
  const std::string extension =
      dot == std::string_view::npos ? "" : DosPart(name.substr(dot + 1), 3);
  if (base.empty()) return extension.empty() ? "" : "_." + extension;
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace kelvaro::archiver
