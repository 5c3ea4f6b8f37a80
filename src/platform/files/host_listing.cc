/*
 * Builds an in-memory listing of one host directory: the names are read, then given DOS names,
 * then described in a single call. ReadListing makes such a listing for one run of its callback,
 * and a failure comes back as a non-zero int.
 */
#include "platform/files/host_listing.h"

#include "dos/dos_attributes.h"
#include "platform/files/host_names.h"

namespace kelvaro::platform {

int ReadHostListing(HostFiles& host, const HostDirectory& directory,
                    HostListing* listing) {
  std::vector<std::string> host_names;
  if (const int error = ReadHostNames(host, directory, &host_names)) {
    return error;
  }
  NameAndDescribe(host, directory, host_names, listing);
  return 0;
}

void NameAndDescribe(HostFiles& host, const HostDirectory& directory,
                     const std::vector<std::string>& host_names,
                     HostListing* listing) {
  listing->naming = NameDirectory(host_names);
  std::vector<std::string> names;
  names.reserve(listing->naming.entries().size());
  // Goes by the order of the naming, not of host_names, so that described[i] belongs to
  // entries()[i].
  for (const NamedHostEntry& named : listing->naming.entries()) {
    names.push_back(named.host_name);
  }
  host.DescribeNames(directory, names, kDosAttributeXattr, &listing->described);
}

int HostFiles::CheckReadableAsOf(const HostDirectory& directory,
                                 const HostStatus&) {
  return CheckReadable(directory);
}

int HostFiles::ReadListing(const HostDirectory& directory, const HostStatus*,
                           const std::function<int(const HostListing&)>& use) {
  HostListing listing;
  if (const int error = ReadHostListing(*this, directory, &listing)) {
    return error;
  }
  // The listing dies on return, so `use` must copy what it wants to keep.
  return use(listing);
}

}  // namespace kelvaro::platform
