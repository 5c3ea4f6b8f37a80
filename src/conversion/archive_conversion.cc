#include "conversion/archive_conversion.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "console/console.h"
#include "context/dos_string.h"
#include "dosfs/dos_file_services.h"
#include "errors/error_number.h"

namespace kelvaro {
namespace {

// What the DOS file services give for a name that reaches no entry, and in
// the month of a stamp they could not read or write.
constexpr std::int16_t kNoSuchEntry = -1;
constexpr std::int16_t kFailed = -1;

}  // namespace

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
  // change of the file's time is undone at the end. For an archive whose
  // archiver was started ahead it is the stamp read before that start.
  Stamp stamp;
  const std::optional<StampBeforeStart> ahead =
      work_ahead_ ? work_ahead_->StartedAhead(state.CurrentPath, EntryName)
                  : std::nullopt;
  run_.StepBoundary();
  if (ahead) {
    stamp.month = ahead->month;
    stamp.day = ahead->day;
    stamp.year = ahead->year;
  } else {
    dos.GetFileDate(EntryPath, stamp.month, stamp.day, stamp.year);
  }
  run_.StepBoundary();
  if (ahead) {
    stamp.hour = ahead->hour;
    stamp.minute = ahead->minute;
    stamp.second = ahead->second;
  } else {
    dos.GetFileTime(EntryPath, stamp.hour, stamp.minute, stamp.second);
  }

  // Both command lines are built before either runs.
  const std::string NewName = NewNameFor(EntryName);
  const std::string ArchiverCommand =
      ArchiverCommandFor(state.ArchiverPath, state.CurrentPath, EntryName);
  const std::string RenameCommand =
      RenameCommandFor(state.CurrentPath, EntryName, NewName);
  const std::string StampTarget =
      Concat({state.CurrentPath, NewName, kZeroByte});

  PrintConversionLine(EntryName);

  // Nothing is run that cannot be finished: an archive converted but left
  // under its old name, or with its stamp lost, is worse off than one left
  // alone, which a later run can still convert.
  UndoneArchive undone;
  undone.archive = Concat({state.CurrentPath, EntryName});
  undone.new_name = NewName;
  CheckLineFits("the archiver", ArchiverCommand, undone);
  CheckLineFits("REN", RenameCommand, undone);
  if (!stamp.WasRead()) {
    LeaveUndone(undone, UndoneReason::kUnreachableName);
    return;
  }
  if (NameIsTaken(StampTarget)) {
    if (ahead) work_ahead_->GiveUpTurn();
    LeaveUndone(undone, UndoneReason::kNameTaken);
    return;
  }

  // An archive the archiver could not convert keeps its name and stamp: a
  // .PAK name on an unconverted file would report a failure as success.
  undone.outcome = ahead ? FinishArchiverStartedAhead(ArchiverCommand)
                         : RunCommand(ArchiverCommand);
  if (!undone.outcome.Succeeded()) {
    LeaveUndone(undone, UndoneReason::kArchiverFailed);
    return;
  }

  MarkUnderWay(undone, UndoneReason::kStoppedBeforeRename);
  undone.outcome = RunCommand(RenameCommand);
  if (!undone.outcome.Succeeded()) {
    // Converted under its old name: it keeps at least its stamp there, and
    // a later run renames it (the archiver leaves a converted one alone).
    undone.stamp_put_back = PutStampOn(EntryPath, stamp);
    run_.undone().ClearUnderWay();
    LeaveUndone(undone, UndoneReason::kRenameRefused);
    return;
  }

  MarkUnderWay(undone, UndoneReason::kStoppedBeforeStamp);
  const bool restored = PutStampOn(StampTarget, stamp);
  run_.undone().ClearUnderWay();
  if (!restored) LeaveUndone(undone, UndoneReason::kStampNotRestored);
}

// A line the interpreter cannot take raises 5 before anything runs, and the
// archive is named in the report.
void ArchiveConversion::CheckLineFits(std::string_view program,
                                      const std::string& command_line,
                                      UndoneArchive& undone) {
  if (command_line.size() <= platform::kMaxCommandLine) return;
  undone.program = std::string(program);
  undone.line_length = command_line.size();
  LeaveUndone(undone, UndoneReason::kCommandLineTooLong);
  RaiseError(kIllegalFunctionCall);
}

// Asked the DOS way: the name is free when no entry answers to it, by its
// plain name or by its alias, and the attribute reads -1.
bool ArchiveConversion::NameIsTaken(const std::string& StampTarget) {
  std::int16_t attribute = 0;
  run_.StepBoundary();
  run_.services().dos.GetFileAttribute(StampTarget, attribute);
  return attribute != kNoSuchEntry;
}

bool ArchiveConversion::PutStampOn(const std::string& name, Stamp stamp) {
  run_.StepBoundary();
  run_.services().dos.SetFileDateTime(name, stamp.month, stamp.day, stamp.year,
                                      stamp.hour, stamp.minute, stamp.second);
  return stamp.month != kFailed;
}

void ArchiveConversion::MarkUnderWay(UndoneArchive undone,
                                     UndoneReason reason) {
  undone.reason = reason;
  run_.undone().SetUnderWay(std::move(undone));
}

void ArchiveConversion::LeaveUndone(UndoneArchive undone, UndoneReason reason) {
  undone.reason = reason;
  run_.undone().NoteArchive(std::move(undone));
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

platform::CommandOutcome ArchiveConversion::FinishArchiverStartedAhead(
    const std::string& ArchiverCommand) {
  run_.StepBoundary();
  const std::optional<platform::CommandOutcome> outcome =
      work_ahead_->FinishTurn();
  if (!outcome) return RunCommand(ArchiverCommand);
  run_.console().ResyncAfterChild();
  return *outcome;
}

platform::CommandOutcome ArchiveConversion::RunCommand(
    const std::string& command_line) {
  run_.StepBoundary();
  if (work_ahead_) {
    if (const std::optional<platform::CommandOutcome> outcome =
            work_ahead_->RunAtTurn(command_line)) {
      run_.console().ResyncAfterChild();
      return *outcome;
    }
  }
  const platform::CommandOutcome outcome =
      run_.services().commands.RunCommandLine(command_line);
  // The outside program may have moved the cursor anywhere.
  run_.console().ResyncAfterChild();
  return outcome;
}

}  // namespace kelvaro
