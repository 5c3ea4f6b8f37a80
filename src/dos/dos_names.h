// The form of DOS names, as text. Pure: every function here works on names
// alone. Which DOS name a host entry has, and which entry a DOS name
// reaches, is the naming scheme's (dos_name_scheme.h).
#ifndef KELVARO_DOS_DOS_NAMES_H_
#define KELVARO_DOS_DOS_NAMES_H_

#include <optional>
#include <string>
#include <string_view>

#include "dos/ascii.h"

namespace kelvaro::platform {

// Letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ (either letter case).
bool IsDosNameCharacter(unsigned char c);

// A base of 1 to 8 and an extension of 0 to 3 DOS characters, letters in
// either case, one dot at most and none without an extension after it.
bool IsValidDosName(std::string_view name);

// The DOS text before the first dot ("OLD" of "OLD.ARC").
std::string_view DosBase(std::string_view dos_name);

// The name a caller gives, in the form DOS compares: upper case, a trailing
// dot without extension dropped. Nothing when it is no valid DOS name.
std::optional<std::string> CanonicalDosName(std::string_view given);

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_NAMES_H_
