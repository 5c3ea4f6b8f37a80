// The DOS names of a directory's host entries, and back. Pure: every
// function here works on names alone and touches no host.
//
// In short (docs/dos-view.md has the whole scheme):
// - A host name that is a valid 8.3 name spelled in a plain letter-case
//   pattern (UPPER, lower or Capitalized, for the base and the extension
//   each) can hold the plain DOS name upper(name). Of the spellings of one
//   DOS name that exist, the first in a fixed priority order holds it.
// - Every host name but a valid 8.3 name in upper case also has an alias:
//   a short upper-case start of the name, "~", a few characters of a hash,
//   and the extension when the host name's last one has 1 to 3 valid
//   characters. Alias bases are handed out per directory, probing past the
//   ones already taken, so no two entries ever share a DOS name.
// - The names depend on the set of host names only, never on the order
//   they were read in, and a rename that changes only the extension keeps
//   every other entry's names.
//
// Finding the entry of a canonical DOS name without reading the directory:
// look up its PlainSpellings in order, and the first that exists is it.
// When none exists and the name HasAliasShape, name the directory and Find
// it; otherwise no entry has that name.
#ifndef KELVARO_DOS_DOS_NAME_SCHEME_H_
#define KELVARO_DOS_DOS_NAME_SCHEME_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

// The letter-case patterns a part of a name (its base or its extension) can
// follow. Capitalized: the first letter upper case, every other letter
// lower case ("Mixed", "1st"). Only ASCII letters have a case.
enum class LetterCase { kUpper, kLower, kCapitalized };

// Whether every letter of the part follows the pattern. A part without
// letters fits every pattern; a single upper-case letter fits kUpper and
// kCapitalized.
bool FitsLetterCase(std::string_view part, LetterCase letter_case);

// The part with its ASCII letters put in the pattern; other bytes stay.
std::string InLetterCase(std::string_view part, LetterCase letter_case);

// Whether the host name is a valid 8.3 name whose base and extension each
// fit a pattern, so that it can hold the plain DOS name upper(host_name).
// "Old.Arc" and "OLD.arc" can; "McAfee.arc" and "oLd.PaK" never do (they
// are reached through their alias only).
bool IsPlainSpelling(std::string_view host_name);

// The host spellings that can hold the canonical DOS name (upper case,
// valid 8.3), each once, in priority order: base.extension as UPPER.UPPER,
// lower.lower, Cap.lower, Cap.Cap, UPPER.lower, lower.UPPER, Cap.UPPER,
// UPPER.Cap, lower.Cap. Of those that exist in a directory the first holds
// the name, so looking them up directly, in this order, finds its entry
// without reading the directory. At most 9, for a name without letters 1.
std::vector<std::string> PlainSpellings(std::string_view dos_name);

// Whether the canonical DOS name has the form of an alias: a base of an
// optional start (at most 4 characters), "~" and 3 to 7 characters 0-9 A-Z,
// 8 characters at most in all. A name of another form is never an alias,
// so only a name of this form can need a directory read to be found.
bool HasAliasShape(std::string_view dos_name);

// The alias base that the host name's stem tries at the given probe
// (0, 1, 2, ...), whether or not the directory lets it have it. Probes 0-15
// keep 4 characters of the start and 3 of hash, 16-31 keep 3 and 4, then 2
// and 5, 1 and 6, and from probe 64 on none and 7. Part of the scheme's
// definition: two runs, or two processes, compute the same candidates.
std::string AliasBaseCandidate(std::string_view host_name, int probe);

// One host entry with its DOS names.
struct NamedHostEntry {
  std::string host_name;
  // The name the listing shows: the plain name when this entry holds it,
  // else the alias.
  std::string listed_name;
  // Empty only for a valid 8.3 name in upper case, whose plain name can be
  // no other entry's. Always reaches this entry, also while the listing
  // shows the plain name, so that a name handed out earlier keeps working
  // after, say, an upper-case twin was renamed away.
  std::string alias;
};

// A directory whose entries have been named, with lookups by DOS name.
class NamedDirectory {
 public:
  // The entries in the order of the host names given.
  const std::vector<NamedHostEntry>& entries() const { return entries_; }

  // The entry that the canonical DOS name reaches (its listed name or its
  // alias), or nothing. No DOS name reaches two entries.
  std::optional<std::size_t> Find(std::string_view dos_name) const;

 private:
  friend NamedDirectory NameDirectory(std::vector<std::string> host_names);

  // An open-addressing table of every listed name and alias: each slot 0
  // when free, else 1 + 2 * entry + (1 for the alias). It holds numbers,
  // not names, so a directory of 100,000 entries costs no allocation per
  // name, and it survives copies and moves.
  void BuildIndex();
  std::string_view NameInSlot(std::uint32_t slot) const;

  std::vector<NamedHostEntry> entries_;
  std::vector<std::uint32_t> index_;
};

// Names every entry of a directory. host_names are the directory's names,
// each once, without "." and ".."; their order does not matter: the same
// set gives the same names. Costs a sort of the names plus a few hash
// look-ups per name.
NamedDirectory NameDirectory(std::vector<std::string> host_names);

// The host name that a rename within one directory gives the entry
// old_host_name, reached as old_dos_name (its plain name or its alias), so
// that it answers to new_dos_name (canonical):
// - The new name keeps the base of the alias it was reached by: the host
//   name keeps everything but its extension, and the new extension takes
//   the letter case of the old one ("My Collection.arc" to "My
//   Collection.pak", "t.arc" to "t.pak", "Mixed.Arc" to "Mixed.Pak",
//   "x.aRc" to "x.pAk"; a name without a kept extension gets one in the
//   case of the rest: "notes.arcx" to "notes.arcx.pak"). Nothing when the
//   new extension cannot carry that case (an irregular "aRc" onto a
//   two-letter extension, a Capitalized one onto one letter or none): no
//   host name that keeps the base would answer to the new name.
// - The new name keeps the host name's own DOS base ("OLD.ARC" to
//   "OLD.PAK"): the host base stays and the extension follows the old
//   one's case, as above ("Old.Arc" to "Old.Pak").
// - Any other new name becomes the host name as it is, or in lower case
//   when old_host_name holds no capital letter.
std::optional<std::string> HostNameForRename(std::string_view old_host_name,
                                             std::string_view old_dos_name,
                                             std::string_view new_dos_name);

// What a rename within one directory must look at before it renames.
struct RenamePlan {
  // From HostNameForRename; nothing: refuse the rename.
  std::optional<std::string> new_host_name;
  // The new DOS name is taken when any of these exists: its plain
  // spellings, or for a new name that keeps the source's alias base the one
  // host name that could have it as alias (the new host name itself).
  std::vector<std::string> taken_if_present;
  // When the new host name is a plain spelling of another DOS name (it
  // keeps an alias base: "mixed.pak" as MIXE~xxx.PAK), the spellings of
  // that name ranking above and below it. A weaker one present holds that
  // name now, and would lose it to the new host name unless a stronger one
  // holds it: the rename is refused rather than move another entry's name.
  std::vector<std::string> stronger_spellings;
  std::vector<std::string> weaker_spellings;
  // Also name the whole directory and decide with RefusedByNaming. Only for
  // a new name of the form of an alias that is neither the source's alias
  // nor based on the source's own DOS base; renames of the extension alone
  // never need it.
  bool needs_directory_read = false;
};

// The plan for renaming old_host_name (reached as old_dos_name) to
// new_dos_name: deciding with RefusedByLookups, and where the plan says so
// RefusedByNaming, refuses exactly when a naming of the whole directory
// finds new_dos_name taken, when no host name can carry it, or when the
// rename would move another entry's plain name or alias through the new
// host name. When it is allowed, new_dos_name reaches the renamed entry.
// A rename that keeps the stem (the extension changes, and the new one
// carries the old one's case) moves no other entry's name at all; one
// that changes the stem (a new base) can move the alias of an entry whose
// first candidates collided with the old or the new stem's.
RenamePlan PlanRename(std::string_view old_host_name,
                      std::string_view old_dos_name,
                      std::string_view new_dos_name);

// Whether the plan's look-ups refuse the rename; exists(host_name) tells
// whether the directory holds that host name. Looks up only as far as the
// answer needs.
bool RefusedByLookups(const RenamePlan& plan,
                      const std::function<bool(const std::string&)>& exists);

// For a plan that needs a directory read: whether the new DOS name reaches
// an entry of the named directory, or its base is the base of an entry's
// alias, the source's own included (the new host name, a valid 8.3 name,
// would move that alias).
bool RefusedByNaming(const NamedDirectory& directory,
                     std::string_view new_dos_name);

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_NAME_SCHEME_H_
