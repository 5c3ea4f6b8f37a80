// ConvertArchive: one archive found by the scan is converted by the outside
// archiver, renamed to the extension PAK and given back its old stamp.
#ifndef KELVARO_CONVERSION_ARCHIVE_CONVERSION_H_
#define KELVARO_CONVERSION_ARCHIVE_CONVERSION_H_

#include <string>
#include <string_view>

#include "platform/process/command_runner.h"
#include "run/context/run_context.h"

namespace kelvaro {

// The name the archive takes: everything after the first dot becomes "PAK"
// (OLD.ARC gives OLD.PAK). A name without a dot keeps itself and gains the
// extension (MYARC gives MYARC.PAK), so no file's name is thrown away and
// two such archives in one directory cannot collide.
std::string NewNameFor(std::string_view EntryName);

// "PAK C <path><name>" when ArchiverPath is empty, otherwise ArchiverPath,
// " C " and the path; ArchiverPath goes in unchanged.
std::string ArchiverCommandFor(std::string_view ArchiverPath,
                               std::string_view CurrentPath,
                               std::string_view EntryName);

std::string RenameCommandFor(std::string_view CurrentPath,
                             std::string_view EntryName,
                             std::string_view NewName);

class ArchiveConversion {
 public:
  explicit ArchiveConversion(RunContext& run) : run_(run) {}

  // Converts the entry the scan stands on: EntryName as the directory lists
  // it, EntryPath = CurrentPath + EntryName + a zero byte.
  void ConvertArchive(const std::string& EntryName,
                      const std::string& EntryPath);

 private:
  void PrintConversionLine(const std::string& EntryName);
  platform::CommandOutcome RunCommand(const std::string& command_line);

  RunContext& run_;
};

}  // namespace kelvaro

#endif  // KELVARO_CONVERSION_ARCHIVE_CONVERSION_H_
