#include "conversion/archive_conversion.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "context/dos_string.h"
#include "dosfs/device_errors.h"
#include "dosfs/dos_file_services.h"
#include "errors/error_number.h"
#include "pak/format/archive_kind.h"

namespace kelvaro {
namespace {

// What the DOS file services give for a name that reaches no entry, and in
// the month of a stamp they could not read or write.
constexpr std::int16_t kNoSuchEntry = -1;
constexpr std::int16_t kFailed = -1;

std::string_view WithoutZeroByte(const std::string& dos_path) {
  return std::string_view(dos_path).substr(0, dos_path.find('\0'));
}

// An open file's bytes, as the format reads them.
class FileBytes : public pak::ArchiveBytes {
 public:
  explicit FileBytes(const platform::ReadableFile& file) : file_(file) {}
  std::uint64_t size() const override { return file_.identity().size; }
  bool ReadAt(std::uint64_t offset,
              std::span<std::uint8_t> out) const override {
    return file_.ReadAt(offset, out);
  }

 private:
  const platform::ReadableFile& file_;
};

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
  run_.tally().NoteFound();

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
  if (NameIsTaken(StampTarget) || RenameIsRefusedAsTaken(EntryPath, NewName)) {
    if (ahead) work_ahead_->GiveUpTurn();
    LeaveUndone(undone, UndoneReason::kNameTaken);
    return;
  }

  // An archive the archiver could not convert keeps its name and stamp: a
  // .PAK name on an unconverted file would report a failure as success.
  // What became of it is read from the file itself, not from the exit
  // status alone; for an archiver started ahead, the file as it was before
  // that start.
  const Observed before =
      ahead ? Observed{ahead->identity.has_value(),
                       ahead->identity.value_or(platform::FileIdentity{})}
            : Observe(EntryPath);
  undone.outcome = ahead ? FinishArchiverStartedAhead(ArchiverCommand)
                         : RunCommand(ArchiverCommand);
  const Observed converted = Observe(EntryPath);
  if (!ConvertedAsObserved(before, converted, EntryPath, stamp, undone)) {
    return;
  }

  MarkUnderWay(undone, UndoneReason::kStoppedBeforeRename);
  undone.outcome = RunCommand(RenameCommand);
  // Whether REN renamed it, whatever its exit status says: a name that
  // went is no failure, and one that stayed is no success.
  const Observed old_name = Observe(EntryPath);
  if (!old_name.Is(converted)) {
    MarkUnderWay(undone, UndoneReason::kStoppedBeforeStamp, old_name.gone);
  }
  const Observed new_name = Observe(StampTarget);
  if (!new_name.Is(converted) || old_name.Is(converted)) {
    if (!old_name.Is(converted)) {
      run_.undone().ClearUnderWay();
      LeaveUndone(undone, UndoneReason::kGoneAfterRename);
      return;
    }
    // Converted under its old name: it keeps at least its stamp there, and
    // a later run renames it (the archiver leaves a converted one alone).
    PutStampBackAndLeave(undone, UndoneReason::kRenameRefused, EntryPath,
                         stamp);
    return;
  }

  // Under way before its stamp since the old name was seen to have gone.
  const bool restored = PutStampOn(StampTarget, stamp);
  run_.undone().ClearUnderWay();
  if (!restored) {
    LeaveUndone(undone, UndoneReason::kStampNotRestored);
    return;
  }
  // A dry run rewrites nothing: the sizes after are not its to tell.
  const auto size_of = [this](const Observed& observed) {
    return observed.present && !run_.options().dry_run
               ? std::optional<std::uint64_t>(observed.identity.size)
               : std::nullopt;
  };
  run_.tally().NoteConverted(
      before.present ? std::optional<std::uint64_t>(before.identity.size)
                     : std::nullopt,
      size_of(new_name));
  run_.ShowProgress();
}

// Whether the archiver converted the archive, as the file shows it: one it
// refused is left alone; one it failed on but changed, or one it left the
// same file of the same size and no PAK archive (an archiver that does
// nothing, or only touches it), is left under its old name with its stamp.
// A file that already was a PAK archive goes on to be renamed: a run cut
// short after the archiver is finished so.
bool ArchiveConversion::ConvertedAsObserved(const Observed& before,
                                            const Observed& after,
                                            const std::string& EntryPath,
                                            Stamp stamp,
                                            UndoneArchive& undone) {
  const bool changed =
      before.present && after.present && !(after.identity == before.identity);
  if (!undone.outcome.Succeeded()) {
    if (!changed) {
      LeaveUndone(undone, UndoneReason::kArchiverFailed);
      return false;
    }
    PutStampBackAndLeave(undone, UndoneReason::kChangedByFailedArchiver,
                         EntryPath, stamp);
    return false;
  }
  if (!after.present) {
    LeaveUndone(undone, UndoneReason::kGoneAfterArchiver);
    return false;
  }
  // Another file or another size is the archiver's work; the same file of
  // the same size is only when its bytes say PAK.
  if (!before.present || !after.identity.SameFileAndSize(before.identity) ||
      IsPakArchive(EntryPath)) {
    return true;
  }
  undone.left_as_it_was = !changed;
  if (changed) {
    PutStampBackAndLeave(undone, UndoneReason::kLeftUnconverted, EntryPath,
                         stamp);
  } else {
    LeaveUndone(undone, UndoneReason::kLeftUnconverted);
  }
  return false;
}

// The archive stays under its old name and gets its stamp back there. It
// is under way meanwhile, so that a run stopped at the stamp still names
// it, its stamp not put back.
void ArchiveConversion::PutStampBackAndLeave(UndoneArchive& undone,
                                             UndoneReason reason,
                                             const std::string& EntryPath,
                                             Stamp stamp) {
  MarkUnderWay(undone, reason);
  undone.stamp_put_back = PutStampOn(EntryPath, stamp);
  run_.undone().ClearUnderWay();
  LeaveUndone(undone, reason);
}

// Read at once, with no step boundary before it, so that what an outside
// program did is known before a break can end the run. A device failure is
// raised, as by the DOS file services.
ArchiveConversion::Observed ArchiveConversion::Observe(
    const std::string& dos_path) {
  Observed observed;
  std::unique_ptr<platform::ReadableFile> file;
  platform::FileSystem& files = run_.services().files;
  const int error = files.OpenForReading(WithoutZeroByte(dos_path), &file);
  if (error != 0) {
    dosfs::RaiseIfDeviceFailure(error, dosfs::Access::kRead, files);
    observed.gone = error == ENOENT;
    return observed;
  }
  observed.present = true;
  observed.identity = file->identity();
  return observed;
}

bool ArchiveConversion::IsPakArchive(const std::string& dos_path) {
  std::unique_ptr<platform::ReadableFile> file;
  if (run_.services().files.OpenForReading(WithoutZeroByte(dos_path), &file) !=
      0) {
    return false;
  }
  return pak::IsPakArchive(FileBytes(*file));
}

// A line the interpreter cannot take raises 5 before anything runs, and the
// archive is named in the report. Past the design's limits the line runs:
// the interpreter refuses it only for a DOS program, which has a command
// tail to fill.
void ArchiveConversion::CheckLineFits(std::string_view program,
                                      const std::string& command_line,
                                      UndoneArchive& undone) {
  if (platform::FitsDosCommandTail(command_line)) return;
  if (run_.services().commands.line_limit() == platform::LineLimit::kNone) {
    return;
  }
  undone.program = std::string(program);
  undone.line_length = command_line.size();
  LeaveUndone(undone, UndoneReason::kCommandLineTooLong);
  run_.tally().NoteLimitMet(DesignLimit::kLongCommandLine, /*raised=*/true);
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

// The host name REN would give it may be taken where the DOS name is not:
// a long name beside one that differs from it only in letter case.
bool ArchiveConversion::RenameIsRefusedAsTaken(const std::string& EntryPath,
                                               const std::string& NewName) {
  run_.StepBoundary();
  return run_.services().files.CheckRenameFree(WithoutZeroByte(EntryPath),
                                               NewName) == EEXIST;
}

bool ArchiveConversion::PutStampOn(const std::string& name, Stamp stamp) {
  run_.StepBoundary();
  run_.services().dos.SetFileDateTime(name, stamp.month, stamp.day, stamp.year,
                                      stamp.hour, stamp.minute, stamp.second);
  return stamp.month != kFailed;
}

void ArchiveConversion::MarkUnderWay(UndoneArchive undone, UndoneReason reason,
                                     bool old_name_gone) {
  undone.reason = reason;
  NoteHostPath(undone, old_name_gone);
  run_.undone().SetUnderWay(std::move(undone));
}

// By the old name, or by the new one when it got that far. An old name
// that was just found to reach no entry, with nothing run since, is not
// looked up again.
void ArchiveConversion::NoteHostPath(UndoneArchive& undone,
                                     bool old_name_gone) {
  platform::FileSystem& files = run_.services().files;
  if (!old_name_gone &&
      files.ResolveExistingPath(undone.archive, &undone.host_path) == 0) {
    return;
  }
  const std::size_t name_start = undone.archive.rfind('\\') + 1;
  files.ResolveExistingPath(
      undone.archive.substr(0, name_start) + undone.new_name,
      &undone.host_path);
}

void ArchiveConversion::LeaveUndone(UndoneArchive undone, UndoneReason reason) {
  undone.reason = reason;
  NoteHostPath(undone);
  run_.undone().NoteArchive(std::move(undone));
  run_.ShowProgress();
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
