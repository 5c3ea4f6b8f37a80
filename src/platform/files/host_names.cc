#include "platform/files/host_names.h"

#include <cerrno>
#include <optional>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"

namespace kelvaro::platform {

int ReadHostNames(HostFiles& host, const HostDirectory& directory,
                  std::vector<std::string>* names, std::string_view only_for) {
  names->clear();
  return host.ReadNames(directory, [&](std::string_view name) {
    if (only_for.empty() || CanBeDosName(name, only_for)) {
      names->emplace_back(name);
    }
  });
}

int FindHostName(HostFiles& host, const HostDirectory& directory,
                 std::string_view given, std::string* host_name,
                 HostStatus* status) {
  if (given.size() > kLongestHostName) return ENAMETOOLONG;
  if (HasWildcard(given) || given.empty()) return ENOENT;
  const std::optional<std::string> dos_name = CanonicalDosName(given);
  if (!dos_name) {
    const std::string exact(given);
    if (const int error = host.Status(directory, exact, status)) return error;
    *host_name = exact;
    return 0;
  }
  for (const std::string& spelling : {*dos_name, LowerAscii(*dos_name)}) {
    const int error = host.Status(directory, spelling, status);
    if (error == 0) {
      *host_name = spelling;
      return 0;
    }
    if (error != ENOENT) return error;
  }
  std::vector<std::string> names;
  if (const int error = ReadHostNames(host, directory, &names, *dos_name)) {
    return error;
  }
  const std::vector<NamedEntry> entries = NameDirectoryEntries(names);
  const std::optional<std::size_t> found = FindByDosName(entries, *dos_name);
  if (!found) return ENOENT;
  const std::string& name = entries[*found].host_name;
  if (const int error = host.Status(directory, name, status)) return error;
  *host_name = name;
  return 0;
}

}  // namespace kelvaro::platform
