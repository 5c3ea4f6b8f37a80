/*
 * Compares the bytes given to Append with the archive's own at the same position, and starts a
 * replacement at the first mismatch. Until then only agreed_ moves; afterwards Append writes
 * straight to the replacement. Finish must follow the last Append, since it alone notices an
 * archive that is longer than the new bytes.
 */
#include "pak/archiver/new_archive_writer.h"

#include <algorithm>

namespace kelvaro::archiver {
namespace {

// The copy of the agreeing part goes through a buffer of this size, so
// that it costs no more memory than a small member.
constexpr std::size_t kCopyChunk = 1 << 20;

}  // namespace

bool NewArchiveWriter::Append(std::span<const std::uint8_t> bytes,
                              std::string* error) {
  if (!diverged_) {
    switch (CompareWithArchive(bytes, error)) {
      case Agreement::kUnreadable:
        return false;
      case Agreement::kSame:
        agreed_ += bytes.size();
        return true;
      case Agreement::kDifferent:
        if (!StartReplacement(error)) return false;
        break;
    }
  }
  // A block that differs only in part is appended whole, since agreed_ leaves it out.
  return replacement_->Append(bytes, error);
}

bool NewArchiveWriter::Finish(std::string* error) {
  if (!diverged_ && agreed_ != archive_.size()) return StartReplacement(error);
  return true;
}

NewArchiveWriter::Agreement NewArchiveWriter::CompareWithArchive(
    std::span<const std::uint8_t> bytes, std::string* error) {
  // This cannot wrap, as agreed_ grows only by sizes that passed here. With 100 bytes in the
  // archive and 90 agreed, 11 more differ without a read.
  if (archive_.size() - agreed_ < bytes.size()) return Agreement::kDifferent;
  std::vector<std::uint8_t> old_bytes(bytes.size());
  if (!archive_.ReadAt(agreed_, old_bytes, error)) {
    return Agreement::kUnreadable;
  }
  return std::equal(bytes.begin(), bytes.end(), old_bytes.begin())
             ? Agreement::kSame
             : Agreement::kDifferent;
}

bool NewArchiveWriter::StartReplacement(std::string* error) {
  diverged_ = true;
  replacement_ = archive_.StartReplacement(error);
  if (!replacement_) return false;
  std::vector<std::uint8_t> chunk;
  for (std::uint64_t at = 0; at < agreed_; at += chunk.size()) {
    chunk.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(kCopyChunk, agreed_ - at)));
    if (!archive_.ReadAt(at, chunk, error) ||
        !replacement_->Append(chunk, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace kelvaro::archiver
