/*
 * Implements a DOS-like directory search, and the reading and writing of attributes and stamps,
 * over the errno results of the file system. A search lists its directory once, filters the
 * entries by name template and attribute mask, and hands the matches to record_; later steps and
 * the queries for a found entry's name, size and stamp work on that record alone. The queries
 * therefore belong after a step that reported success. When reading a file's attribute or stamp
 * fails, a device failure raises and any other failure is reported as -1.
 */
#include "dosfs/dos_file_services.h"

#include <cerrno>

#include "dos/dos_attributes.h"
#include "dos/dos_path.h"
#include "dosfs/device_errors.h"
#include "dosfs/dos_pattern.h"
#include "errors/critical_error.h"
#include "errors/error_number.h"

namespace kelvaro::dosfs {
namespace {

// Search results as DOS gives them.
constexpr std::int16_t kFound = 0;
constexpr std::int16_t kNoMatch = 2;
constexpr std::int16_t kPathNotFound = 3;
constexpr std::int16_t kNoMoreEntries = 18;
constexpr std::int16_t kEmptyPattern = -1;
constexpr std::int16_t kFailed = -1;

constexpr std::uint8_t kMaskedBits =
    platform::kDosHidden | platform::kDosSystem | platform::kDosDirectory;

// An entry is listed when every one of its hidden, system and directory
// bits is also in the mask; read-only and archive never keep it out.
bool PassesMask(std::uint8_t attribute, std::uint8_t mask) {
  // What remains are the guarded bits the entry has and the mask lacks. A hidden directory
  // searched with only the directory bit in the mask keeps its hidden bit here, so it is left out.
  return (attribute & kMaskedBits & ~mask) == 0;
}

// Keeps the 16 bits and changes only their reading: 0xFFFF becomes -1.
std::int16_t AsSigned(std::uint16_t word) {
  return static_cast<std::int16_t>(word);
}

}  // namespace

void DosFileServices::RaiseOnDeviceFailure(int error, bool writing) {
  RaiseIfDeviceFailure(error, writing ? Access::kWrite : Access::kRead, files_);
}

// A directory that is there but cannot be read is no empty directory: its
// entries would vanish from the run without a word. Access refused raises
// 75 as a change of directory does; any other failure is the device's.
void DosFileServices::RaiseUnlessNotFound(int error) {
  // These errnos mean that the path leads to no directory, the one case that returns, so that the
  // caller can answer with a result value.
  if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) return;
  // Device failures are sorted out before the general failure at the end, which would otherwise
  // hide their more exact codes.
  RaiseOnDeviceFailure(error, false);
  if (error == EACCES || error == EPERM) RaiseError(kPathFileAccessError);
  RaiseCriticalError(CriticalError{CriticalErrorCode::kGeneralFailure},
                     [this] { files_.FlushDrives(); });
}

void DosFileServices::FindFirstEntry(const std::string& pattern,
                                     const std::int16_t& attribute_mask,
                                     std::int16_t& result) {
  const std::string_view text = platform::UpToZeroByte(pattern);
  // Returns before the record is touched, so an empty pattern leaves an earlier search in progress
  // and FindNextEntry can go on with it.
  if (text.empty()) {
    result = kEmptyPattern;
    return;
  }
  const platform::DosSearchPattern split = platform::SplitSearchPattern(text);
  // From here on a search in progress is given up, found or not.
  record_.Abandon();
  // A pattern without a file part is answered as a missing path, without reading the directory.
  if (split.file_pattern.empty()) {
    result = kPathNotFound;
    return;
  }
  std::vector<platform::DosDirectoryEntry> entries;
  if (const int error = files_.ListDirectory(split.directory, &entries)) {
    RaiseUnlessNotFound(error);
    result = kPathNotFound;
    return;
  }

  const std::string pattern_template = DosTemplate(split.file_pattern);
  // Only the low byte counts: a mask of -1 becomes 0xFF and lets every attribute pass.
  const auto mask = static_cast<std::uint8_t>(attribute_mask & 0xFF);
  std::vector<platform::DosDirectoryEntry> matching;
  for (platform::DosDirectoryEntry& entry : entries) {
    // The name is tested before the mask, so that the counts of unlisted entries cover only names
    // the pattern asked for.
    if (!MatchesPattern(pattern_template, entry.dos_name)) continue;
    if (PassesMask(entry.attribute, mask)) {
      matching.push_back(std::move(entry));
    } else {
      CountNotListed(entry);
    }
  }
  // The record needs a drive even when the directory text does not parse; the default drive then
  // stands for it.
  const std::optional<platform::DosPathParts> parts =
      platform::ParseDosPath(split.directory, files_.Drives().DefaultDrive());
  record_.Start(parts ? parts->drive : files_.Drives().DefaultDrive(),
                pattern_template, mask, std::move(matching));
  // The first match is taken at once, so the found-entry queries can follow directly. A directory
  // that was listed but had no match gives 2, unlike the 3 of a missing path.
  result = record_.TakeNext() ? kFound : kNoMatch;
}

// The host type decides before the attribute, so a link that is also hidden counts once, as a
// link. An ordinary directory kept out only by its directory bit is counted nowhere.
void DosFileServices::CountNotListed(const platform::DosDirectoryEntry& entry) {
  switch (entry.host_type) {
    case platform::HostEntryType::kLink:
      ++not_listed_.links;
      return;
    case platform::HostEntryType::kSpecial:
      ++not_listed_.special;
      return;
    case platform::HostEntryType::kFileOrDirectory:
      // Hidden or system by its name or its stored attribute; a volume
      // label, which the host has none of, is no entry to count.
      if ((entry.attribute & 0x06) != 0) ++not_listed_.hidden;
      return;
  }
}

void DosFileServices::FindNextEntry(std::int16_t& result) {
  // Takes entries as the first step does, but running out here gives 18 instead of 2.
  result = record_.TakeNext() ? kFound : kNoMoreEntries;
}

void DosFileServices::GetFoundName(std::string& name, std::int16_t& length) {
  // The caller supplies the room: a string shorter than the name field less one is left untouched
  // and answered with length -1.
  if (name.size() < SearchRecord::kNameField - 1) {
    length = -1;
    return;
  }
  const std::string_view found = record_.Name();
  // Overwrites only the front of the caller's string. Characters behind the found name stay, so
  // length is what tells where the name ends.
  name.replace(0, found.size(), found);
  length = static_cast<std::int16_t>(found.size());
}

void DosFileServices::GetFoundAttribute(std::int16_t& attribute) {
  attribute = record_.Attribute();
}

void DosFileServices::GetFoundSize(std::int16_t& low, std::int16_t& high) {
  // The size is split into two words that are signed only in type. A size of 100000 (0x186A0)
  // gives low -31072 (0x86A0) and high 1, so low must be read as unsigned when the two are joined.
  low = AsSigned(static_cast<std::uint16_t>(record_.Size() & 0xFFFF));
  high = AsSigned(static_cast<std::uint16_t>(record_.Size() >> 16));
}

void DosFileServices::GetFoundTime(std::int16_t& hour, std::int16_t& minute,
                                   std::int16_t& second) {
  // A time word of 0x6D4F, for example, unpacks to 13:42:30, its low five bits holding 15 units of
  // two seconds.
  const platform::StampFields fields =
      platform::UnpackStamp({record_.Date(), record_.Time()});
  hour = static_cast<std::int16_t>(fields.hour);
  minute = static_cast<std::int16_t>(fields.minute);
  second = static_cast<std::int16_t>(fields.second);
}

void DosFileServices::GetFoundDate(std::int16_t& month, std::int16_t& day,
                                   std::int16_t& year) {
  const platform::StampFields fields =
      platform::UnpackStamp({record_.Date(), record_.Time()});
  month = static_cast<std::int16_t>(fields.month);
  day = static_cast<std::int16_t>(fields.day);
  year = static_cast<std::int16_t>(fields.year);
}

void DosFileServices::GetFileAttribute(const std::string& name,
                                       std::int16_t& attribute) {
  std::uint8_t found = 0;
  if (const int error =
          files_.GetAttribute(platform::UpToZeroByte(name), &found)) {
    RaiseOnDeviceFailure(error, false);
    attribute = kFailed;
    return;
  }
  attribute = found;
}

void DosFileServices::SetFileAttribute(const std::string& name,
                                       const std::int16_t& attribute) {
  const int error =
      files_.SetAttribute(platform::UpToZeroByte(name),
                          static_cast<std::uint8_t>(attribute & 0xFF));
  RaiseOnDeviceFailure(error, true);
}

void DosFileServices::GetFileDate(const std::string& name, std::int16_t& month,
                                  std::int16_t& day, std::int16_t& year) {
  platform::DosStamp stamp;
  if (const int error =
          files_.ReadStamp(platform::UpToZeroByte(name), &stamp)) {
    RaiseOnDeviceFailure(error, false);
    // Only month reports the failure; day and year keep what the caller had in them, so month has
    // to be tested first.
    month = kFailed;
    return;
  }
  const platform::StampFields fields = platform::UnpackStamp(stamp);
  // The results are written through references, so if a caller passes one variable for several of
  // them, the last one written, month, is what it sees.
  day = static_cast<std::int16_t>(fields.day);
  year = static_cast<std::int16_t>(fields.year);
  month = static_cast<std::int16_t>(fields.month);
}

void DosFileServices::GetFileTime(const std::string& name, std::int16_t& hour,
                                  std::int16_t& minute, std::int16_t& second) {
  platform::DosStamp stamp;
  if (const int error =
          files_.ReadStamp(platform::UpToZeroByte(name), &stamp)) {
    RaiseOnDeviceFailure(error, false);
    // As with the date, only the first result carries the failure; minute and second stay
    // unchanged.
    hour = kFailed;
    return;
  }
  const platform::StampFields fields = platform::UnpackStamp(stamp);
  hour = static_cast<std::int16_t>(fields.hour);
  second = static_cast<std::int16_t>(fields.second);
  minute = static_cast<std::int16_t>(fields.minute);
}

// The parameter month is both input and result: it keeps its value on success and turns to -1 on
// failure, so a caller that retries must set it again.
void DosFileServices::SetFileDateTime(
    const std::string& name, std::int16_t& month, const std::int16_t& day,
    const std::int16_t& year, const std::int16_t& hour,
    const std::int16_t& minute, const std::int16_t& second) {
  // The check has to precede PackStamp, which shifts fields together without masking: a month of
  // 16 would spill into the year bits. It also turns a year of 95 into 1995 and a second of 59
  // into 58.
  const std::optional<platform::StampFields> fields =
      platform::CheckedStampFields(month, day, year, hour, minute, second);
  if (!fields) {
    month = kFailed;
    return;
  }
  if (const int error = files_.WriteStamp(platform::UpToZeroByte(name),
                                          platform::PackStamp(*fields))) {
    // Passed as a write, so that a read-only medium raises as a device failure instead of ending
    // as -1.
    RaiseOnDeviceFailure(error, true);
    month = kFailed;
  }
}

}  // namespace kelvaro::dosfs
