// How host file names look from DOS, and back. Pure: every function here
// works on names alone.
//
// A host name that is a valid DOS name in upper case is its own DOS name; a
// name that is valid but for letter case is delivered in upper case; every
// other name gets an alias: up to 4 characters of its base, "~", 3
// characters of a hash, and the extension when the host name's last
// extension has 1 to 3 valid characters. The hash is taken from the host
// base and the letter case of the extension when the extension is kept, and
// from the whole host name otherwise, so an alias depends on the host name
// alone and a change of a kept extension (OLD.ARC to OLD.PAK) keeps the
// alias base.
#ifndef KELVARO_PLATFORM_DOS_DOS_NAMES_H_
#define KELVARO_PLATFORM_DOS_DOS_NAMES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii.h"

namespace kelvaro::platform {

// Letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ (either letter case).
bool IsDosNameCharacter(unsigned char c);

// A base of 1 to 8 and an extension of 0 to 3 DOS characters, letters in
// either case, one dot at most and none without an extension after it.
bool IsValidDosName(std::string_view name);

enum class HostNameKind {
  kDosName,            // valid and upper case: delivered as it is
  kDosNameButForCase,  // valid but for letter case: delivered upper-cased
  kNeedsAlias,
};
HostNameKind ClassifyHostName(std::string_view host_name);

// The alias of a host name (see above).
std::string AliasFor(std::string_view host_name);

// The DOS name of a host name seen on its own, without letter-case twins
// beside it.
std::string StandaloneDosName(std::string_view host_name);

// The DOS text before the first dot ("OLD" of "OLD.ARC").
std::string_view DosBase(std::string_view dos_name);

// The name a caller gives, in the form DOS compares: upper case, a trailing
// dot without extension dropped. Nothing when it is no valid DOS name.
std::optional<std::string> CanonicalDosName(std::string_view given);

// One entry of a directory with its names as DOS sees them.
struct NamedEntry {
  std::string host_name;
  // The name the listing shows; empty for an entry whose alias equals a
  // name listed plainly, which is not listed.
  std::string dos_name;
  // Always reaches this entry unless a listed name or another alias equals
  // it.
  std::string alias;
  // Listed under an alias that another entry shares: shown, so that it is
  // not passed over in silence, but reached by that name never.
  bool ambiguous = false;
};

// Names every entry of a directory ("." and ".." are not among host_names).
// Letter-case twins: the spelling already in upper case keeps the plain
// name, else the all-lower-case spelling, else a spelling with no twin;
// every other twin is listed under its alias. An alias equal to a listed
// plain name is not listed: a real name always wins. Entries sharing one
// alias are all listed under it, marked ambiguous: a lookup of that name
// finds none of them, so nothing ever acts on the wrong one, yet whoever
// walks the listing sees that they are there.
std::vector<NamedEntry> NameDirectoryEntries(
    const std::vector<std::string>& host_names);

// Whether the host name can be the entry that the canonical DOS name names.
// An alias always holds "~", so a DOS name without one can only name a
// spelling that folds to it in upper case, and those spellings are the whole
// twin group that decides which of them shows the name. Naming just these
// entries answers for that DOS name as naming the whole directory would.
bool CanBeDosName(std::string_view host_name, std::string_view dos_name);

// The entry that the canonical DOS name reaches: the entry listed under it,
// else the one entry whose alias it is. Nothing when none or several.
std::optional<std::size_t> FindByDosName(const std::vector<NamedEntry>& entries,
                                         std::string_view dos_name);

// Whether the DOS name is shown for, or is the alias of, any entry.
bool DosNameTaken(const std::vector<NamedEntry>& entries,
                  std::string_view dos_name);

// The host names to try, in order, for renaming old_host_name (whose DOS
// name is old_dos_name) to new_dos_name, each one a name whose own DOS name
// is new_dos_name: the host base with only the extension changed when the
// DOS base stays, then the new name in lower case when the old host name
// had no capital, then the new name as it is.
std::vector<std::string> RenameCandidates(std::string_view old_host_name,
                                          std::string_view old_dos_name,
                                          std::string_view new_dos_name);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_DOS_DOS_NAMES_H_
