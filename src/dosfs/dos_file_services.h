// The program's own low-level operations on DOS: the directory search with
// its private search record, file attributes and date and time stamps. Every
// parameter is passed by reference; names and patterns are taken up to their
// first zero byte, which the caller appends. None of these operations prints
// anything; device failures raise run-time errors from inside the operation,
// and so does a directory to search that is there but cannot be read (75
// when access is refused); every other failure comes back as a result
// value.
#ifndef KELVARO_DOSFS_DOS_FILE_SERVICES_H_
#define KELVARO_DOSFS_DOS_FILE_SERVICES_H_

#include <cstdint>
#include <string>

#include "dosfs/search_record.h"
#include "platform/files/file_system.h"

namespace kelvaro::dosfs {

// What the searches so far matched but did not list: hidden and system
// entries, symbolic links and other special files of the host (devices,
// FIFOs, sockets), which the DOS view shows as system entries.
struct NotListed {
  std::uint64_t hidden = 0;
  std::uint64_t links = 0;
  std::uint64_t special = 0;
};

// The search takes a snapshot of the one directory a pattern names when it
// starts and hands out its entries one by one from the private search record,
// so that no descriptor stays open between two steps and nothing done between
// them (a child that renames entries of the directory included) makes it repeat
// or skip an entry.
class DosFileServices {
 public:
  explicit DosFileServices(platform::FileSystem& files) : files_(files) {}

  void FindFirstEntry(const std::string& pattern,
                      const std::int16_t& attribute_mask, std::int16_t& result);
  void FindNextEntry(std::int16_t& result);
  void GetFoundName(std::string& name, std::int16_t& length);
  void GetFoundAttribute(std::int16_t& attribute);
  void GetFoundSize(std::int16_t& low, std::int16_t& high);
  void GetFoundTime(std::int16_t& hour, std::int16_t& minute,
                    std::int16_t& second);
  void GetFoundDate(std::int16_t& month, std::int16_t& day, std::int16_t& year);

  // Counted over every search since the start, for the run's summary.
  const NotListed& not_listed() const { return not_listed_; }

  // A name that reaches no entry reads the attribute -1, which no entry
  // has (an attribute is a byte, 0 to 255).
  void GetFileAttribute(const std::string& name, std::int16_t& attribute);
  void SetFileAttribute(const std::string& name, const std::int16_t& attribute);
  void GetFileDate(const std::string& name, std::int16_t& month,
                   std::int16_t& day, std::int16_t& year);
  void GetFileTime(const std::string& name, std::int16_t& hour,
                   std::int16_t& minute, std::int16_t& second);
  // Values outside the ranges (the month -1 of a failed read, day 0, hour
  // 24, ...) write nothing and give the month -1.
  void SetFileDateTime(const std::string& name, std::int16_t& month,
                       const std::int16_t& day, const std::int16_t& year,
                       const std::int16_t& hour, const std::int16_t& minute,
                       const std::int16_t& second);

 private:
  // Raises the run-time error of a device failure; returns for any other
  // errno.
  void RaiseOnDeviceFailure(int error, bool writing);
  void CountNotListed(const platform::DosDirectoryEntry& entry);
  // Raises the run-time error of a directory that cannot be listed for any
  // reason but its absence.
  void RaiseUnlessNotFound(int error);

  platform::FileSystem& files_;
  SearchRecord record_;
  NotListed not_listed_;
};

}  // namespace kelvaro::dosfs

#endif  // KELVARO_DOSFS_DOS_FILE_SERVICES_H_
