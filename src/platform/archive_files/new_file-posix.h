// What a rewritten archive and a new one have in common until they get
// their names: a claimed hidden file beside where they are to be, appended
// to, read back, written out, and removed if it never gets there.
#ifndef KELVARO_PLATFORM_ARCHIVE_FILES_NEW_FILE_POSIX_H_
#define KELVARO_PLATFORM_ARCHIVE_FILES_NEW_FILE_POSIX_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/archive_files/archive_files.h"
#include "platform/archive_files/claimed_temporary-posix.h"

namespace kelvaro::platform {

class NewFile : public Replacement {
 public:
  explicit NewFile(std::unique_ptr<ClaimedTemporary> file)
      : file_(std::move(file)) {}

  bool Append(std::span<const std::uint8_t> bytes, std::string* error) override;
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
              std::string* error) const override;
  bool Flush(std::string* error) override;

 protected:
  ClaimedTemporary& file() { return *file_; }
  int fd() const { return file_->fd(); }

 private:
  std::unique_ptr<ClaimedTemporary> file_;
  std::uint64_t size_ = 0;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_ARCHIVE_FILES_NEW_FILE_POSIX_H_
