// What a run left undone, noted as it happens: the archives it met and did
// not convert, rename or give back their stamp, the drive passes that the
// error trap cut short, the interpreter that could not be started and the
// error that ended the run. The run prints it after its last screen and
// tells by it whether its exit code is 0 or 2.
#ifndef KELVARO_CONTEXT_UNDONE_WORK_H_
#define KELVARO_CONTEXT_UNDONE_WORK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error_number.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"

namespace kelvaro {

// How far an archive got, and why no further.
enum class UndoneReason {
  // Its stamp cannot be read: no file that can be opened answers to its
  // name, so the archiver is not run on it.
  kUnreachableName,
  // The archiver's or REN's command line is longer than the interpreter
  // takes; nothing was run.
  kCommandLineTooLong,
  // Its new name already belongs to an entry of the directory.
  kNameTaken,
  // The archiver ended with an exit status other than 0, or by a signal,
  // and left the file as it was.
  kArchiverFailed,
  // The archiver failed but the file changed (a program killed after it
  // put the new form in place): it keeps its old name.
  kChangedByFailedArchiver,
  // The archiver ended with exit status 0 but the file is the same file
  // of the same size and no PAK archive: nothing was converted.
  kLeftUnconverted,
  // No file answers to its name once the archiver ended.
  kGoneAfterArchiver,
  // Converted, but REN did not rename it (whatever its exit status): it
  // keeps its old name.
  kRenameRefused,
  // Converted, but after REN the file answers to neither name.
  kGoneAfterRename,
  // Converted and renamed, but its stamp could not be put back.
  kStampNotRestored,
  // The run stopped (an error, the break key) after the archiver converted
  // it and before REN.
  kStoppedBeforeRename,
  // The run stopped after REN and before its stamp was put back.
  kStoppedBeforeStamp,
};

struct UndoneArchive {
  std::string archive;    // the DOS path it was met by, C:\UTIL\OLD.ARC
  std::string host_path;  // the host file, when it could be told
  std::string new_name;   // OLD.PAK
  UndoneReason reason = UndoneReason::kArchiverFailed;
  // Of the archiver (kArchiverFailed) or of REN (kRenameRefused).
  platform::CommandOutcome outcome;
  // kRenameRefused, kChangedByFailedArchiver, kLeftUnconverted: whether
  // the stamp was put back under the old name.
  bool stamp_put_back = false;
  // kLeftUnconverted: whether even its times are as they were, so that its
  // stamp was never lost.
  bool left_as_it_was = false;
  // kCommandLineTooLong: the program whose line it was, and its length.
  std::string program;
  std::size_t line_length = 0;
};

// A drive whose pass the error trap gave up before its end.
struct PassCutShort {
  char drive = 'C';
  ErrorNumber number = 0;
  std::string directory;  // CurrentPath when the error came
  std::string host_path;  // of the directory, when it could be told
};

// An entry that a listing left out because it could not be described: it
// and, for a directory, all below it went unsearched.
using EntryNotSearched = platform::EntryLeftOut;

// The error whose fatal screen ended the run.
struct RunEndedByError {
  ErrorNumber number = 0;
  std::string directory;
};

class UndoneWork {
 public:
  void NoteArchive(UndoneArchive archive) {
    archives_.push_back(std::move(archive));
  }
  void NotePassCutShort(PassCutShort pass) {
    passes_cut_short_.push_back(std::move(pass));
  }
  void NoteInterpreterNotStarted(platform::InterpreterStartFailure failure) {
    interpreter_not_started_ = std::move(failure);
  }
  void NoteRunEnded(RunEndedByError ending) { run_ended_ = std::move(ending); }
  // Each entry once, however often its directory was listed.
  void NoteEntriesLeftOut(const std::vector<EntryNotSearched>& entries);

  // The archive whose conversion is under way and how far it got, so that
  // a run stopped in its middle can name the archive it left half done.
  void SetUnderWay(UndoneArchive archive) { under_way_ = std::move(archive); }
  void ClearUnderWay() { under_way_.reset(); }
  // The run stopped: the archive under way, if any, is left as it is.
  void KeepUnderWay() {
    if (under_way_) NoteArchive(*std::move(under_way_));
    under_way_.reset();
  }

  // Whether anything was left undone (an ending by an error counts too).
  bool empty() const {
    return archives_.empty() && passes_cut_short_.empty() &&
           entries_left_out_.empty() && !interpreter_not_started_ &&
           !run_ended_;
  }

  const std::vector<UndoneArchive>& archives() const { return archives_; }
  const std::vector<PassCutShort>& passes_cut_short() const {
    return passes_cut_short_;
  }
  const std::vector<EntryNotSearched>& entries_left_out() const {
    return entries_left_out_;
  }
  const std::optional<platform::InterpreterStartFailure>&
  interpreter_not_started() const {
    return interpreter_not_started_;
  }
  const std::optional<RunEndedByError>& run_ended() const { return run_ended_; }

 private:
  std::vector<UndoneArchive> archives_;
  std::vector<PassCutShort> passes_cut_short_;
  std::vector<EntryNotSearched> entries_left_out_;
  std::optional<platform::InterpreterStartFailure> interpreter_not_started_;
  std::optional<RunEndedByError> run_ended_;
  std::optional<UndoneArchive> under_way_;
};

// The report of what was left undone, printed after the run's last screen:
// a heading and one plain line per archive left unconverted or half done,
// per drive pass cut short, for an interpreter that could not be started
// and for the error that ended the run. For example
//
//   Left undone by this run:
//   C:\DUP.ARC: not converted: the name DUP.PAK is taken
//   C:\BAD.ARC: not converted: the archiver ended with exit status 1
//
// and, for a drive given up, "Drive C: search cut short by error 75
// (Path/File access error) in" and the directory it was in; for an entry a
// listing left out, its host path and why, "/srv/bbs/MNT: not searched:
// Transport endpoint is not connected".
inline constexpr std::string_view kUndoneHeading = "Left undone by this run:";

// The report's lines, the heading first; none when `undone` is empty.
std::vector<std::string> UndoneReportLines(const UndoneWork& undone);

// One archive's line: its DOS path, how far it got and why.
std::string UndoneArchiveLine(const UndoneArchive& archive);

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_UNDONE_WORK_H_
