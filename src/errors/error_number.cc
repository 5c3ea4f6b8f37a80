/*
 * Raises run-time errors as one exception type and finds their texts. The range and length checks
 * all fail through RaiseError, which records where it was called from, so a caller sees either a
 * value in range or an exception. The text is looked up only when asked for, by a linear search of
 * a constant table.
 */
#include "errors/error_number.h"

#include <array>
#include <utility>

namespace kelvaro {
namespace {

struct MessageRow {
  ErrorNumber number;
  std::string_view text;
};

constexpr std::array<MessageRow, 17> kMessages = {{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {51, "Internal error"},
    {57, "Device I/O error"},
    {62, "Input past end of file"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

// The program's load address, provided by the linker, so that a raise site
// reads the same from run to run whatever address the loader chose.
extern "C" const char
    __executable_start;  // NOLINT(bugprone-reserved-identifier)

std::uint32_t RelativeAddress(const void* address) {
  auto offset = reinterpret_cast<std::uintptr_t>(address) -
                reinterpret_cast<std::uintptr_t>(&__executable_start);
  return static_cast<std::uint32_t>(offset);
}

}  // namespace

std::string_view MessageText(ErrorNumber number) {
  for (const MessageRow& row : kMessages) {
    if (row.number == number) return row.text;
  }
  return "Unprintable error";
}

const char* RunTimeError::what() const noexcept {
  // Usable as a C string because the table's texts and the fallback are whole string literals,
  // which end in a null; a view cut from a longer text would run on.
  return MessageText(number_).data();
}

// Must stay out of line: inlined, the return address would be that of the caller's own caller.
__attribute__((noinline)) void RaiseError(ErrorNumber number) {
  throw RunTimeError(number, RelativeAddress(__builtin_return_address(0)));
}

std::int16_t CheckedAdd(std::int16_t a, std::int16_t b) {
  // The sum is made in int, so 32767 + 1 is seen as 32768 before it is narrowed.
  int sum = a + b;
  if (sum < -32768 || sum > 32767) RaiseError(kOverflow);
  return static_cast<std::int16_t>(sum);
}

std::int32_t CheckedCountAdd(std::int32_t a, std::int32_t b) {
  // One operand is widened before the addition, because overflow in signed 32-bit arithmetic is
  // undefined and could not be tested afterwards.
  const std::int64_t sum = std::int64_t{a} + b;
  if (sum < INT32_MIN || sum > INT32_MAX) RaiseError(kOverflow);
  return static_cast<std::int32_t>(sum);
}

void CheckStringLength(std::size_t length) {
  if (length > kMaxStringLength) RaiseError(kOutOfStringSpace);
}

}  // namespace kelvaro
