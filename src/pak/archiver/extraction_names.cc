/*
 * Decides which names from an archive may become files and directories on the host. Member names
 * can be tested or repaired, while a path record is split into components that must each pass the
 * same test, one failure refusing the whole record.
 */
#include "pak/archiver/extraction_names.h"

#include <algorithm>

namespace kelvaro::archiver {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':';
  });
}

std::string SafeFileName(std::string_view name) {
  if (name.empty()) return "NONAME";
  if (name == ".") return "_";
  if (name == "..") return "__";
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    // The same bytes that IsPlainFileName refuses; the two sets must change together.
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') {
      c = '_';
    }
  }
  return safe;
}

std::optional<std::vector<std::string>> PathRecordDirectories(
    std::span<const std::uint8_t> record) {
  std::string_view path(reinterpret_cast<const char*>(record.data()),
                        record.size());
  while (!path.empty() && path.back() == '\0') path.remove_suffix(1);
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) {
    return std::nullopt;
  }
  // One trailing separator is dropped. A second one leaves an empty component, which is refused
  // below.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
    path.remove_suffix(1);
  }
  std::vector<std::string> directories;
  // An empty record, or one of NULs alone, names the target itself: an empty list, not a refusal.
  if (path.empty()) return directories;
  while (true) {
    const std::size_t separator = path.find_first_of("\\/");
    const std::string_view component = path.substr(0, separator);
    if (!IsPlainFileName(component)) return std::nullopt;
    directories.emplace_back(component);
    if (separator == std::string_view::npos) return directories;
    path.remove_prefix(separator + 1);
  }
}

}  // namespace kelvaro::archiver
