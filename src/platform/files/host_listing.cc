#include "platform/files/host_listing.h"

#include "platform/dos/dos_attributes.h"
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
  listing->named = NameDirectoryEntries(host_names);
  std::vector<std::string> shown;
  std::vector<std::size_t> shown_at;
  shown.reserve(listing->named.size());
  shown_at.reserve(listing->named.size());
  for (std::size_t i = 0; i < listing->named.size(); ++i) {
    if (listing->named[i].dos_name.empty()) continue;
    shown.push_back(listing->named[i].host_name);
    shown_at.push_back(i);
  }
  std::vector<HostNameDescription> descriptions;
  host.DescribeNames(directory, shown, kDosAttributeXattr, &descriptions);
  if (shown.size() == listing->named.size()) {
    listing->described = std::move(descriptions);  // every name is shown
    return;
  }
  listing->described.assign(listing->named.size(), HostNameDescription{});
  for (std::size_t i = 0; i < shown_at.size(); ++i) {
    listing->described[shown_at[i]] = std::move(descriptions[i]);
  }
}

}  // namespace kelvaro::platform
