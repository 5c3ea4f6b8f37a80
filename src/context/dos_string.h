// Strings of the run: byte strings of at most 32767 bytes. Making a longer
// one, or one the memory cannot hold, raises "Out of string space" (14).
#ifndef KELVARO_CONTEXT_DOS_STRING_H_
#define KELVARO_CONTEXT_DOS_STRING_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvaro {

// The pieces one after the other.
std::string Concat(std::initializer_list<std::string_view> pieces);

// The zero byte that ends a name handed to the DOS file services.
inline constexpr std::string_view kZeroByte{"\0", 1};

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_DOS_STRING_H_
