// A host that reads directories ahead of a walk over a tree and hands a
// listing what it read, keyed by the directory's status. Each listing
// asks for the subdirectories it showed, in the order listed, which a
// walk enters a level later: they are read on threads of their own while
// the walk works through the level before (listing_prefetch.h), and a
// listing then costs the walk no more than the status of its directory.
//
// What was read ahead is handed out only for the directory it was read
// from and while its change and modification times are still those seen
// before its names were read. Everything read ahead is let go, and the
// reads under way are waited for, before this host changes anything
// (attributes, modes, names, stamps) and whenever anything may have
// changed behind it (AnythingMayHaveChanged). The handles are those of the
// host below.
#ifndef KELVARO_PLATFORM_HOST_CACHE_CACHING_HOST_FILES_H_
#define KELVARO_PLATFORM_HOST_CACHE_CACHING_HOST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/files/host_listing.h"
#include "platform/host_cache/forwarding_host_files.h"
#include "platform/host_cache/listing_prefetch.h"

namespace kelvaro::platform {

class CachingHostFiles : public ForwardingHostFiles {
 public:
  // With no threads, nothing is read ahead. The host below is called from
  // those threads too.
  CachingHostFiles(HostFiles& below, std::size_t threads_reading_ahead);

  // Noted with the host path of the directory opened, from which the
  // readers open its subdirectories themselves.
  int OpenRoot(const std::string& host_path, HostDirectory* directory) override;
  int OpenDirectory(const HostDirectory& parent, const std::string& name,
                    HostDirectory* directory) override;
  int OpenBelow(const HostDirectory& start, const std::string& relative_path,
                HostDirectory* directory) override;

  int CheckReadableAsOf(const HostDirectory& directory,
                        const HostStatus& now) override;
  int ReadListing(const HostDirectory& directory, const HostStatus* now,
                  const std::function<int(const HostListing&)>& use) override;

  int WriteAttribute(const HostDirectory& directory, const std::string& name,
                     const std::string& attribute,
                     std::string_view value) override;
  int SetPermissions(const HostDirectory& directory, const std::string& name,
                     std::uint32_t permissions) override;
  int RenameNoReplace(const HostDirectory& directory, const std::string& from,
                      const std::string& to) override;
  int Link(const HostDirectory& directory, const std::string& from,
           const std::string& to) override;
  int Unlink(const HostDirectory& directory, const std::string& name) override;
  int SetModificationTime(const HostFile& file, HostTime time) override;
  void AnythingMayHaveChanged() override;

 private:
  // Note the host path of a directory just opened: a root's own, or that
  // of the directory it was opened from and, after a "/", the rest.
  void NoteRoot(const HostDirectory& directory, std::string_view host_path);
  void NoteBelow(const HostDirectory& directory, const HostDirectory& from,
                 std::string_view rest);
  // The host path noted for an open directory; empty when none was.
  std::string PathOf(const HostDirectory& directory);
  // Has the directories that the listing shows read ahead, in DOS order.
  void AskSubdirectories(const HostDirectory& directory,
                         const HostListing& listing);

  std::mutex mutex_;
  // The host path of each directory opened here, by the handle's id; an id
  // opened again takes the buffer of the one before.
  std::unordered_map<int, std::string> paths_;
  // Last, so that its threads are stopped before anything else goes.
  ListingPrefetch prefetch_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_CACHING_HOST_FILES_H_
