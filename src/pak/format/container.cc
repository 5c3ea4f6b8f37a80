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
// another kind. The high bit marks a Spark header: the method in the low
// bits, 12 more bytes after the original size, and 1A 80 for the end of
// an archive. 0x1E opens an ARC 6 subdirectory and 1A 1F closes it.
constexpr std::uint8_t kSparkBit = 0x80;
constexpr std::size_t kSparkExtraSize = 12;
constexpr std::uint8_t kSparkEnd = 0x80;
constexpr std::uint8_t kSparkCompressed = 0xFF;  // 12-bit compress: unread
constexpr std::uint8_t kSubdirectory = 0x1E;
constexpr std::uint8_t kSubdirectoryEnd = 0x1F;
// A Spark member whose load address names the file type DDC, an archive,
// is a subdirectory: its data is the archive of what it holds.
constexpr std::uint32_t kSparkTypeMask = 0xFFFFFF00;
constexpr std::uint32_t kSparkArchiveType = 0xFFFDDC00;
// So many subdirectories within each other are read; a deeper one is
// damage, as no tree made by hand goes that deep.
constexpr std::size_t kMaxDepth = 24;
// An extended record: FE, type, member number (2), length (4), data.
constexpr std::size_t kRecordHeaderSize = 8;
// Salvaging looks for the next header through a buffer of this size.
constexpr std::size_t kScanChunk = 64 * 1024;

// What lies at one offset of an archive.
struct Parsed {
  enum class Kind { kMember, kDirectory, kLevelEnd, kEnd, kProblem };
  Kind kind = Kind::kProblem;
  MemberEntry entry;          // kMember, and kDirectory's own header
  std::uint64_t next = 0;     // the offset after it (kDirectory: its data)
  std::uint64_t bound = 0;    // kDirectory: where its data ends
  std::uint8_t end_byte = 0;  // kLevelEnd and kEnd: the byte after 1A
  Problem problem = Problem::kNone;
  std::uint64_t detail = 0;
};

// Walks an archive from the front. Strict, the first problem ends the
// walk; salvaging, each is noted as damage and the walk goes on at the
// next header found after it.
class LayoutReader {
 public:
  LayoutReader(const ArchiveBytes& bytes, ReadMode mode)
      : bytes_(bytes), size_(bytes.size()), mode_(mode) {}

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
  bool salvaging() const { return mode_ == ReadMode::kSalvage; }

  void Fail(Problem problem, std::uint64_t offset, std::uint64_t detail = 0) {
    if (!result_.ok()) return;
    result_.problem = problem;
    result_.offset = offset;
    result_.detail = detail;
  }

  // A subdirectory entered: its path and where its data ends.
  struct Level {
    std::string path;
    std::uint64_t bound = 0;
  };

  std::string Directory() const {
    return levels_.empty() ? std::string() : levels_.back().path;
  }

  void ReadMembersAndRecords() {
    std::uint64_t at = 0;
    // Salvaging: the offset the last search for a header started from, so
    // that every search starts further on and the walk always ends.
    std::uint64_t searched_from = 0;
    while (true) {
      Parsed parsed = ParseAt(at);
      switch (parsed.kind) {
        case Parsed::Kind::kMember:
          parsed.entry.directory = Directory();
          result_.layout.members.push_back(std::move(parsed.entry));
          at = parsed.next;
          continue;
        case Parsed::Kind::kDirectory:
          if (levels_.size() == kMaxDepth) {
            parsed.problem = Problem::kTooDeep;
            break;
          }
          EnterDirectory(parsed);
          at = parsed.next;
          continue;
        case Parsed::Kind::kLevelEnd:
        case Parsed::Kind::kEnd:
          // The end of a subdirectory's archive, whichever marker ends it;
          // at the top, 1A 00 or the end of a Spark archive.
          if (!levels_.empty()) {
            levels_.pop_back();
            at = parsed.next;
            continue;
          }
          if (parsed.end_byte == kSubdirectoryEnd) {
            parsed.problem = Problem::kMissingHeader;
            break;
          }
          result_.layout.end_marker_offset = at;
          ReadRecords(at + 2);
          return;
        case Parsed::Kind::kProblem:
          break;
      }
      if (!salvaging() || !result_.ok() ||
          (at == 0 && result_.layout.members.empty() &&
           parsed.problem == Problem::kNotAnArchive)) {
        Fail(parsed.problem == Problem::kNone ? Problem::kMissingHeader
                                              : parsed.problem,
             at, parsed.detail);
        return;
      }
      // A header that is not where the member before it says it should be
      // may lie inside that member's data, if its size was damaged: the
      // search starts there.
      std::uint64_t from = at + 1;
      if (parsed.problem == Problem::kMissingHeader &&
          !result_.layout.members.empty() &&
          result_.layout.members.back().header_offset < at) {
        from = result_.layout.members.back().data_offset;
      }
      from = std::max(from, searched_from + 1);
      searched_from = from;
      const std::uint64_t found = FindHeader(from);
      if (!result_.ok()) return;
      result_.layout.damages.push_back(
          {parsed.problem, at, parsed.detail, found});
      if (found == size_) return;
      at = found;
    }
  }

  void EnterDirectory(const Parsed& parsed) {
    const MemberHeader& header = parsed.entry.header;
    Level level{Directory() + header.name + "\\", parsed.bound};
    result_.layout.directories.push_back({level.path, header.date, header.time,
                                          parsed.entry.header_offset,
                                          parsed.entry.spark});
    levels_.push_back(std::move(level));
  }

  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (bytes_.ReadAt(offset, out)) return true;
    Fail(Problem::kUnreadable, offset);
    return false;
  }

  static Parsed Problematic(Problem problem, std::uint64_t detail = 0) {
    Parsed parsed;
    parsed.problem = problem;
    parsed.detail = detail;
    return parsed;
  }

  // What lies at `at`, read without changing the layout.
  Parsed ParseAt(std::uint64_t at) {
    if (at >= size_) return Problematic(Problem::kMissingEndMarker);
    std::array<std::uint8_t, kLongHeaderSize + kSparkExtraSize> raw{};
    const auto available = static_cast<std::size_t>(
        std::min<std::uint64_t>(size_ - at, raw.size()));
    if (!Read(at, std::span(raw).first(available))) {
      return Problematic(Problem::kUnreadable);
    }
    if (raw[0] != kHeaderMarker) {
      return Problematic(at == 0 ? Problem::kNotAnArchive
                                 : Problem::kMissingHeader);
    }
    if (available < 2) return Problematic(Problem::kMissingEndMarker);
    const std::uint8_t byte = raw[1];
    if (byte == kEndOfArchive || byte == kSparkEnd ||
        byte == kSubdirectoryEnd) {
      Parsed parsed;
      parsed.kind =
          byte == kEndOfArchive ? Parsed::Kind::kEnd : Parsed::Kind::kLevelEnd;
      parsed.end_byte = byte;
      parsed.next = at + 2;
      return parsed;
    }
    return ParseHeaderAt(at, byte, std::span(raw).first(available));
  }

  Parsed ParseHeaderAt(std::uint64_t at, std::uint8_t byte,
                       std::span<const std::uint8_t> raw) {
    const bool spark = (byte & kSparkBit) != 0;
    const bool directory = byte == kSubdirectory;
    const std::uint8_t method = spark ? byte & ~kSparkBit : byte;
    const MethodInfo* info = FindMethod(method);
    if (info == nullptr && !directory && byte != kSparkCompressed) {
      return Problematic(Problem::kUnknownMethod, byte);
    }
    const bool short_form =
        info != nullptr && info->header == HeaderForm::kShort;
    const std::size_t header_size =
        (short_form ? kShortHeaderSize : kLongHeaderSize) +
        (spark ? kSparkExtraSize : 0);
    if (raw.size() < header_size) return Problematic(Problem::kTruncatedHeader);
    Parsed parsed;
    MemberEntry& entry = parsed.entry;
    entry.header_offset = at;
    entry.data_offset = at + header_size;
    entry.spark = spark;
    MemberHeader& header = entry.header;
    header.method = method;
    const auto name_field = raw.subspan(kNameAt, kNameFieldSize);
    const auto nul = std::find(name_field.begin(), name_field.end(), 0);
    if (nul == name_field.end() || nul == name_field.begin()) {
      if (!salvaging()) return Problematic(Problem::kBadName);
      entry.name_damaged = true;
    }
    header.name.assign(name_field.begin(), nul);
    header.packed_size = Long(raw, kPackedSizeAt);
    header.date = Word(raw, kDateAt);
    header.time = Word(raw, kTimeAt);
    header.crc = Word(raw, kCrcAt);
    header.original_size =
        short_form ? header.packed_size : Long(raw, kOriginalSizeAt);
    const std::uint64_t bound = levels_.empty() ? size_ : levels_.back().bound;
    if (entry.data_offset > bound ||
        bound - entry.data_offset < header.packed_size) {
      return Problematic(Problem::kDataPastEnd, header.packed_size);
    }
    parsed.next = entry.data_offset + header.packed_size;
    const bool spark_directory =
        spark && method == MethodByte(Method::kStored) &&
        (Long(raw, header_size - kSparkExtraSize) & kSparkTypeMask) ==
            kSparkArchiveType;
    if (directory || spark_directory) {
      parsed.kind = Parsed::Kind::kDirectory;
      parsed.bound = parsed.next;
      parsed.next = entry.data_offset;
      return parsed;
    }
    if (info != nullptr) {
      if (info->stored && header.original_size != header.packed_size) {
        return Problematic(Problem::kStoredSizesDiffer);
      }
      if (header.original_size >
          info->max_expansion * std::uint64_t{header.packed_size}) {
        return Problematic(Problem::kImpossibleSize, header.original_size);
      }
    }
    parsed.kind = Parsed::Kind::kMember;
    return parsed;
  }

  // Whether what lies at `at` looks like a header in its place: one that
  // parses and is followed by the next header's marker (or the file's
  // end), or an end marker at the end of the file or before records.
  bool PlausibleAt(std::uint64_t at) {
    const Parsed parsed = ParseAt(at);
    std::uint64_t next = 0;
    switch (parsed.kind) {
      case Parsed::Kind::kMember:
        if (parsed.entry.name_damaged) return false;
        next = parsed.next;
        break;
      case Parsed::Kind::kDirectory:
        next = parsed.next;
        break;
      case Parsed::Kind::kEnd:
        if (parsed.next == size_) return true;
        return ByteAt(parsed.next) == kRecordMarker;
      case Parsed::Kind::kLevelEnd:
      case Parsed::Kind::kProblem:
        return false;
    }
    return next == size_ || ByteAt(next) == kHeaderMarker;
  }

  int ByteAt(std::uint64_t offset) {
    std::uint8_t byte = 0;
    if (!bytes_.ReadAt(offset, std::span(&byte, 1))) return -1;
    return byte;
  }

  // The first offset from `from` where a header plausibly lies; the size
  // of the file when there is none.
  std::uint64_t FindHeader(std::uint64_t from) {
    std::vector<std::uint8_t> chunk;
    for (std::uint64_t start = from; start < size_; start += chunk.size()) {
      chunk.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(kScanChunk, size_ - start)));
      if (!Read(start, chunk)) return size_;
      for (std::size_t index = 0; index < chunk.size(); ++index) {
        if (chunk[index] == kHeaderMarker && PlausibleAt(start + index)) {
          return start + index;
        }
      }
    }
    return size_;
  }

  // The extended records after the end marker. Bytes that do not read as
  // records up to FE 00 are no part of the archive, as other readers take
  // them: the rest of an older file, which can begin with FE by chance.
  void ReadRecords(std::uint64_t start) {
    if (start == size_) return;  // 1A 00 alone ends the archive
    std::vector<ExtendedRecord> records;
    std::uint64_t at = start;
    std::uint64_t after = 0;
    if (ReadRecordRun(at, records, after)) {
      result_.layout.has_trailer = true;
      result_.layout.records = std::move(records);
      result_.layout.bytes_after_end = size_ - after;
    } else if (result_.ok()) {
      result_.layout.bytes_after_end = size_ - start;
    }
  }

  // Records from `at` to FE 00; `after` is the offset after FE 00. False
  // when the bytes are no such run.
  bool ReadRecordRun(std::uint64_t at, std::vector<ExtendedRecord>& records,
                     std::uint64_t& after) {
    while (true) {
      if (size_ - at < 2) return false;
      std::array<std::uint8_t, kRecordHeaderSize> raw{};
      const auto available = static_cast<std::size_t>(
          std::min<std::uint64_t>(size_ - at, kRecordHeaderSize));
      if (!Read(at, std::span(raw).first(available))) return false;
      if (raw[0] != kRecordMarker) return false;
      if (raw[1] == 0) {
        after = at + 2;
        return true;
      }
      if (available < kRecordHeaderSize) return false;
      ExtendedRecord record;
      record.offset = at;
      record.type = raw[1];
      record.member = Word(raw, 2);
      const std::uint32_t length = Long(raw, 4);
      if (size_ - (at + kRecordHeaderSize) < length ||
          record.member > result_.layout.members.size()) {
        return false;
      }
      record.data.resize(length);
      if (!Read(at + kRecordHeaderSize, record.data)) return false;
      records.push_back(std::move(record));
      at += kRecordHeaderSize + length;
    }
  }

  const ArchiveBytes& bytes_;
  const std::uint64_t size_;
  const ReadMode mode_;
  std::vector<Level> levels_;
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

LayoutResult ReadLayout(const ArchiveBytes& bytes, ReadMode mode) {
  return LayoutReader(bytes, mode).Read();
}

std::uint64_t MaxOriginalSize(std::uint8_t method, std::uint32_t packed_size) {
  const MethodInfo* info = FindMethod(method);
  if (info == nullptr) return UINT32_MAX;
  return info->max_expansion * std::uint64_t{packed_size};
}

std::string DescribeDamage(const Damage& damage) {
  LayoutResult result;
  result.problem = damage.problem;
  result.offset = damage.offset;
  result.detail = damage.detail;
  return DescribeProblem(result);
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
    case Problem::kTooDeep:
      return "damaged: the subdirectory entry " + at +
             " lies within too many others";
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
