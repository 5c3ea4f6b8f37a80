// The private search record: the 43 bytes of the DOS find data block, and
// behind them the snapshot of the one directory being searched with the
// position in it. Only the directory search reaches it; nothing that the
// program runs between two steps can touch it.
#ifndef KELVARO_DOSFS_SEARCH_RECORD_H_
#define KELVARO_DOSFS_SEARCH_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace kelvaro::dosfs {

class SearchRecord {
 public:
  static constexpr std::size_t kSize = 43;
  // The visible fields.
  static constexpr std::size_t kAttributeOffset = 21;
  static constexpr std::size_t kTimeOffset = 22;
  static constexpr std::size_t kDateOffset = 24;
  static constexpr std::size_t kSizeOffset = 26;
  static constexpr std::size_t kNameOffset = 30;
  static constexpr std::size_t kNameField = 13;  // 12 characters and a zero

  using Bytes = std::array<std::uint8_t, kSize>;

  // Starts a search over the entries that matched, abandoning any search
  // in progress; the first entry is not yet taken.
  void Start(char drive, std::string_view pattern_template,
             std::uint8_t attribute_mask,
             std::vector<platform::DosDirectoryEntry> matching);
  // Ends the search in progress; the visible fields stay as they are.
  void Abandon();
  // Takes the next entry into the visible fields; false when there is none
  // (the fields keep the last entry taken).
  bool TakeNext();

  std::uint8_t Attribute() const { return bytes_[kAttributeOffset]; }
  std::uint16_t Time() const { return Word(kTimeOffset); }
  std::uint16_t Date() const { return Word(kDateOffset); }
  std::uint32_t Size() const;
  // The name field up to its zero byte.
  std::string_view Name() const;

  const Bytes& bytes() const { return bytes_; }

 private:
  std::uint16_t Word(std::size_t offset) const;
  void PutWord(std::size_t offset, std::uint16_t value);
  void Describe(const platform::DosDirectoryEntry& entry);

  Bytes bytes_{};
  std::vector<platform::DosDirectoryEntry> pending_;
  std::size_t position_ = 0;
};

}  // namespace kelvaro::dosfs

#endif  // KELVARO_DOSFS_SEARCH_RECORD_H_
