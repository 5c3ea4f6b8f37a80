// What the last listing showed, kept above the DOS view so that a question
// about an entry just listed costs nothing: the scan asks for the
// attribute of every name its search hands out, as "<the text the
// directory was listed by><the name>", and in a deep tree taking such a
// path apart and walking it costs more than the answer. Only a listing by
// a text that names its drive and starts at the root ("C:\UTIL\") is
// kept, since only that names the same directory whatever the current
// directories do later; and only until anything may have changed the
// drives (an outside program ran, or the view renames, writes an
// attribute or a stamp), when every question goes to the view again.
//
// A path answers from it when it is that text and one name, compared as
// the view compares paths: a component that is a DOS name in any case
// ("sub" and "SUB" are one directory), any other as it is spelled ("My
// Dir" and "MY DIR" are two).
#ifndef KELVARO_PLATFORM_HOST_CACHE_LISTING_CACHE_H_
#define KELVARO_PLATFORM_HOST_CACHE_LISTING_CACHE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace kelvaro::platform {

class ListingCache : public FileSystem {
 public:
  explicit ListingCache(FileSystem& view) : view_(view) {}

  DriveMap& Drives() override { return view_.Drives(); }
  int ChangeDirectory(std::string_view dos_path) override {
    return view_.ChangeDirectory(dos_path);
  }
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override {
    return view_.ResolveExistingPath(dos_path, host_path);
  }
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  int CheckRenameFree(std::string_view dos_path,
                      std::string_view new_dos_name) override {
    return view_.CheckRenameFree(dos_path, new_dos_name);
  }
  void FlushDrives() override { view_.FlushDrives(); }
  void OutsideProgramRan() override;
  int ListDirectory(std::string_view dos_directory,
                    std::vector<DosDirectoryEntry>* entries) override;
  std::vector<EntryLeftOut> TakeEntriesLeftOut() override {
    return view_.TakeEntriesLeftOut();
  }
  int GetAttribute(std::string_view dos_path, std::uint8_t* attribute) override;
  int SetAttribute(std::string_view dos_path, std::uint8_t attribute) override;
  int ReadStamp(std::string_view dos_path, DosStamp* stamp) override {
    return view_.ReadStamp(dos_path, stamp);
  }
  int WriteStamp(std::string_view dos_path, DosStamp stamp) override;
  int OpenForReading(std::string_view dos_path,
                     std::unique_ptr<ReadableFile>* file) override {
    return view_.OpenForReading(dos_path, file);
  }

 private:
  struct Entry {
    std::string dos_name;
    std::uint8_t attribute = 0;
  };

  void Remember(std::string_view dos_directory,
                const std::vector<DosDirectoryEntry>& entries);
  void Drop();
  // The attribute of "<the text listed by><a name>", when the listing
  // showed it.
  std::optional<std::uint8_t> AnswerFor(std::string_view dos_path) const;
  // Whether the path starts with the directory listed.
  bool StartsWithListed(std::string_view path) const;

  FileSystem& view_;
  // Empty while nothing is kept. The texts are copied into what it holds,
  // whose buffers serve again.
  std::string listed_by_;
  // For each character of listed_by_, whether its case is free: the drive
  // letter and the characters of components that are DOS names.
  std::vector<bool> any_case_;
  std::vector<Entry> entries_;  // in byte order of their DOS names
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_HOST_CACHE_LISTING_CACHE_H_
