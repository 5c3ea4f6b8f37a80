// Names from disk or from an archive made safe to print: a name may hold
// any byte, and a control byte among them would reach the terminal (or a
// log read on one later) as a command: retitling the window, clearing the
// screen, ringing the bell.
#ifndef KELVARO_DOS_TERMINAL_TEXT_H_
#define KELVARO_DOS_TERMINAL_TEXT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvaro::platform {

// The text with every control byte written as \xHH (two upper-case hex
// digits): C0 (0x00 to 0x1F), DEL (0x7F) and C1 (0x80 to 0x9F), the last
// both as single bytes and as the two-byte UTF-8 form of U+0080 to U+009F.
// Every other byte stays as it is, so a UTF-8 name reads as itself and a
// DOS name's letters above 0x9F stay one byte each; a backslash stays too,
// as DOS paths are full of them.
std::string EscapedForTerminal(std::string_view text);
std::string EscapedForTerminal(std::span<const std::uint8_t> text);

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_TERMINAL_TEXT_H_
