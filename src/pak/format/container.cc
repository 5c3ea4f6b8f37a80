#include "pak/format/container.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelvaro::pak {
namespace {

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Long(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) |
         (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

void PutWord(std::uint16_t value, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLong(std::uint32_t value, std::vector<std::uint8_t>& out) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The fields of a member header after its marker and method byte:
// name (13), packed size (4), date (2), time (2), CRC (2), original (4).
constexpr std::size_t kNameAt = 2;
constexpr std::size_t kPackedSizeAt = 15;
constexpr std::size_t kDateAt = 19;
constexpr std::size_t kTimeAt = 21;
constexpr std::size_t kCrcAt = 23;
constexpr std::size_t kOriginalSizeAt = 25;
// Method bytes that name no method of this library but a header of
// another kind: the high bit marks the longer header of another system,
// 0x1E and 0x1F open and close a subdirectory.
constexpr std::uint8_t kForeignHeaderBit = 0x80;
constexpr std::uint8_t kSubdirectory = 0x1E;
constexpr std::uint8_t kSubdirectoryEnd = 0x1F;
// An extended record: FE, type, member number (2), length (4), data.
constexpr std::size_t kRecordHeaderSize = 8;

// Walks an archive from the front; every step either moves on or records
// the first problem met.
class LayoutReader {
 public:
  explicit LayoutReader(const ArchiveBytes& bytes)
      : bytes_(bytes), size_(bytes.size()) {}

  LayoutResult Read() {
    if (size_ == 0) {
      Fail(Problem::kEmpty, 0);
    } else {
      ReadMembersAndRecords();
    }
    if (!result_.ok()) result_.layout = {};
    return result_;
  }

 private:
  void Fail(Problem problem, std::uint64_t offset, std::uint64_t detail = 0) {
    if (!result_.ok()) return;
    result_.problem = problem;
    result_.offset = offset;
    result_.detail = detail;
  }

  void ReadMembersAndRecords() {
    std::uint64_t at = 0;
    while (true) {
      if (at == size_) return Fail(Problem::kMissingEndMarker, at);
      if (!MarkerAt(at)) return;
      if (size_ - at < 2) return Fail(Problem::kMissingEndMarker, at);
      std::uint8_t method = 0;
      if (!ReadByte(at + 1, method)) return;
      if (method == kEndOfArchive) break;
      if (!ReadMember(at, method, at)) return;
    }
    result_.layout.end_marker_offset = at;
    ReadRecords(at + 2);
  }

  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (bytes_.ReadAt(offset, out)) return true;
    Fail(Problem::kUnreadable, offset);
    return false;
  }

  bool ReadByte(std::uint64_t offset, std::uint8_t& byte) {
    return Read(offset, std::span<std::uint8_t>(&byte, 1));
  }

  // Whether a member header starts at `at`; records the problem if not.
  bool MarkerAt(std::uint64_t at) {
    std::uint8_t byte = 0;
    if (!ReadByte(at, byte)) return false;
    if (byte == kHeaderMarker) return true;
    Fail(at == 0 ? Problem::kNotAnArchive : Problem::kMissingHeader, at);
    return false;
  }

  // Reads the member whose header starts at `at` and sets `next` to the
  // offset after it; false after a problem.
  bool ReadMember(std::uint64_t at, std::uint8_t method, std::uint64_t& next) {
    const MethodInfo* info = KnownMethod(at, method);
    if (info == nullptr) return false;
    const std::size_t header_size = HeaderSize(info->header);
    if (size_ - at < header_size) {
      Fail(Problem::kTruncatedHeader, at);
      return false;
    }
    std::array<std::uint8_t, kLongHeaderSize> raw{};
    if (!Read(at, std::span(raw).first(header_size))) return false;
    MemberEntry entry;
    entry.header_offset = at;
    entry.data_offset = at + header_size;
    if (!ParseHeader(at, *info, raw, entry.header)) return false;
    const MemberHeader& header = entry.header;
    if (size_ - entry.data_offset < header.packed_size) {
      Fail(Problem::kDataPastEnd, at, header.packed_size);
      return false;
    }
    if (info->stored && header.original_size != header.packed_size) {
      Fail(Problem::kStoredSizesDiffer, at);
      return false;
    }
    if (header.original_size >
        info->max_expansion * std::uint64_t{header.packed_size}) {
      Fail(Problem::kImpossibleSize, at, header.original_size);
      return false;
    }
    next = entry.data_offset + header.packed_size;
    result_.layout.members.push_back(std::move(entry));
    return true;
  }

  // The method of the member at `at`; nullptr after a problem.
  const MethodInfo* KnownMethod(std::uint64_t at, std::uint8_t method) {
    const MethodInfo* info = FindMethod(method);
    if (info != nullptr) return info;
    if (method & kForeignHeaderBit) {
      Fail(Problem::kForeignHeader, at, method);
    } else if (method == kSubdirectory || method == kSubdirectoryEnd) {
      Fail(Problem::kSubdirectoryEntry, at, method);
    } else {
      Fail(Problem::kUnknownMethod, at, method);
    }
    return nullptr;
  }

  bool ParseHeader(std::uint64_t at, const MethodInfo& info,
                   std::span<const std::uint8_t> raw, MemberHeader& header) {
    header.method = MethodByte(info.method);
    const auto name_field = raw.subspan(kNameAt, kNameFieldSize);
    const auto nul = std::find(name_field.begin(), name_field.end(), 0);
    if (nul == name_field.end() || nul == name_field.begin()) {
      Fail(Problem::kBadName, at);
      return false;
    }
    header.name.assign(name_field.begin(), nul);
    header.packed_size = Long(raw, kPackedSizeAt);
    header.date = Word(raw, kDateAt);
    header.time = Word(raw, kTimeAt);
    header.crc = Word(raw, kCrcAt);
    header.original_size = info.header == HeaderForm::kShort
                               ? header.packed_size
                               : Long(raw, kOriginalSizeAt);
    return true;
  }

  void ReadRecords(std::uint64_t at) {
    if (at == size_) return;  // 1A 00 alone ends the archive
    std::uint8_t first = 0;
    if (!ReadByte(at, first)) return;
    if (first != kRecordMarker) {
      // Archivers that rewrote an archive in place without cutting it
      // short left the rest of the old file behind the end marker: no
      // reader looks at it.
      result_.layout.bytes_after_end = size_ - at;
      return;
    }
    result_.layout.has_trailer = true;
    while (result_.ok()) {
      if (size_ - at < 2) return Fail(Problem::kTruncatedRecord, at);
      std::array<std::uint8_t, kRecordHeaderSize> raw{};
      const auto available = static_cast<std::size_t>(
          std::min<std::uint64_t>(size_ - at, kRecordHeaderSize));
      if (!Read(at, std::span(raw).first(available))) return;
      if (raw[0] != kRecordMarker) {
        return Fail(Problem::kMissingRecord, at, raw[0]);
      }
      if (raw[1] == 0) {
        if (at + 2 != size_) Fail(Problem::kDataAfterRecords, at + 2);
        return;
      }
      if (available < kRecordHeaderSize) {
        return Fail(Problem::kTruncatedRecord, at);
      }
      if (!ReadRecord(at, raw, at)) return;
    }
  }

  bool ReadRecord(std::uint64_t at, std::span<const std::uint8_t> raw,
                  std::uint64_t& next) {
    ExtendedRecord record;
    record.offset = at;
    record.type = raw[1];
    record.member = Word(raw, 2);
    const std::uint32_t length = Long(raw, 4);
    if (size_ - (at + kRecordHeaderSize) < length) {
      Fail(Problem::kRecordPastEnd, at, length);
      return false;
    }
    if (record.member > result_.layout.members.size()) {
      Fail(Problem::kRecordForNoMember, at, record.member);
      return false;
    }
    record.data.resize(length);
    if (!Read(at + kRecordHeaderSize, record.data)) return false;
    result_.layout.records.push_back(std::move(record));
    next = at + kRecordHeaderSize + length;
    return true;
  }

  const ArchiveBytes& bytes_;
  const std::uint64_t size_;
  LayoutResult result_;
};

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  text += kDigits[(value >> 4) & 0xF];
  text += kDigits[value & 0xF];
  return text;
}

}  // namespace

bool MemoryBytes::ReadAt(std::uint64_t offset,
                         std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || bytes_.size() - offset < out.size()) {
    return false;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(),
              out.begin());
  return true;
}

LayoutResult ReadLayout(const ArchiveBytes& bytes) {
  return LayoutReader(bytes).Read();
}

std::uint64_t MaxOriginalSize(std::uint8_t method, std::uint32_t packed_size) {
  const MethodInfo* info = FindMethod(method);
  if (info == nullptr) return UINT32_MAX;
  return info->max_expansion * std::uint64_t{packed_size};
}

std::string DescribeProblem(const LayoutResult& result) {
  const std::string at = "at offset " + std::to_string(result.offset);
  const std::string detail = std::to_string(result.detail);
  switch (result.problem) {
    case Problem::kNone:
      return "an ARC or PAK archive";
    case Problem::kEmpty:
      return "not an ARC or PAK archive (the file is empty)";
    case Problem::kNotAnArchive:
      return "not an ARC or PAK archive (no member header at offset 0)";
    case Problem::kMissingHeader:
      return "damaged: no member header " + at;
    case Problem::kTruncatedHeader:
      return "truncated: the member header " + at + " is cut short";
    case Problem::kMissingEndMarker:
      return "truncated: no end marker (the file ends " + at + ")";
    case Problem::kBadName:
      return "damaged: no proper name in the member header " + at;
    case Problem::kUnknownMethod:
      return "unknown method " + detail + " in the member header " + at;
    case Problem::kForeignHeader:
      return "unsupported member header " + at + " (method " +
             Hex(result.detail) + ", an extended header of another system)";
    case Problem::kSubdirectoryEntry:
      return "unsupported subdirectory entry " + at + " (method " +
             Hex(result.detail) + ")";
    case Problem::kDataPastEnd:
      return "truncated: the member " + at + " claims " + detail +
             " packed bytes, more than the file holds after its header";
    case Problem::kStoredSizesDiffer:
      return "damaged: the stored member " + at + " gives two different sizes";
    case Problem::kImpossibleSize:
      return "damaged: the member " + at + " claims " + detail +
             " bytes, more than its packed bytes can hold";
    case Problem::kMissingRecord:
      return "damaged: no extended record " + at + " (byte " +
             Hex(result.detail) + ")";
    case Problem::kTruncatedRecord:
      return "truncated: the extended record " + at + " is cut short";
    case Problem::kRecordPastEnd:
      return "truncated: the extended record " + at + " claims " + detail +
             " bytes, more than the file holds";
    case Problem::kRecordForNoMember:
      return "damaged: the extended record " + at + " belongs to member " +
             detail + ", which the archive does not have";
    case Problem::kDataAfterRecords:
      return "damaged: data " + at + " after the extended records";
    case Problem::kUnreadable:
      return "cannot read the archive " + at;
    case Problem::kDataEndsEarly:
    case Problem::kBadLzwCode:
    case Problem::kBadCodeWidth:
    case Problem::kBadHuffmanTree:
    case Problem::kMatchBeforeStart:
      // Problems of a member's data, which no walk of the layout finds.
      return "damaged: the member " + at + " (" +
             std::string(ProblemPhrase(result.problem)) + ")";
  }
  return "unreadable archive";
}

void AppendMemberHeader(const MemberHeader& header,
                        std::vector<std::uint8_t>& out) {
  out.push_back(kHeaderMarker);
  // Method 1 is written as 2: the same stored bytes under the long header.
  out.push_back(header.method == MethodByte(Method::kStoredOld)
                    ? MethodByte(Method::kStored)
                    : header.method);
  std::array<std::uint8_t, kNameFieldSize> name{};
  std::copy_n(header.name.begin(), std::min(header.name.size(), kMaxNameLength),
              name.begin());
  out.insert(out.end(), name.begin(), name.end());
  PutLong(header.packed_size, out);
  PutWord(header.date, out);
  PutWord(header.time, out);
  PutWord(header.crc, out);
  PutLong(header.original_size, out);
}

void AppendEnd(std::span<const ExtendedRecord> records,
               std::vector<std::uint8_t>& out) {
  out.push_back(kHeaderMarker);
  out.push_back(kEndOfArchive);
  for (const ExtendedRecord& record : records) {
    out.push_back(kRecordMarker);
    out.push_back(record.type);
    PutWord(record.member, out);
    PutLong(static_cast<std::uint32_t>(record.data.size()), out);
    out.insert(out.end(), record.data.begin(), record.data.end());
  }
  out.push_back(kRecordMarker);
  out.push_back(0);
}

std::vector<std::uint8_t> WritePakArchive(
    std::span<const MemberToWrite> members,
    std::span<const ExtendedRecord> records) {
  std::vector<std::uint8_t> out;
  for (const MemberToWrite& member : members) {
    MemberHeader header = member.header;
    header.packed_size = static_cast<std::uint32_t>(member.packed.size());
    AppendMemberHeader(header, out);
    out.insert(out.end(), member.packed.begin(), member.packed.end());
  }
  AppendEnd(records, out);
  return out;
}

}  // namespace kelvaro::pak
