// The report of an untrapped error: its text pieces.
#ifndef KELVARO_ERRORS_UNTRAPPED_REPORT_H_
#define KELVARO_ERRORS_UNTRAPPED_REPORT_H_

#include <cstdint>
#include <string>

#include "errors/error_number.h"

namespace kelvaro {

// The module name by which the report names the program.
inline constexpr std::string_view kModuleName = "KELVARO ";

// A code address as two groups of four upper-case hex digits: "0001:2A3F".
std::string FormatCodeAddress(std::uint32_t address);

// The location phrase: the program keeps no line numbers, so the pieces come
// one after the other: " in ", "line ", "No line number in ", "module ", the
// module name, " at address " and the address.
std::string LocationPhrase(std::uint32_t address);

}  // namespace kelvaro

#endif  // KELVARO_ERRORS_UNTRAPPED_REPORT_H_
