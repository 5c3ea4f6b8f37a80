// How DOSBox shows host names, as far as the DOS machine relies on it: which
// host names it lists as themselves, how it compares them, and the names the
// DOS machine makes up for files that DOSBox would show under a name of its
// own. Pure text rules; nothing here touches the host.
#ifndef KELVARO_PLATFORM_DOS_MACHINE_DOSBOX_NAMES_H_
#define KELVARO_PLATFORM_DOS_MACHINE_DOSBOX_NAMES_H_

#include <string>
#include <string_view>

namespace kelvaro::platform::dos_machine {

// A character that DOSBox lists in a name as it is and that no batch line
// acts on: letters, digits and _ - ! # $ @ ( ) { } ' ` ~. The characters a
// DOS name may hold but that a batch line would act on (% & ^) are left out.
bool IsQuietNameCharacter(char c);

// Whether DOS would open a device instead of a file by this name: a base
// (before the first dot, in any letter case) of CON, NUL, PRN, AUX, CLOCK$,
// COM1 to COM9 or LPT1 to LPT9, or DOSBox's memory drivers EMMXXXX0 and
// XMSXXXX0, whatever the extension (CON.ARC is the console).
bool IsDosDeviceName(std::string_view host_name);

// A host name that DOSBox lists as itself, in upper case, so that the upper
// case spelling reaches it, and no device name: a base of 1 to 8 and an
// optional extension of 1 to 3 quiet characters. A "~" before a digit is
// refused as well: DOSBox gives its own short names that form ("MYCOLL~1") to
// long names, and one of them takes over a real name of that form when both are
// in a directory.
bool IsShownAsItself(std::string_view host_name);

// The key DOSBox compares two names by: ASCII upper case, with trailing dots
// and blanks dropped. Two entries of one directory with the same key are
// twins; DOSBox reaches one of them by the name, which one depends on the
// order of the directory.
std::string DosBoxKey(std::string_view host_name);

// The prefix of a hidden scratch directory made beside a file to hand that
// file over under a short name.
inline constexpr std::string_view kHandOverDirectoryPrefix = ".kelvaro-dos-";

// The name a file is handed over under, for the index-th file of a scratch
// directory (from 1): the quiet characters of the host name's base in upper
// case, as many as leave room for the index, then the index ("My
// Collection.arc" as the first file gives "MYCOLLE1"), so that the DOS
// program and its messages still show what the file is; "F" when the base
// has no quiet character. Then the host name's extension in upper case when
// that is 1 to 3 quiet characters (".ARC"), else no extension at all, so that
// no cut extension ever passes for another. "~" is left out, so that the
// name never takes DOSBox's own short-name form.
std::string HandOverName(int index, std::string_view host_name);

}  // namespace kelvaro::platform::dos_machine

#endif  // KELVARO_PLATFORM_DOS_MACHINE_DOSBOX_NAMES_H_
