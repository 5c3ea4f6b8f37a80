// ConvertArchive: one archive found by the scan is converted by the outside
// archiver, renamed to the extension PAK and given back its old stamp.
#ifndef KELVARO_CONVERSION_ARCHIVE_CONVERSION_H_
#define KELVARO_CONVERSION_ARCHIVE_CONVERSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/run_context.h"
#include "context/undone_work.h"
#include "conversion/work_ahead.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"

namespace kelvaro {

// The name the archive takes: everything after the first dot becomes "PAK"
// (OLD.ARC gives OLD.PAK). A name without a dot keeps itself and gains the
// extension (MYARC gives MYARC.PAK), so no file's name is thrown away; MYARC
// and MYARC.ARC in one directory still come to one new name, and the second
// finds it taken.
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

  // Archivers started ahead of their archives' turns, asked at every turn;
  // none (the default) converts one archive at a time.
  void UseWorkAhead(WorkAhead* work_ahead) { work_ahead_ = work_ahead; }

 private:
  // The archive's stamp as the DOS file services read it; a month or an
  // hour of -1 tells that the file could not be opened.
  struct Stamp {
    std::int16_t month = 0, day = 0, year = 0;
    std::int16_t hour = 0, minute = 0, second = 0;
    bool WasRead() const { return month != -1 && hour != -1; }
  };

  // What the drives show under a name: whether a regular file answers to
  // it, and which file it is.
  struct Observed {
    bool present = false;
    platform::FileIdentity identity;
    // No entry answers to the name at all (not one that is no file).
    bool gone = false;
    // The same file (of the same size) as `other`, whatever its times.
    bool Is(const Observed& other) const {
      return present && other.present &&
             identity.SameFileAndSize(other.identity);
    }
  };

  Observed Observe(const std::string& dos_path);
  bool IsPakArchive(const std::string& dos_path);
  bool ConvertedAsObserved(const Observed& before, const Observed& after,
                           const std::string& EntryPath, Stamp stamp,
                           UndoneArchive& undone);
  void PutStampBackAndLeave(UndoneArchive& undone, UndoneReason reason,
                            const std::string& EntryPath, Stamp stamp);
  void PrintConversionLine(const std::string& EntryName);
  void CheckLineFits(std::string_view program, const std::string& command_line,
                     UndoneArchive& undone);
  bool NameIsTaken(const std::string& StampTarget);
  bool RenameIsRefusedAsTaken(const std::string& EntryPath,
                              const std::string& NewName);
  platform::CommandOutcome RunCommand(const std::string& command_line);
  platform::CommandOutcome FinishArchiverStartedAhead(
      const std::string& ArchiverCommand);
  // Whether the stamp could be set on the file of that name.
  bool PutStampOn(const std::string& name, Stamp stamp);
  void MarkUnderWay(UndoneArchive undone, UndoneReason reason,
                    bool old_name_gone = false);
  void NoteHostPath(UndoneArchive& undone, bool old_name_gone = false);
  void LeaveUndone(UndoneArchive undone, UndoneReason reason);

  RunContext& run_;
  WorkAhead* work_ahead_ = nullptr;
};

}  // namespace kelvaro

#endif  // KELVARO_CONVERSION_ARCHIVE_CONVERSION_H_
