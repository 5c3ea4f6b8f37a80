// Finding entries of an open host directory by the names DOS gives them.
#ifndef KELVARO_PLATFORM_FILES_HOST_NAMES_H_
#define KELVARO_PLATFORM_FILES_HOST_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_files.h"

namespace kelvaro::platform {

// The longest name of one entry that the host keeps.
inline constexpr std::size_t kLongestHostName = 255;

// The host names of a directory's entries; with only_for, just those that
// can be the entry of that canonical DOS name, so that a lookup in a large
// directory does not work out the DOS name of every entry.
int ReadHostNames(HostFiles& host, const HostDirectory& directory,
                  std::vector<std::string>* names,
                  std::string_view only_for = {});

// The host name that a name given for one component reaches, with its
// status. A valid DOS name is compared in DOS terms only: first the two
// direct host spellings (upper case, which is always its own DOS name, then
// lower case, which is it whenever no upper-case twin exists), and only
// then a read of the directory for the one entry shown under it or having
// it as alias. Any other name can only be an exact host spelling.
int FindHostName(HostFiles& host, const HostDirectory& directory,
                 std::string_view given, std::string* host_name,
                 HostStatus* status);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_HOST_NAMES_H_
