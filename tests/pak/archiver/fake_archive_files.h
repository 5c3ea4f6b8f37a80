// A host for pak in memory: archives as byte vectors, a replacement that
// is kept apart until committed, extraction into a map of paths, and faults
// that a real file system gives only by chance (a read error in the middle
// of an archive, a full disk, a byte that reaches the disk changed, a
// commit that fails).
#ifndef KELVARO_TESTS_ARCHIVER_FAKE_ARCHIVE_FILES_H_
#define KELVARO_TESTS_ARCHIVER_FAKE_ARCHIVE_FILES_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/archive_files/archive_files.h"

namespace kelvaro::archiver::testing {

using Bytes = std::vector<std::uint8_t>;

// The objects handed out keep references to this host and update its counters, also when they are
// destroyed, so the host must outlive them.
class FakeArchiveFiles : public platform::ArchiveFiles {
 public:
  struct File {
    Bytes bytes;
    // Set: the host refuses to open it with this reason ("is a FIFO").
    std::string refusal;
    // Stops only opening for kReplace; the file can still be opened for reading.
    bool read_only = false;
    platform::DosStamp stamp = {0x12DE, 0x74BA};  // 1989-06-30 14:37:52
    std::uint64_t links = 1;
  };

  // Faults.
  std::optional<std::uint64_t> fail_reads_at;  // of the archive, this byte
  // Counted for each replacement by itself. With 100 here and 90 bytes written, an append of 11 is
  // refused whole, while one of 10 still fits.
  std::optional<std::uint64_t> full_after;     // replacement bytes that fit
  // An offset from the start of the replacement; the lowest bit of that byte is inverted.
  std::optional<std::uint64_t> flip_written;   // replacement byte changed
  // While this is not empty, each commit fails with it and the old archive keeps its bytes.
  std::string commit_error;

  // What happened (archives may be worked on side by side).
  std::atomic<int> replacements_started = 0;
  // Counts replacements destroyed without a successful commit, including those whose commit
  // failed.
  std::atomic<int> replacements_discarded = 0;
  std::atomic<int> replacements_committed = 0;
  std::atomic<int> archives_open = 0;
  std::atomic<int> most_archives_open = 0;
  std::atomic<std::uint64_t> archive_bytes_read = 0;  // from old archives

  // Other names of a file: name -> the name it is another name of.
  std::map<std::string, std::string> same_file_as;

  unsigned cores = 4;
  bool error_is_terminal = false;
  bool output_is_terminal = false;
  // Open archives and replacements hold references to entries here. A std::map keeps those valid
  // when other files are added, but erasing an entry that is in use would leave them dangling.
  std::map<std::string, File> files;
  // Extraction: "dir" for a directory, else the file's bytes; the stamps.
  std::map<std::string, std::optional<Bytes>> tree;
  std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> stamps;

  // The path is resolved through same_file_as first, so two names of one file reach the same
  // entry. The archive gets that entry itself, and a later commit therefore changes the file under
  // its real name.
  std::unique_ptr<platform::ArchiveFile> OpenArchive(
      const std::string& path, platform::ArchiveAccess access,
      std::string* error) override {
    const auto found = files.find(NameOf(path));
    if (found == files.end()) {
      *error = "cannot open: No such file or directory";
      return nullptr;
    }
    if (!found->second.refusal.empty()) {
      *error = found->second.refusal;
      return nullptr;
    }
    if (access == platform::ArchiveAccess::kReplace &&
        found->second.read_only) {
      *error = "is read-only";
      return nullptr;
    }
    return std::make_unique<Archive>(*this, found->second);
  }

  std::unique_ptr<platform::ExtractionDirectory> OpenDirectory(
      const std::string& path, std::string* error) override {
    // An entry without bytes is a directory. A file at this path gives the same error as no entry
    // at all.
    const auto found = tree.find(path);
    if (found == tree.end() || found->second) {
      *error = "cannot open the directory: No such file or directory";
      return nullptr;
    }
    return std::make_unique<Directory>(*this, path);
  }

  std::unique_ptr<platform::ExtractionDirectory> MakeDirectory(
      const std::string& path, std::string* error) override {
    // An existing entry is left as it is: a directory is accepted and opened again, a file is an
    // error. Parent directories are neither made nor required.
    const auto [entry, made] = tree.emplace(path, std::nullopt);
    if (!made && entry->second) {
      *error = "cannot make the directory: File exists";
      return nullptr;
    }
    return std::make_unique<Directory>(*this, path);
  }

  bool Exists(const std::string& path) override {
    return files.contains(path) || tree.contains(path);
  }

  std::unique_ptr<platform::Replacement> CreateArchive(
      const std::string& path, std::string* error) override {
    if (files.contains(path)) {
      *error = "exists already";
      return nullptr;
    }
    return std::make_unique<Replacement>(*this, path);
  }

  unsigned CoreCount() override { return cores; }
  // A file that does not exist has size 0, the same as an empty one.
  Glance GlanceAt(const std::string& path) override {
    const std::string& name = NameOf(path);
    const auto found = files.find(name);
    return {name, found == files.end() ? 0 : found->second.bytes.size()};
  }

  // Follows one step only: with a -> b and b -> c, a gives b. The result refers to the argument or
  // to the map's value, so it must not be kept beyond a temporary path.
  const std::string& NameOf(const std::string& path) const {
    const auto alias = same_file_as.find(path);
    return alias == same_file_as.end() ? path : alias->second;
  }
  bool ErrorIsTerminal() override { return error_is_terminal; }
  bool OutputIsTerminal() override { return output_is_terminal; }

 private:
  class Replacement : public platform::Replacement {
   public:
    Replacement(FakeArchiveFiles& host, File& archive)
        : host_(host), archive_(&archive) {
      ++host_.replacements_started;
    }
    // A new archive, which takes its name on Commit.
    Replacement(FakeArchiveFiles& host, std::string new_path)
        : host_(host), new_path_(std::move(new_path)) {
      ++host_.replacements_started;
    }
    // Runs for a failed commit as well, since committed_ is set only once the bytes are in place.
    ~Replacement() override {
      if (!committed_) ++host_.replacements_discarded;
    }
    bool Append(std::span<const std::uint8_t> bytes,
                std::string* error) override {
      // Checked before anything is stored, so a refused append leaves the earlier bytes and the
      // size unchanged.
      if (host_.full_after &&
          bytes_.size() + bytes.size() > *host_.full_after) {
        *error = "cannot write the new archive: No space left on device";
        return false;
      }
      const std::size_t start = bytes_.size();
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      // Only the append that covers the offset changes the byte, so it is flipped once. For offset
      // 31, an append of 4 bytes starting at 29 covers 29 to 32 and hits it. The append still
      // reports success; the change shows only when the bytes are read back through ReadAt.
      if (host_.flip_written && *host_.flip_written >= start &&
          *host_.flip_written < bytes_.size()) {
        bytes_[*host_.flip_written] ^= 0x01;
      }
      return true;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
                std::string* error) const override {
      if (offset + out.size() > bytes_.size()) {
        *error = "cannot read: past the end";
        return false;
      }
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                  out.size(), out.begin());
      return true;
    }
    bool Flush(std::string*) override { return true; }
    bool Commit(std::string* error) override {
      if (!host_.commit_error.empty()) {
        *error = host_.commit_error;
        return false;
      }
      // No entry yet means a new archive. The name is looked up again because a file may have
      // taken it since CreateArchive found it free.
      if (archive_ == nullptr) {
        if (host_.files.contains(new_path_)) {
          *error = "appeared while the archive was made; left as it is";
          return false;
        }
        archive_ = &host_.files[new_path_];
      }
      // Only the bytes are replaced; stamp, link count and the read-only mark of an existing file
      // stay. Archives opened earlier keep their own copy and do not see the change.
      archive_->bytes = bytes_;
      committed_ = true;
      ++host_.replacements_committed;
      return true;
    }

   private:
    FakeArchiveFiles& host_;
    File* archive_ = nullptr;
    std::string new_path_;
    Bytes bytes_;
    bool committed_ = false;
  };

  class Archive : public platform::ArchiveFile {
   public:
    // The bytes as they were when opened, as a real open file keeps them.
    Archive(FakeArchiveFiles& host, File& file)
        : host_(host), file_(file), bytes_(file.bytes) {
      // Several threads may open archives at once, so the new count is taken from the increment
      // itself; reading the counter afterwards could give another thread's value.
      const int open = ++host_.archives_open;
      int most = host_.most_archives_open.load();
      // A failed exchange loads the current maximum into most, and the loop ends once that is no
      // smaller than open. With open 3 and most 2 it stores 3, but if another thread has just
      // stored 4, it leaves the 4 alone.
      while (open > most &&
             !host_.most_archives_open.compare_exchange_weak(most, open)) {
      }
    }
    ~Archive() override { --host_.archives_open; }
    std::uint64_t size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out,
                std::string* error) const override {
      // Fails each read whose range holds the bad byte. For byte 100, a read of 8 bytes at 96
      // fails, while one of 4 at 96 ends just before it and succeeds.
      if (host_.fail_reads_at && offset <= *host_.fail_reads_at &&
          *host_.fail_reads_at < offset + out.size()) {
        *error = "cannot read: Input/output error";
        return false;
      }
      if (offset + out.size() > bytes_.size()) {
        *error = "cannot read: the file became shorter";
        return false;
      }
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                  out.size(), out.begin());
      // Failed reads are not counted.
      host_.archive_bytes_read += out.size();
      return true;
    }
    std::unique_ptr<platform::Replacement> StartReplacement(
        std::string*) override {
      // The replacement starts out empty and is tied to the same file entry, so whatever is to be
      // kept from the old archive has to be appended.
      return std::make_unique<Replacement>(host_, file_);
    }
    // Read from the file's entry at the time of the call, unlike the bytes, which were copied on
    // opening.
    platform::DosStamp stamp() const override { return file_.stamp; }
    std::uint64_t link_count() const override { return file_.links; }

   private:
    FakeArchiveFiles& host_;
    File& file_;
    const Bytes bytes_;
  };

  // Holds nothing but a path prefix; the contents live in the host's tree, so two objects for the
  // same path see each other's files.
  class Directory : public platform::ExtractionDirectory {
   public:
    Directory(FakeArchiveFiles& host, std::string path)
        : host_(host), path_(std::move(path)) {}
    std::unique_ptr<platform::ExtractionDirectory> Subdirectory(
        const std::string& name, std::string* error) override {
      const std::string path = path_ + "/" + name;
      const auto [entry, made] = host_.tree.emplace(path, std::nullopt);
      if (!made && entry->second) {
        *error = name + " exists and is no directory";
        return nullptr;
      }
      return std::make_unique<Directory>(host_, path);
    }
    bool CreateFile(const std::string& name,
                    std::span<const std::uint8_t> bytes, std::uint16_t date,
                    std::uint16_t time, std::string* error) override {
      const std::string path = path_ + "/" + name;
      // The insertion is also the test for existence: a file or a directory of that name makes it
      // fail, and then neither the old contents nor the stamp is touched.
      if (!host_.tree.emplace(path, Bytes(bytes.begin(), bytes.end())).second) {
        *error = name + " exists already; skipped";
        return false;
      }
      host_.stamps[path] = {date, time};
      return true;
    }
    bool ReplaceFile(const std::string& name,
                     std::span<const std::uint8_t> bytes, std::uint16_t date,
                     std::uint16_t time, std::string* error) override {
      const std::string path = path_ + "/" + name;
      const auto found = host_.tree.find(path);
      // Only a directory stands in the way. A missing file is simply made, and an existing one
      // gets new bytes and a new stamp.
      if (found != host_.tree.end() && !found->second) {
        *error = name + " exists and is a directory; not replaced";
        return false;
      }
      host_.tree[path] = Bytes(bytes.begin(), bytes.end());
      host_.stamps[path] = {date, time};
      return true;
    }
    bool Exists(const std::string& name) override {
      return host_.tree.contains(path_ + "/" + name);
    }

   private:
    FakeArchiveFiles& host_;
    std::string path_;
  };
};

}  // namespace kelvaro::archiver::testing

#endif  // KELVARO_TESTS_ARCHIVER_FAKE_ARCHIVE_FILES_H_
