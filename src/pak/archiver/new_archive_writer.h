// Writes a converted archive, or finds that the archive is that already.
//
// While the bytes handed in agree with the archive's own, nothing is
// written; at the first difference the replacement is started and the
// agreeing part copied into it from the archive. So an archive converted
// before, by this same program, is recognised without a second file ever
// being made, and a run cut short after the conversion can be finished.
#ifndef KELVARO_PAK_ARCHIVER_NEW_ARCHIVE_WRITER_H_
#define KELVARO_PAK_ARCHIVER_NEW_ARCHIVE_WRITER_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/archive_files/archive_files.h"

namespace kelvaro::archiver {

class NewArchiveWriter {
 public:
  explicit NewArchiveWriter(platform::ArchiveFile& archive)
      : archive_(archive) {}

  bool Append(std::span<const std::uint8_t> bytes, std::string* error);
  // After the last bytes: starts the replacement if the new archive turned
  // out shorter than the old one.
  bool Finish(std::string* error);

  // After Finish: whether the new archive is the old one byte for byte.
  bool same_as_archive() const { return !diverged_; }
  // After Finish, unless same_as_archive(): the new archive, written.
  platform::Replacement& replacement() { return *replacement_; }
  std::unique_ptr<platform::Replacement> TakeReplacement() {
    return std::move(replacement_);
  }

 private:
  enum class Agreement { kSame, kDifferent, kUnreadable };
  Agreement CompareWithArchive(std::span<const std::uint8_t> bytes,
                               std::string* error);
  bool StartReplacement(std::string* error);

  platform::ArchiveFile& archive_;
  std::unique_ptr<platform::Replacement> replacement_;
  bool diverged_ = false;
  std::uint64_t agreed_ = 0;  // bytes found equal until they diverged
};

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_NEW_ARCHIVE_WRITER_H_
