/*
 * Writes extracted files and directories to the host, resolving names below the starting path
 * against directories held open as descriptors. OpenExtractionDirectory and
 * MakeExtractionDirectory yield the first such object, and Subdirectory yields a further one per
 * level, with a descriptor of its own. A file is created through CreateArmed, which sets up its
 * removal on a signal, and then filled, stamped and closed by Fill; CreateFile does this under the
 * final name, ReplaceFile under a hidden one that it renames at the end. Failures leave their
 * reason in *error and return false or null.
 */
#include "platform/archive_files/extraction_directory-posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/archive_files/claimed_temporary-posix.h"
#include "platform/archive_files/signal_cleanup-posix.h"
#include "platform/archive_files/write_all-posix.h"
#include "platform/descriptor/unique_descriptor.h"

namespace kelvaro::platform {
namespace {

std::string Because(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The host time of DOS date and time words read as local time, or nothing
// for words that hold no real moment (month 0, 31 February, 25 o'clock).
std::optional<std::time_t> LocalTimeOf(std::uint16_t date, std::uint16_t time) {
  struct tm fields = {};
  // DOS years count from 1980 and tm_year from 1900, hence the 80; months become zero-based. Date
  // 0x5A6F holds 45, 3 and 15, which is 15 March 2025, with tm_year 125 and tm_mon 2.
  fields.tm_year = 80 + (date >> 9);
  fields.tm_mon = ((date >> 5) & 0x0F) - 1;
  fields.tm_mday = date & 0x1F;
  fields.tm_hour = time >> 11;
  fields.tm_min = (time >> 5) & 0x3F;
  fields.tm_sec = (time & 0x1F) * 2;
  fields.tm_isdst = -1;  // as the zone has it on that day
  // Checked before mktime, which would turn 31 February into a day in March instead of failing.
  // The month comes first because DaysInMonth indexes its table by it; the five bits of seconds
  // can reach 62.
  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 ||
      fields.tm_mday > DaysInMonth(1900 + fields.tm_year, fields.tm_mon + 1) ||
      fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 59) {
    return std::nullopt;
  }
  const std::time_t host_time = std::mktime(&fields);
  // -1 would be a second before 1970, which no DOS year can give, so here it means failure alone.
  if (host_time == static_cast<std::time_t>(-1)) return std::nullopt;
  return host_time;
}

class HostExtractionDirectory : public ExtractionDirectory {
 public:
  explicit HostExtractionDirectory(UniqueDescriptor fd) : fd_(std::move(fd)) {}

  std::unique_ptr<ExtractionDirectory> Subdirectory(
      const std::string& name, std::string* error) override {
    if (::mkdirat(fd_.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = Because("cannot make the directory " + name, errno);
      return nullptr;
    }
    UniqueDescriptor below(
        ::openat(fd_.get(), name.c_str(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // mkdirat passed over an entry that existed, so a plain file or a link is refused here; a link
    // may come back as either error.
    if (!below.valid()) {
      *error = errno == ELOOP || errno == ENOTDIR
                   ? name + " exists and is no directory"
                   : Because("cannot open the directory " + name, errno);
      return nullptr;
    }
    return std::make_unique<HostExtractionDirectory>(std::move(below));
  }

  bool CreateFile(const std::string& name, std::span<const std::uint8_t> bytes,
                  std::uint16_t dos_date, std::uint16_t dos_time,
                  std::string* error) override {
    std::unique_ptr<SignalCleanup> cleanup;
    UniqueDescriptor file = CreateArmed(name, cleanup);
    if (!file.valid()) {
      *error = errno == EEXIST ? name + " exists already; skipped"
                               : Because("cannot create " + name, errno);
      return false;
    }
    return Fill(std::move(file), name, bytes, dos_date, dos_time, error);
  }

  // Written in full under a hidden name first, so that the file replaced
  // stays whole until the new one takes its name in one step.
  bool ReplaceFile(const std::string& name, std::span<const std::uint8_t> bytes,
                   std::uint16_t dos_date, std::uint16_t dos_time,
                   std::string* error) override {
    // The rename would refuse a directory too, but only after all the bytes were written. A link
    // is not followed, so it is the link that gets replaced; a missing name goes ahead.
    struct stat present = {};
    if (::fstatat(fd_.get(), name.c_str(), &present, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISDIR(present.st_mode)) {
      *error = name + " exists and is a directory; not replaced";
      return false;
    }
    std::string hidden;
    std::unique_ptr<SignalCleanup> cleanup;
    UniqueDescriptor file = CreateHidden(hidden, cleanup, error);
    if (!file.valid()) return false;
    if (!Fill(std::move(file), hidden, bytes, dos_date, dos_time, error)) {
      return false;
    }
    if (::renameat(fd_.get(), hidden.c_str(), fd_.get(), name.c_str()) != 0) {
      *error = Because("cannot replace " + name, errno);
      ::unlinkat(fd_.get(), hidden.c_str(), 0);
      return false;
    }
    return true;
  }

  // A link counts even when what it points to is missing.
  bool Exists(const std::string& name) override {
    struct stat present = {};
    return ::fstatat(fd_.get(), name.c_str(), &present, AT_SYMLINK_NOFOLLOW) ==
           0;
  }

 private:
  // Writes and stamps the file just created as `name`, armed by the
  // caller for removal on Ctrl+C meanwhile; removes it again if that fails.
  bool Fill(UniqueDescriptor file, const std::string& name,
            std::span<const std::uint8_t> bytes, std::uint16_t dos_date,
            std::uint16_t dos_time, std::string* error) {
    // The order matters: writing would move the modification time, so the stamp follows it, and
    // the close comes last because some file systems report a failed write only then.
    if (!WriteAll(file.get(), bytes) ||
        !Stamp(file.get(), dos_date, dos_time) || file.Close() != 0) {
      *error = Because("cannot write " + name, errno);
      ::unlinkat(fd_.get(), name.c_str(), 0);
      return false;
    }
    return true;
  }

  // A new file `name`, armed for removal by a signal from the moment it
  // exists; errno tells why there is none (EEXIST: the name is taken).
  UniqueDescriptor CreateArmed(const std::string& name,
                               std::unique_ptr<SignalCleanup>& cleanup) {
    SignalCleanup::CreationWindow window;
    // Nothing is created in this case; CreateHidden retries only on EEXIST, so EINTR stops it at
    // once.
    if (window.ending()) {
      errno = EINTR;
      return UniqueDescriptor();
    }
    UniqueDescriptor file(
        ::openat(fd_.get(), name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Saved because arming the cleanup may change errno, which both callers read afterwards.
    const int create_error = errno;
    if (file.valid())
      cleanup = std::make_unique<SignalCleanup>(fd_.get(), name);
    errno = create_error;
    return file;
  }

  UniqueDescriptor CreateHidden(std::string& name,
                                std::unique_ptr<SignalCleanup>& cleanup,
                                std::string* error) {
    // Apart from the numbers of replacements and new archives.
    static unsigned next_number = 1u << 31;
    // Names already taken are stepped over: for process 4242 the first is
    // ".pak-4242-2147483648.tmp", the next ends in 649.tmp. Another error ends the search, as a
    // new number would not help.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
      name = TemporaryName(::getpid(), next_number++);
      UniqueDescriptor file = CreateArmed(name, cleanup);
      if (file.valid() || errno != EEXIST) {
        if (!file.valid()) *error = Because("cannot create a file", errno);
        return file;
      }
    }
    *error = "cannot create a file: every name is taken";
    return UniqueDescriptor();
  }

  static bool Stamp(int fd, std::uint16_t dos_date, std::uint16_t dos_time) {
    const std::optional<std::time_t> moment = LocalTimeOf(dos_date, dos_time);
    // Words that hold no real moment are no failure: the file keeps the time it was written.
    if (!moment) return true;
    const struct timespec times[2] = {{*moment, 0}, {*moment, 0}};
    return ::futimens(fd, times) == 0;
  }

  UniqueDescriptor fd_;
};

}  // namespace

std::unique_ptr<ExtractionDirectory> OpenExtractionDirectory(
    const std::string& path, std::string* error) {
  UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = Because("cannot open the directory", errno);
    return nullptr;
  }
  return std::make_unique<HostExtractionDirectory>(std::move(fd));
}

std::unique_ptr<ExtractionDirectory> MakeExtractionDirectory(
    const std::string& path, std::string* error) {
  // Each directory of the path in turn, from the first: one that exists
  // already is fine, whatever made it.
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    ::mkdir(path.substr(0, end).c_str(), 0777);
  }
  // Failures in the loop went unread; a missing parent shows up here as ENOENT. EEXIST may also
  // mean a plain file, which O_DIRECTORY refuses in the open that follows.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = Because("cannot make the directory", errno);
    return nullptr;
  }
  return OpenExtractionDirectory(path, error);
}

}  // namespace kelvaro::platform
