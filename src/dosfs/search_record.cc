/*
 * Walks a snapshot of matching directory entries one by one and shows the current one in the fixed
 * bytes of a DOS find block. Start takes over the entries and fills the reserved bytes; each
 * TakeNext then has Describe copy one entry into the visible fields, which the accessors decode.
 * The walk follows position_ and pending_, while the position among the bytes is only a copy
 * written for show.
 */
#include "dosfs/search_record.h"

#include <algorithm>

namespace kelvaro::dosfs {
namespace {

// Where the search keeps its own state in the reserved part, after the
// manner of DOS: the drive (1 for A:), the 11-character template, the
// attribute mask and the position of the next entry.
constexpr std::size_t kDriveOffset = 0;
constexpr std::size_t kTemplateOffset = 1;
constexpr std::size_t kTemplateWidth = 11;
constexpr std::size_t kMaskOffset = 12;
constexpr std::size_t kPositionOffset = 13;

}  // namespace

void SearchRecord::Start(char drive, std::string_view pattern_template,
                         std::uint8_t attribute_mask,
                         std::vector<platform::DosDirectoryEntry> matching) {
  pending_ = std::move(matching);
  position_ = 0;
  // Drives count from 1, so 'A' gives 1 and 'C' gives 3; the letter must be a capital.
  bytes_[kDriveOffset] = static_cast<std::uint8_t>(drive - 'A' + 1);
  for (std::size_t i = 0; i < kTemplateWidth; ++i) {
    bytes_[kTemplateOffset + i] =
        i < pattern_template.size()
            ? static_cast<std::uint8_t>(pattern_template[i])
            : static_cast<std::uint8_t>(' ');
  }
  bytes_[kMaskOffset] = attribute_mask;
  PutWord(kPositionOffset, 0);
}

void SearchRecord::Abandon() {
  pending_.clear();
  // Clearing alone keeps the vector's capacity, so this asks for the memory back as well.
  pending_.shrink_to_fit();
  position_ = 0;
}

bool SearchRecord::TakeNext() {
  if (position_ >= pending_.size()) {
    // A search that has ended keeps nothing but the last entry shown.
    Abandon();
    return false;
  }
  Describe(pending_[position_]);
  ++position_;
  // Only the low 16 bits fit the field: position 65536 shows as 0 while position_ goes on
  // counting.
  PutWord(kPositionOffset, static_cast<std::uint16_t>(position_ & 0xFFFF));
  return true;
}

std::uint32_t SearchRecord::Size() const {
  return static_cast<std::uint32_t>(Word(kSizeOffset)) |
         (static_cast<std::uint32_t>(Word(kSizeOffset + 2)) << 16);
}

std::string_view SearchRecord::Name() const {
  const char* name = reinterpret_cast<const char*>(&bytes_[kNameOffset]);
  std::size_t length = 0;
  while (length < kNameField && name[length] != '\0') ++length;
  return std::string_view(name, length);
}

std::uint16_t SearchRecord::Word(std::size_t offset) const {
  return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

void SearchRecord::PutWord(std::size_t offset, std::uint16_t value) {
  bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void SearchRecord::Describe(const platform::DosDirectoryEntry& entry) {
  bytes_[kAttributeOffset] = entry.attribute;
  PutWord(kTimeOffset, entry.stamp.time);
  PutWord(kDateOffset, entry.stamp.date);
  PutWord(kSizeOffset, static_cast<std::uint16_t>(entry.size & 0xFFFF));
  PutWord(kSizeOffset + 2, static_cast<std::uint16_t>(entry.size >> 16));
  // Zeroing the whole field first wipes the rest of a longer name before it: A.C written over
  // README.TXT would otherwise read A.CDME.TXT.
  std::fill(bytes_.begin() + kNameOffset, bytes_.end(), 0);
  // At most 12 characters are copied, so the last byte stays zero and ends the name.
  const std::size_t length = std::min(entry.dos_name.size(), kNameField - 1);
  for (std::size_t i = 0; i < length; ++i) {
    bytes_[kNameOffset + i] = static_cast<std::uint8_t>(entry.dos_name[i]);
  }
}

}  // namespace kelvaro::dosfs
