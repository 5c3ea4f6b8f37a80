// Letters and digits of ASCII text, and its letter case. DOS names know no
// other letters: a byte of 0x80 and above is never a letter here, whatever
// the locale says.
#ifndef KELVARO_DOS_ASCII_H_
#define KELVARO_DOS_ASCII_H_

#include <string>
#include <string_view>

namespace kelvaro::platform {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiLetter(char c) {
  return IsAsciiUpper(c) || IsAsciiLower(c);
}
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char ToAsciiUpper(char c) {
  return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ToAsciiLower(char c) {
  return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII letters in upper (lower) case, and nothing else
// changed.
inline std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToAsciiUpper(c);
  return result;
}
inline std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToAsciiLower(c);
  return result;
}

inline bool HasUpperLetter(std::string_view text) {
  for (const char c : text) {
    if (IsAsciiUpper(c)) return true;
  }
  return false;
}

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_ASCII_H_
