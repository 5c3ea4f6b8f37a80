/*
 * Builds the location text of an error report from a code address.
 */
#include "errors/untrapped_report.h"

#include <cstdio>

namespace kelvaro {

std::string FormatCodeAddress(std::uint32_t address) {
  // Four digits, a colon, four digits and the closing null fill it exactly.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", (address >> 16) & 0xFFFFu,
                address & 0xFFFFu);
  return text;
}

std::string LocationPhrase(std::uint32_t address) {
  std::string phrase = " in ";
  phrase += "line ";
  phrase += "No line number in ";
  phrase += "module ";
  // The name brings its own trailing space, so two spaces precede "at address".
  phrase += kModuleName;
  phrase += " at address ";
  phrase += FormatCodeAddress(address);
  return phrase;
}

}  // namespace kelvaro
