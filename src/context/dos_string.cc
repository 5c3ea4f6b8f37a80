/*
 * Joins pieces into one string: their summed size is checked first, then reserved in one go, and a
 * failed allocation becomes the run's own error.
 */
#include "context/dos_string.h"

#include <new>

#include "errors/error_number.h"

namespace kelvaro {

std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  CheckStringLength(length);
  try {
    std::string text;
    text.reserve(length);
    for (std::string_view piece : pieces) text.append(piece);
    return text;
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfStringSpace);
  }
}

}  // namespace kelvaro
