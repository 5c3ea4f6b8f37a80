// Text made of parts with a separator between each two: a DOS path's
// components, the lines of a batch file.
#ifndef KELVARO_DOS_JOINED_H_
#define KELVARO_DOS_JOINED_H_

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

inline std::string Joined(const std::vector<std::string>& parts,
                          std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_JOINED_H_
