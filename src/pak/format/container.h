// The layout of an ARC or PAK archive: a row of members, each a header and
// its packed bytes, closed by the end marker 1A 00; a PAK archive follows
// that with extended records (remarks, paths), closed by FE 00. Reading
// checks every size against the bytes that are really there, so that no
// number from a header decides an allocation by itself. Pure: the bytes
// come through ArchiveBytes, which a caller backs by memory or by a file.
#ifndef KELVARO_PAK_FORMAT_CONTAINER_H_
#define KELVARO_PAK_FORMAT_CONTAINER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pak/format/methods.h"
#include "pak/format/problem.h"

namespace kelvaro::pak {

inline constexpr std::uint8_t kHeaderMarker = 0x1A;
inline constexpr std::uint8_t kEndOfArchive = 0x00;
inline constexpr std::uint8_t kRecordMarker = 0xFE;
inline constexpr std::size_t kNameFieldSize = 13;  // 12 characters and a NUL
inline constexpr std::size_t kMaxNameLength = kNameFieldSize - 1;

struct MemberHeader {
  std::uint8_t method = 0;
  std::string name;  // the bytes of the name field before its NUL
  std::uint32_t packed_size = 0;
  std::uint16_t date = 0;  // DOS date word
  std::uint16_t time = 0;  // DOS time word
  std::uint16_t crc = 0;   // CRC-16 of the original bytes
  std::uint32_t original_size = 0;
  friend bool operator==(const MemberHeader&, const MemberHeader&) = default;
};

// A member as it lies in an archive.
struct MemberEntry {
  MemberHeader header;
  std::uint64_t header_offset = 0;
  std::uint64_t data_offset = 0;  // where its packed bytes start
  // The subdirectories it lies in ("SUB\DEEP\"), for a member inside the
  // subdirectory entries of ARC 6 or of Spark; "" at the top.
  std::string directory;
  // A Spark header: the method byte has the high bit set (header.method
  // holds it without), and 12 bytes of load address, execution address
  // and attributes follow the original size.
  bool spark = false;
  // Read when salvaging only: the name field held no NUL, or an empty
  // name; header.name has the bytes there are.
  bool name_damaged = false;
};

// A subdirectory entry (ARC 6 method 0x1E, or a Spark archive within the
// archive): the members after it, up to its end marker, lie in it.
struct DirectoryEntry {
  std::string path;  // "SUB\" or "SUB\DEEP\", with the ones above
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint64_t header_offset = 0;
  bool spark = false;
};

// Damage met while salvaging: what was wrong where, and where reading went
// on (the size of the file when nothing more was found).
struct Damage {
  Problem problem = Problem::kNone;
  std::uint64_t offset = 0;
  std::uint64_t detail = 0;
  std::uint64_t resumed_at = 0;
};

enum class RecordType : std::uint8_t {
  kRemark = 1,  // of the archive (member 0) or of a member
  kPath = 2,    // the directory of a member, such as "SUB\DIR\"
  kSecurityEnvelope = 3,
};

// One extended record after the end marker.
struct ExtendedRecord {
  std::uint8_t type = 0;
  std::uint16_t member = 0;  // 0: the archive; n: the n-th member
  std::vector<std::uint8_t> data;
  std::uint64_t offset = 0;  // of its FE byte; not written
  friend bool operator==(const ExtendedRecord& a, const ExtendedRecord& b) {
    return a.type == b.type && a.member == b.member && a.data == b.data;
  }
};

struct ArchiveLayout {
  std::vector<MemberEntry> members;
  std::uint64_t end_marker_offset = 0;
  // Whether extended records, closed by FE 00, follow the end marker; an
  // ARC archive (and the first PAK version) ends with 1A 00 alone.
  bool has_trailer = false;
  std::vector<ExtendedRecord> records;
  // Bytes after 1A 00 that are no extended records (they start with any
  // byte but FE, or do not read as records to FE 00), or that follow FE 00:
  // left over from an older file, no part of the archive.
  std::uint64_t bytes_after_end = 0;
  std::vector<DirectoryEntry> directories;
  // Only when salvaging; in order of offset.
  std::vector<Damage> damages;
};

enum class ReadMode {
  // The first damage refuses the whole archive.
  kStrict,
  // Damage is noted and reading goes on at the next header that can be
  // found after it; a name without NUL or an empty one is read as it
  // stands. The layout then holds every member that lies whole in the file.
  kSalvage,
};

// Random access to the bytes of an archive.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at `offset`; false when they cannot all be
  // read. Safe to call from several threads at once.
  virtual bool ReadAt(std::uint64_t offset,
                      std::span<std::uint8_t> out) const = 0;
};

// Bytes in memory, which must outlive it.
class MemoryBytes : public ArchiveBytes {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

struct LayoutResult {
  Problem problem = Problem::kNone;  // one of the archive's problems
  std::uint64_t offset = 0;          // of the header, record or byte concerned
  std::uint64_t detail = 0;          // see Problem
  ArchiveLayout layout;              // empty unless ok()
  bool ok() const { return problem == Problem::kNone; }
};

// Walks the member headers to the end marker, then the extended records.
// Salvaging, only an empty file or one without a member header at its start
// fails.
LayoutResult ReadLayout(const ArchiveBytes& bytes,
                        ReadMode mode = ReadMode::kStrict);

// The damage as DescribeProblem words it.
std::string DescribeDamage(const Damage& damage);

// One line without a line end, naming the offset, such as "truncated: the
// member at offset 31 claims 4096 packed bytes, the file has 2 after its
// header".
std::string DescribeProblem(const LayoutResult& result);

// The most original bytes `packed_size` bytes of the method can decode to,
// a bound of the format itself: a header claiming more is damaged. No
// bound (UINT32_MAX) for a byte that names no method.
std::uint64_t MaxOriginalSize(std::uint8_t method, std::uint32_t packed_size);

// The long header of a member (method 1 is never written: its members are
// written as method 2).
void AppendMemberHeader(const MemberHeader& header,
                        std::vector<std::uint8_t>& out);

// The end marker and, after it, the records followed by FE 00.
void AppendEnd(std::span<const ExtendedRecord> records,
               std::vector<std::uint8_t>& out);

// A member to write: its header and packed bytes, which must outlive it.
struct MemberToWrite {
  MemberHeader header;
  std::span<const std::uint8_t> packed;
};

// A whole PAK archive: the members, the end marker, the records, FE 00.
// packed_size in each header is set from `packed`.
std::vector<std::uint8_t> WritePakArchive(
    std::span<const MemberToWrite> members,
    std::span<const ExtendedRecord> records);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_CONTAINER_H_
