// Run-time error numbers, their message texts and the one error type that a
// raised run-time error travels in.
#ifndef KELVARO_ERRORS_ERROR_NUMBER_H_
#define KELVARO_ERRORS_ERROR_NUMBER_H_

#include <cstdint>
#include <exception>
#include <string_view>

namespace kelvaro {

// A run-time error number; the system raises 1 to 255, 0 means "no error".
using ErrorNumber = std::int16_t;

// The numbers the system raises or that the error trap tests.
inline constexpr ErrorNumber kIllegalFunctionCall = 5;
inline constexpr ErrorNumber kOverflow = 6;
inline constexpr ErrorNumber kOutOfMemory = 7;
inline constexpr ErrorNumber kSubscriptOutOfRange = 9;
inline constexpr ErrorNumber kOutOfStringSpace = 14;
inline constexpr ErrorNumber kDeviceTimeout = 24;
inline constexpr ErrorNumber kDeviceFault = 25;
inline constexpr ErrorNumber kOutOfPaper = 27;
inline constexpr ErrorNumber kInternalError = 51;
inline constexpr ErrorNumber kDeviceIoError = 57;
inline constexpr ErrorNumber kInputPastEndOfFile = 62;
inline constexpr ErrorNumber kDeviceUnavailable = 68;
inline constexpr ErrorNumber kPermissionDenied = 70;
inline constexpr ErrorNumber kDiskNotReady = 71;
inline constexpr ErrorNumber kDiskMediaError = 72;
inline constexpr ErrorNumber kPathFileAccessError = 75;
inline constexpr ErrorNumber kPathNotFound = 76;

// The fixed message text of a number; "Unprintable error" for a number
// without one.
std::string_view MessageText(ErrorNumber number);

// A raised run-time error. It carries the number and the code address of the
// place that raised it (relative to the program's load address), which the
// report of an untrapped error names.
class RunTimeError : public std::exception {
 public:
  RunTimeError(ErrorNumber number, std::uint32_t raise_site)
      : number_(number), raise_site_(raise_site) {}

  ErrorNumber number() const { return number_; }
  std::uint32_t raise_site() const { return raise_site_; }
  const char* what() const noexcept override;

 private:
  ErrorNumber number_;
  std::uint32_t raise_site_;
};

// Raises a run-time error: does not return. The caller's address becomes the
// error's raise site.
[[noreturn]] void RaiseError(ErrorNumber number);

// 16-bit signed arithmetic of the program's own logic: a result outside
// -32768..32767 raises "Overflow" (6).
std::int16_t CheckedAdd(std::int16_t a, std::int16_t b);
// The same for the counts that go past 16 bits (a level of any width).
std::int32_t CheckedCountAdd(std::int32_t a, std::int32_t b);

// The longest string the system can hold; making a longer one raises
// "Out of string space" (14).
inline constexpr std::size_t kMaxStringLength = 32767;

// Raises 14 when a string of the given length could not be held.
void CheckStringLength(std::size_t length);

}  // namespace kelvaro

#endif  // KELVARO_ERRORS_ERROR_NUMBER_H_
