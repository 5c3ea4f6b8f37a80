// What a listing reads of one host directory before it shows anything:
// every name with the DOS name it is shown under, and what the host tells
// of each (its status and stored DOS attribute), read in one batch so that
// the host can make the calls side by side.
#ifndef KELVARO_PLATFORM_FILES_HOST_LISTING_H_
#define KELVARO_PLATFORM_FILES_HOST_LISTING_H_

#include <string>
#include <vector>

#include "dos/dos_name_scheme.h"
#include "platform/files/host_files.h"

namespace kelvaro::platform {

struct HostListing {
  NamedDirectory naming;
  // One for each entry of the naming, in the same order.
  std::vector<HostNameDescription> described;
};

// Reads the names of the directory, then names and describes them. Only
// the reading of the names fails the whole; an error met for one name
// stays in that name's description.
int ReadHostListing(HostFiles& host, const HostDirectory& directory,
                    HostListing* listing);

// Names and describes host names just read from the directory.
void NameAndDescribe(HostFiles& host, const HostDirectory& directory,
                     const std::vector<std::string>& host_names,
                     HostListing* listing);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_HOST_LISTING_H_
