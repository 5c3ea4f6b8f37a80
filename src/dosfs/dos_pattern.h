// DOS file-name patterns: the 8+3 template with "*" and "?".
#ifndef KELVARO_DOSFS_DOS_PATTERN_H_
#define KELVARO_DOSFS_DOS_PATTERN_H_

#include <string>
#include <string_view>

namespace kelvaro::dosfs {

// The 11-character template of a name or pattern: the base in 8 places and
// the extension in 3, upper case, padded with blanks; a "*" fills the rest
// of its part with "?", characters beyond a part's length are dropped.
// "." and ".." keep their dots in the base part.
std::string DosTemplate(std::string_view name);

// Whether the DOS name fits the pattern's template: "?" stands for any
// character, a blank padding included, so "*.*" fits every name with or
// without an extension and "*" only names without one.
bool MatchesPattern(std::string_view pattern_template,
                    std::string_view dos_name);

}  // namespace kelvaro::dosfs

#endif  // KELVARO_DOSFS_DOS_PATTERN_H_
