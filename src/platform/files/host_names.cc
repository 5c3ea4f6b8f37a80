/*
 * Resolves a given name to an entry of an open host directory, trying single status calls before
 * reading the whole directory. FindHostName decides the route: plain spellings first, then, for an
 * alias-shaped name that none of them reached, the naming kept by LastNamedDirectory. AbsentNames
 * stands apart and remembers misses for one path at a time. Results are errno values, with 0 for
 * success.
 */
#include "platform/files/host_names.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "dos/dos_names.h"
#include "dos/dos_path.h"

namespace kelvaro::platform {

int ReadHostNames(HostFiles& host, const HostDirectory& directory,
                  std::vector<std::string>* names) {
  names->clear();
  return host.ReadNames(
      directory, [&](std::string_view name) { names->emplace_back(name); });
}

int LastNamedDirectory::NamingOf(HostFiles& host,
                                 const HostDirectory& directory,
                                 const NamedDirectory** naming) {
  HostStatus status;
  if (const int error = host.Status(directory, ".", &status)) return error;
  // Taken before the names are read, so a change during the reading that moves these times makes
  // the next call read afresh.
  const Identity identity{status.device, status.inode, status.changed,
                          status.modified};
  if (!kept_ || !(identity == identity_)) {
    // Dropped before the read: if that fails, kept_ stays false and the next call starts over.
    Drop();
    std::vector<std::string> names;
    if (const int error = ReadHostNames(host, directory, &names)) return error;
    naming_ = NameDirectory(std::move(names));
    identity_ = identity;
    kept_ = true;
  }
  *naming = &naming_;
  return 0;
}

void LastNamedDirectory::Drop() {
  kept_ = false;
  naming_ = NamedDirectory();
}

bool AbsentNames::Knows(const std::string& host_path,
                        std::string_view name) const {
  return host_path == host_path_ &&
         std::find(names_.begin(), names_.end(), name) != names_.end();
}

void AbsentNames::Note(const std::string& host_path, std::string name) {
  // A name noted for another path discards those of the path before.
  if (host_path != host_path_) {
    host_path_ = host_path;
    names_.clear();
  }
  if (!Knows(host_path, name)) names_.push_back(std::move(name));
}

void AbsentNames::Forget() {
  host_path_.clear();
  names_.clear();
}

int FindPlainHolder(HostFiles& host, const HostDirectory& directory,
                    const std::string& dos_name, std::string* host_name,
                    HostStatus* status) {
  for (std::string& spelling : PlainSpellings(dos_name)) {
    const int error = host.Status(directory, spelling, status);
    if (error == 0) {
      *host_name = std::move(spelling);
      return 0;
    }
    // Only ENOENT moves on to the next spelling; any other error leaves open whether the entry
    // exists, so it ends the search.
    if (error != ENOENT) return error;
  }
  return ENOENT;
}

int FindHostName(HostFiles& host, const HostDirectory& directory,
                 std::string_view given, LastNamedDirectory& naming,
                 std::string* host_name, HostStatus* status) {
  // A name of 255 bytes passes, one of 256 is refused before the host is asked.
  if (given.size() > kLongestHostName) return ENAMETOOLONG;
  if (HasWildcard(given) || given.empty()) return ENOENT;
  const std::optional<std::string> dos_name = CanonicalDosName(given);
  if (!dos_name) {
    const std::string exact(given);
    if (const int error = host.Status(directory, exact, status)) return error;
    *host_name = exact;
    return 0;
  }
  const int plain_error =
      FindPlainHolder(host, directory, *dos_name, host_name, status);
  // ENOENT also returns here for a name without alias shape, which spares reading the directory.
  if (plain_error != ENOENT || !HasAliasShape(*dos_name)) return plain_error;
  const NamedDirectory* named = nullptr;
  if (const int error = naming.NamingOf(host, directory, &named)) return error;
  const std::optional<std::size_t> found = named->Find(*dos_name);
  if (!found) return ENOENT;
  // Refers into the naming that `naming` keeps, so no NamingOf or Drop may come before its last
  // use.
  const std::string& name = named->entries()[*found].host_name;
  if (const int error = host.Status(directory, name, status)) return error;
  *host_name = name;
  return 0;
}

}  // namespace kelvaro::platform
