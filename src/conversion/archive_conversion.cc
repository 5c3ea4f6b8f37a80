#include "conversion/archive_conversion.h"

#include <cstdint>

#include "dosfs/dos_file_services.h"
#include "run/console/console.h"
#include "run/context/dos_string.h"

namespace kelvaro {

std::string NewNameFor(std::string_view EntryName) {
  const std::size_t dot = EntryName.find('.');
  if (dot == std::string_view::npos) return Concat({EntryName, ".PAK"});
  return Concat({EntryName.substr(0, dot + 1), "PAK"});
}

std::string ArchiverCommandFor(std::string_view ArchiverPath,
                               std::string_view CurrentPath,
                               std::string_view EntryName) {
  if (ArchiverPath.empty()) return Concat({"PAK C ", CurrentPath, EntryName});
  return Concat({ArchiverPath, " C ", CurrentPath, EntryName});
}

std::string RenameCommandFor(std::string_view CurrentPath,
                             std::string_view EntryName,
                             std::string_view NewName) {
  return Concat({"REN ", CurrentPath, EntryName, " ", NewName});
}

void ArchiveConversion::ConvertArchive(const std::string& EntryName,
                                       const std::string& EntryPath) {
  RunState& state = run_.state();
  dosfs::DosFileServices& dos = run_.services().dos;

  // The stamp is read before anything can change it; the archiver's own
  // change of the file's time is undone at the end.
  std::int16_t month = 0, day = 0, year = 0;
  std::int16_t hour = 0, minute = 0, second = 0;
  run_.StepBoundary();
  dos.GetFileDate(EntryPath, month, day, year);
  run_.StepBoundary();
  dos.GetFileTime(EntryPath, hour, minute, second);

  // Both command lines are built before either runs.
  const std::string NewName = NewNameFor(EntryName);
  const std::string ArchiverCommand =
      ArchiverCommandFor(state.ArchiverPath, state.CurrentPath, EntryName);
  const std::string RenameCommand =
      RenameCommandFor(state.CurrentPath, EntryName, NewName);

  PrintConversionLine(EntryName);

  // An archive the archiver could not convert keeps its name and stamp: a
  // .PAK name on an unconverted file would report a failure as success.
  if (!RunCommand(ArchiverCommand).Succeeded()) {
    run_.NoteUnconvertedArchive();
    return;
  }
  // When the rename did not happen, whatever else bears NewName there is no
  // file of ours to stamp.
  if (!RunCommand(RenameCommand).Succeeded()) {
    run_.NoteUnconvertedArchive();
    return;
  }
  // A stamp that could not be read is not written back.
  if (month == -1 || hour == -1) return;

  const std::string StampTarget =
      Concat({state.CurrentPath, NewName, kZeroByte});
  run_.StepBoundary();
  dos.SetFileDateTime(StampTarget, month, day, year, hour, minute, second);
}

void ArchiveConversion::PrintConversionLine(const std::string& EntryName) {
  Console& console = run_.console();
  run_.StepBoundary();
  console.PrintBlankLine();
  run_.StepBoundary();
  console.PrintItem("Converting File: ");
  console.PrintItem(run_.state().CurrentPath);
  console.PrintLine(EntryName);
}

platform::CommandOutcome ArchiveConversion::RunCommand(
    const std::string& command_line) {
  run_.StepBoundary();
  const platform::CommandOutcome outcome =
      run_.services().commands.RunCommandLine(command_line);
  // The outside program may have moved the cursor anywhere.
  run_.console().ResyncAfterChild();
  return outcome;
}

}  // namespace kelvaro
