// The plain subdirectories that the latest listings showed, so that a walk
// changing into one of them opens it in one step from the nearest open
// directory, instead of looking up each name of its path again: a walk
// over a tree level by level enters every directory a few levels below
// the last one it entered. A walk enters directories in the order they
// were listed, so a listing older than the one a found directory came from
// was passed over and goes. Whoever owns it drops it whenever the drives
// may have changed, with the opened chain.
#ifndef KELVARO_PLATFORM_FILES_LISTED_SUBDIRECTORIES_H_
#define KELVARO_PLATFORM_FILES_LISTED_SUBDIRECTORIES_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

// The key under which a directory's subdirectories are kept: its drive and
// its components as they are compared when a path is resolved, each one
// that is a DOS name in its canonical form and any other as it is spelled
// ("My Dir" is an exact host spelling, "MY DIR" another one).
std::string ListingKey(char drive, const std::vector<std::string>& components);

class ListedSubdirectories {
 public:
  struct Subdirectory {
    std::string dos_name;  // as listed
    std::string host_name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  // Where a listed subdirectory is: its host names from its drive's root,
  // joined by "/", and the entry it was listed as.
  struct Place {
    std::string path_below_root;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };

  // The plain subdirectories, in DOS order, of the directory listed under
  // `key` (its ListingKey), at host_path: its drive's root (root_size
  // characters) and the host names below it, joined by "/". Those beyond
  // what is held at most are not kept.
  void Remember(std::string_view key,
                std::shared_ptr<const std::string> host_path,
                std::size_t root_size,
                std::vector<Subdirectory> subdirectories);
  // The place of the directory that `components` name on `drive`, when a
  // listing kept showed it; valid until the next call.
  const Place* Find(char drive, const std::vector<std::string>& components);
  // The same by the path's ListingKey.
  const Place* Find(std::string_view key);
  void Drop();

 private:
  struct Listing {
    char drive = 0;
    // Shared with the reading ahead, which is asked for the same listings.
    std::shared_ptr<const std::string> host_path;
    std::size_t root_size = 0;
    // Empty where the host names below the root, in capitals, spell the
    // key (plain names all the way down): most listings keep no key.
    std::string key;
    std::vector<Subdirectory> subdirectories;

    std::string_view PathBelowRoot() const;
    bool HasKey(std::string_view wanted) const;
  };

  std::deque<Listing> listings_;  // oldest first
  Place found_;                   // what Find gives, in a buffer used again
  std::size_t subdirectories_held_ = 0;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_FILES_LISTED_SUBDIRECTORIES_H_
