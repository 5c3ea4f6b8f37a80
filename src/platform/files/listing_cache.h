// What the last listing learned about its directory's entries, so that a
// question about an entry just listed costs at most one status and no
// lookup: the scan asks for the attribute of every name its search hands
// out.
#ifndef KELVARO_PLATFORM_FILES_LISTING_CACHE_H_
#define KELVARO_PLATFORM_FILES_LISTING_CACHE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_files.h"

namespace kelvaro::platform {

// The key under which a directory's listing is kept: its drive and its
// components as they are compared when a path is resolved, each one that
// is a DOS name in its canonical form and any other as it is spelled
// ("My Dir" is an exact host spelling, "MY DIR" another one).
std::string ListingKey(char drive, const std::vector<std::string>& components);

class ListingCache {
 public:
  struct Entry {
    std::string dos_name;
    std::string host_name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    HostTime changed;
    std::uint8_t attribute = 0;
  };

  explicit ListingCache(HostFiles& host) : host_(host) {}

  // A listing of the directory `key` at host_path, its entries in byte
  // order of their DOS names. given_directory is the text it was listed by
  // when that text names its drive and starts at the root ("C:\UTIL\"),
  // else empty. Until Recheck, it answers without asking the host. The
  // texts are copied into what it holds, whose buffers serve again.
  void Remember(std::string_view key, std::string_view host_path,
                std::vector<Entry> entries, std::string_view given_directory);
  // Something may have changed the drives (an outside program, a write of
  // an attribute or stamp): each answer first checks its entry.
  void Recheck();
  void Drop();

  // The answer's result for the entry that `components` name on `drive`,
  // or nothing when the listing cannot answer.
  std::optional<int> AnswerFor(char drive,
                               const std::vector<std::string>& components,
                               std::uint8_t* attribute) const;
  // The same for a path given as "<the text listed by><a name>", which is
  // then not taken apart at all: in a deep tree that costs more than the
  // answer.
  std::optional<int> AnswerForListedText(std::string_view dos_path,
                                         std::uint8_t* attribute) const;

 private:
  std::optional<int> AnswerForName(std::string_view given,
                                   std::uint8_t* attribute) const;
  // Whether the host path still leads to the very entry listed, unchanged.
  bool StillTheSame(const Entry& listed) const;

  HostFiles& host_;
  std::string key_;
  std::string host_path_;
  std::vector<Entry> entries_;
  // Nothing has changed the drives since the listing, as far as this
  // process can know.
  bool untouched_ = false;
  std::string given_directory_;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_LISTING_CACHE_H_
