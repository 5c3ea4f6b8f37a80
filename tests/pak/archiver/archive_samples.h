// Archives for the tests of pak's commands: the ARC fixtures made by
// Debian's arc, archives of stored members made here, and what an archive's
// members decode to.
#ifndef KELVARO_TESTS_ARCHIVER_ARCHIVE_SAMPLES_H_
#define KELVARO_TESTS_ARCHIVER_ARCHIVE_SAMPLES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pak/archiver/member_reading.h"
#include "pak/format/container.h"
#include "pak/format/crc16.h"

namespace kelvaro::archiver::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFixture(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(KELVARO_FIXTURES_DIR) / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes TextBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

struct SampleMember {
  std::string name;
  Bytes data;
};

// 30 June 1989, 14:37:52.
inline constexpr std::uint16_t kSampleDate = (9 << 9) | (6 << 5) | 30;
inline constexpr std::uint16_t kSampleTime = (14 << 11) | (37 << 5) | 26;

// An ARC archive of stored members (no PAK trailer unless records are
// given).
inline Bytes StoredArchive(const std::vector<SampleMember>& members,
                           const std::vector<pak::ExtendedRecord>& records = {},
                           bool trailer = false) {
  std::vector<pak::MemberToWrite> to_write;
  for (const SampleMember& member : members) {
    pak::MemberHeader header;
    header.method = 2;
    header.name = member.name;
    header.date = kSampleDate;
    header.time = kSampleTime;
    header.crc = pak::Crc16(member.data);
    header.original_size = static_cast<std::uint32_t>(member.data.size());
    to_write.push_back({header, member.data});
  }
  Bytes archive = pak::WritePakArchive(to_write, records);
  if (!trailer && records.empty()) archive.resize(archive.size() - 2);
  return archive;
}

inline pak::ExtendedRecord MakeRecord(pak::RecordType type,
                                      std::uint16_t member,
                                      const std::string& data) {
  pak::ExtendedRecord record;
  record.type = static_cast<std::uint8_t>(type);
  record.member = member;
  record.data = TextBytes(data);
  return record;
}

struct DecodedArchive {
  pak::ArchiveLayout layout;
  std::vector<Bytes> data;  // of each member
};

// Every member of `archive` decoded and checked; fails the test if any is
// not.
inline DecodedArchive DecodeAll(const Bytes& archive) {
  DecodedArchive decoded;
  const pak::MemoryBytes bytes(archive);
  pak::LayoutResult result = pak::ReadLayout(bytes);
  EXPECT_TRUE(result.ok()) << pak::DescribeProblem(result);
  decoded.layout = std::move(result.layout);
  for (const pak::MemberEntry& entry : decoded.layout.members) {
    DecodedMember member = ReadAndDecode(bytes, entry);
    EXPECT_TRUE(member.ok()) << member.problem;
    decoded.data.push_back(std::move(member.data));
  }
  return decoded;
}

}  // namespace kelvaro::archiver::testing

#endif  // KELVARO_TESTS_ARCHIVER_ARCHIVE_SAMPLES_H_
