// The DOS name that pak A gives a host file.
#ifndef KELVARO_PAK_ARCHIVER_DOS_NAMES_H_
#define KELVARO_PAK_ARCHIVER_DOS_NAMES_H_

#include <string>
#include <string_view>

namespace kelvaro::archiver {

// The 8.3 member name of the file at `path`: its last component in
// capitals, cut to eight characters before the last dot and three after,
// each character DOS does not allow in a name (a space, "+,;=[]", a control
// byte, another dot) made '_'. "" when nothing of a name is left.
std::string DosNameOf(std::string_view path);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_DOS_NAMES_H_
