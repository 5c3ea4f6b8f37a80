// Finding entries of an open host directory by the names DOS gives them.
#ifndef KELVARO_PLATFORM_FILES_HOST_NAMES_H_
#define KELVARO_PLATFORM_FILES_HOST_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_name_scheme.h"
#include "platform/files/host_files.h"

namespace kelvaro::platform {

// The longest name of one entry that the host keeps.
inline constexpr std::size_t kLongestHostName = 255;

// The host names of a directory's entries, in the host's order.
int ReadHostNames(HostFiles& host, const HostDirectory& directory,
                  std::vector<std::string>* names);

// The naming of the directory named last, so that lookups by alias in one
// large directory (the stamp read twice before a conversion) name it once
// and not once per lookup. It is given out again only for the same
// directory with the same change and modification times; whoever owns it
// drops it whenever names may have changed in a way those times need not
// show: after a rename of its own and after an outside program ran.
class LastNamedDirectory {
 public:
  // The naming of the open directory: the one kept, or one made afresh
  // from the directory's names and kept. Valid until the next call or Drop.
  int NamingOf(HostFiles& host, const HostDirectory& directory,
               const NamedDirectory** naming);
  void Drop();

 private:
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    HostTime changed;
    HostTime modified;
    bool operator==(const Identity&) const = default;
  };

  bool kept_ = false;
  Identity identity_;
  NamedDirectory naming_;
};

// The host names of one open directory that were just looked up and reach
// no entry, so that a name asked about twice with nothing in between (is
// the new name taken, and may the rename have it) is looked up once. The
// directory is told by the host path it was opened at, with no handle:
// whoever owns it forgets it whenever the directory may have changed or
// been let go (a rename, a change of attribute, an outside program ran).
class AbsentNames {
 public:
  bool Knows(const std::string& host_path, std::string_view name) const;
  void Note(const std::string& host_path, std::string name);
  void Forget();

 private:
  std::string host_path_;
  std::vector<std::string> names_;
};

// The entry that holds the canonical DOS name as its plain name: the first
// of its plain spellings that exists, found by direct look-ups alone.
// ENOENT when none exists (an entry may still have the name as alias).
int FindPlainHolder(HostFiles& host, const HostDirectory& directory,
                    const std::string& dos_name, std::string* host_name,
                    HostStatus* status);

// The host name that a name given for one component reaches, with its
// status. A valid DOS name is compared in DOS terms only: first its plain
// spellings, by direct look-ups; when none exists and the name has the
// form of an alias, the directory is named (through `naming`) for the
// entry with that alias. Any other name can only be an exact host
// spelling.
int FindHostName(HostFiles& host, const HostDirectory& directory,
                 std::string_view given, LastNamedDirectory& naming,
                 std::string* host_name, HostStatus* status);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_HOST_NAMES_H_
