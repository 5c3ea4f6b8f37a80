// Reads arbitrary bytes as an archive. What the reader accepts must lie
// inside the bytes, member after member; written out again and read back,
// it must give the same members and records.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pak/format/container.h"
#include "pak/format/methods.h"

namespace {

using kelvaro::pak::ArchiveLayout;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Each member starts where the one before it ends (or, with
// subdirectory entries between them, further on), and its packed bytes
// end inside the archive, before the end marker.
void CheckInside(const ArchiveLayout& layout, std::uint64_t size) {
  const bool contiguous = layout.directories.empty();
  std::uint64_t at = 0;
  for (const kelvaro::pak::MemberEntry& entry : layout.members) {
    Require(contiguous ? entry.header_offset == at : entry.header_offset >= at);
    Require(entry.data_offset > entry.header_offset);
    at = entry.data_offset + entry.header.packed_size;
    Require(at <= size);
    Require(entry.header.original_size <=
            kelvaro::pak::MaxOriginalSize(entry.header.method,
                                          entry.header.packed_size));
  }
  Require(contiguous ? layout.end_marker_offset == at
                     : layout.end_marker_offset >= at);
  Require(at + 2 + layout.bytes_after_end <= size);
  for (const kelvaro::pak::ExtendedRecord& record : layout.records) {
    Require(record.member <= layout.members.size());
  }
}

void CheckRewrite(std::span<const std::uint8_t> bytes,
                  const ArchiveLayout& layout) {
  // A Spark member of its 12-bit compress is listed but has no method of
  // this library: no command writes it anew (pak C cannot decode it, A and
  // D refuse Spark archives), and a PAK archive could not name it.
  for (const kelvaro::pak::MemberEntry& entry : layout.members) {
    if (kelvaro::pak::FindMethod(entry.header.method) == nullptr) return;
  }
  std::vector<kelvaro::pak::MemberToWrite> members;
  for (const kelvaro::pak::MemberEntry& entry : layout.members) {
    members.push_back({entry.header, bytes.subspan(entry.data_offset,
                                                   entry.header.packed_size)});
  }
  const std::vector<std::uint8_t> written =
      kelvaro::pak::WritePakArchive(members, layout.records);
  const kelvaro::pak::LayoutResult again =
      kelvaro::pak::ReadLayout(kelvaro::pak::MemoryBytes(written));
  Require(again.ok());
  Require(again.layout.members.size() == layout.members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    kelvaro::pak::MemberHeader header = layout.members[i].header;
    if (header.method == 1) header.method = 2;  // written with the long header
    Require(again.layout.members[i].header == header);
  }
  Require(again.layout.records == layout.records);
  Require(again.layout.has_trailer && again.layout.bytes_after_end == 0);
}

}  // namespace

// Salvaged, every member lies whole in the bytes, each after the one
// before it (a member whose size was damaged may hold the next ones), and
// each damage is named with where reading went on, inside the bytes.
void CheckSalvaged(std::span<const std::uint8_t> bytes) {
  const kelvaro::pak::LayoutResult salvaged = kelvaro::pak::ReadLayout(
      kelvaro::pak::MemoryBytes(bytes), kelvaro::pak::ReadMode::kSalvage);
  if (!salvaged.ok()) return;
  std::uint64_t previous = 0;
  bool first = true;
  for (const kelvaro::pak::MemberEntry& entry : salvaged.layout.members) {
    Require(first || entry.header_offset > previous);
    Require(entry.data_offset > entry.header_offset);
    Require(entry.data_offset + entry.header.packed_size <= bytes.size());
    previous = entry.header_offset;
    first = false;
  }
  for (const kelvaro::pak::Damage& damage : salvaged.layout.damages) {
    Require(damage.offset <= bytes.size() && damage.resumed_at <= bytes.size());
    Require(!kelvaro::pak::DescribeDamage(damage).empty());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckSalvaged(bytes);
  const kelvaro::pak::LayoutResult result =
      kelvaro::pak::ReadLayout(kelvaro::pak::MemoryBytes(bytes));
  if (!result.ok()) {
    Require(!kelvaro::pak::DescribeProblem(result).empty());
    Require(result.layout.members.empty() && result.layout.records.empty());
    return 0;
  }
  CheckInside(result.layout, size);
  CheckRewrite(bytes, result.layout);
  return 0;
}
