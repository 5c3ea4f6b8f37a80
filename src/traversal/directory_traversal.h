// The walk over a drive: ScanDirectory makes one pass over the directory
// named by CurrentPath, ProcessLevels walks the rest of the tree one level
// at a time, all directories of one depth before any of the next.
#ifndef KELVARO_TRAVERSAL_DIRECTORY_TRAVERSAL_H_
#define KELVARO_TRAVERSAL_DIRECTORY_TRAVERSAL_H_

#include <string_view>

#include "context/run_context.h"
#include "conversion/archive_conversion.h"
#include "errors/error_number.h"

namespace kelvaro {

// The attribute of a plain subdirectory: the directory bit and no other.
inline constexpr std::int16_t kPlainDirectory = 16;

// Whether the scan hands an entry to the conversion: its last three
// characters are "ARC", byte for byte.
bool LooksLikeArchive(std::string_view EntryName);

// The errors by which --keep-going passes over a directory below a drive's
// root: one that cannot be entered (75, 76) or read (57).
bool IsPassedOverBelowRoot(ErrorNumber number);

class DirectoryTraversal {
 public:
  explicit DirectoryTraversal(RunContext& run) : run_(run), conversion_(run) {}

  void ScanDirectory();
  void ProcessLevels();

 private:
  void HandleFoundEntry();
  void EnterAndScanOrPassOver();

  RunContext& run_;
  ArchiveConversion conversion_;
};

}  // namespace kelvaro

#endif  // KELVARO_TRAVERSAL_DIRECTORY_TRAVERSAL_H_
