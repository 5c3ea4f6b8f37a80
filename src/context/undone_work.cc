/*
 * Keeps the record of entries that listings left out free of repeats, and puts all that a run left
 * undone into plain report lines. UndoneReportLines goes through the records kind by kind and
 * hands each to a helper that words it. An archive's line joins its names with a phrase chosen by
 * its reason, and that reason also decides which other fields of the record are read. A field that
 * a reason does not use may therefore hold its default.
 */
#include "context/undone_work.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dos/terminal_text.h"

namespace kelvaro {
namespace {

// Declared ahead because HowItEnded calls it before its definition.
std::string HowItStopped(const platform::CommandOutcome& outcome);

// "C:\GAME~29G\BEST~D30.ARC (/srv/c/Games/Best of.arc)".
std::string BothNames(const std::string& dos_path,
                      const std::string& host_path) {
  // Without a host path the DOS path stands alone, with no empty parentheses after it.
  if (host_path.empty()) return dos_path;
  return dos_path + " (" + platform::EscapedForTerminal(host_path) + ")";
}

// "ended with exit status 1", "was ended by signal 9".
std::string HowItEnded(const platform::CommandOutcome& outcome) {
  // The program's own words, when it gave them.
  const std::string why =
      outcome.reason.empty()
          ? std::string()
          : ": " + platform::EscapedForTerminal(outcome.reason);
  // The program's words come after the status: exit status 1 with the reason "disk full" gives
  // "ended with exit status 1: disk full".
  return HowItStopped(outcome) + why;
}

// The signal is tested first, so it wins over an exit status if both flags are set. With neither
// flag set, no ending is known, and the text says that the program could not be waited for.
std::string HowItStopped(const platform::CommandOutcome& outcome) {
  if (outcome.signaled) {
    return "was ended by signal " + std::to_string(outcome.signal_number);
  }
  if (outcome.exited) {
    return "ended with exit status " + std::to_string(outcome.exit_status);
  }
  return "could not be waited for";
}

// "error 75 (Path/File access error)".
std::string ErrorWithText(ErrorNumber number) {
  return "error " + std::to_string(number) + " (" +
         std::string(MessageText(number)) + ")";
}

// Begins with a semicolon because it is added to the end of a phrase.
std::string StampNote(bool put_back) {
  return put_back ? "; its stamp was put back"
                  : "; its stamp could not be put back";
}

// What follows the archive's path.
std::string WhatBecameOfIt(const UndoneArchive& archive) {
  // Each phrase follows the path and a colon. The outcome belongs to whichever program ran last:
  // the archiver in the cases up to kGoneAfterArchiver that print it, REN in kRenameRefused and
  // kGoneAfterRename.
  switch (archive.reason) {
    case UndoneReason::kUnreachableName:
      return "not converted: no file that can be read answers to this name";
    case UndoneReason::kCommandLineTooLong:
      return "not converted: the command line of " + archive.program +
             " would have " + std::to_string(archive.line_length) +
             " characters, " + std::to_string(platform::kMaxCommandLine) +
             " at most";
    case UndoneReason::kNameTaken:
      return "not converted: the name " + archive.new_name + " is taken";
    case UndoneReason::kArchiverFailed:
      return "not converted: the archiver " + HowItEnded(archive.outcome);
    case UndoneReason::kChangedByFailedArchiver:
      return "changed but not renamed to " + archive.new_name +
             ": the archiver " + HowItEnded(archive.outcome) +
             " after changing it" + StampNote(archive.stamp_put_back);
    case UndoneReason::kLeftUnconverted:
      // No stamp note follows when the file was left as it was: its stamp was never put back
      // because it was never lost, so stamp_put_back is still false and the note would report a
      // failure that did not happen.
      return "not converted: the archiver " + HowItEnded(archive.outcome) +
             (archive.left_as_it_was ? " but left it as it was"
                                     : " but left it no PAK archive" +
                                           StampNote(archive.stamp_put_back));
    case UndoneReason::kGoneAfterArchiver:
      return "not renamed to " + archive.new_name +
             ": no file answers to its name after the archiver " +
             HowItEnded(archive.outcome);
    case UndoneReason::kRenameRefused:
      // When REN reports success, the added words explain why the archive is listed all the same:
      // its old name was still there afterwards.
      return "converted but not renamed to " + archive.new_name + ": REN " +
             HowItEnded(archive.outcome) +
             (archive.outcome.Succeeded() ? " but left its name as it was"
                                          : "") +
             StampNote(archive.stamp_put_back);
    case UndoneReason::kGoneAfterRename:
      // "Of its own" matters: another file may answer to one of the names, but not the one the
      // archiver converted.
      return "converted, but after REN, which " + HowItEnded(archive.outcome) +
             ", no file of its own answers to its old name or to " +
             archive.new_name;
    case UndoneReason::kStampNotRestored:
      return "converted and renamed to " + archive.new_name +
             ", but its stamp could not be put back";
    case UndoneReason::kStoppedBeforeRename:
      // The two stopped cases reach the list through KeepUnderWay. They print no outcome, since it
      // was the run that stopped and not a program that failed.
      return "converted but not renamed to " + archive.new_name +
             ": the run stopped first";
    case UndoneReason::kStoppedBeforeStamp:
      return "converted and renamed to " + archive.new_name +
             ": the run stopped before its stamp was put back";
  }
  return "left undone";
}

std::string PassLine(const PassCutShort& pass) {
  // The std::string has to come first: a literal plus a char would move the pointer instead of
  // joining text.
  return std::string("Drive ") + pass.drive + ": search cut short by " +
         ErrorWithText(pass.number) + " in " +
         BothNames(pass.directory, pass.host_path);
}

std::string EntryLeftOutLine(const EntryNotSearched& entry) {
  // The error is an errno value. The text from strerror is copied into the line at once, as a
  // later call may overwrite its buffer.
  return entry.host_path + ": not searched: " + std::strerror(entry.error);
}

std::string InterpreterLine(const platform::InterpreterStartFailure& failure) {
  return "The command interpreter could not be started: " +
         failure.interpreter + ", looked for " + failure.looked_for + ": " +
         failure.reason;
}

std::string RunEndedLine(const RunEndedByError& ending) {
  return "The run ended on " + ErrorWithText(ending.number) + " in " +
         ending.directory + "; what lay after it was not searched";
}

}  // namespace

// The search covers the entries added earlier in this same call, so a repeat within one listing is
// dropped too. What counts as the same entry is decided by its operator==, and the order of first
// meeting is kept.
void UndoneWork::NoteEntriesLeftOut(
    const std::vector<EntryNotSearched>& entries) {
  for (const EntryNotSearched& entry : entries) {
    if (std::find(entries_left_out_.begin(), entries_left_out_.end(), entry) ==
        entries_left_out_.end()) {
      entries_left_out_.push_back(entry);
    }
  }
}

std::string UndoneArchiveLine(const UndoneArchive& archive) {
  return BothNames(archive.archive, archive.host_path) + ": " +
         WhatBecameOfIt(archive);
}

// Lines are grouped by kind, not by the time things happened. An archive still under way is not
// among them until KeepUnderWay has moved it to the list, so that call must come before the
// report.
std::vector<std::string> UndoneReportLines(const UndoneWork& undone) {
  std::vector<std::string> lines;
  // empty() looks at the same five kinds that are printed below, so the heading never stands
  // alone. A new kind of record must be added in both places.
  if (undone.empty()) return lines;
  lines.emplace_back(kUndoneHeading);
  for (const UndoneArchive& archive : undone.archives()) {
    lines.push_back(UndoneArchiveLine(archive));
  }
  for (const EntryNotSearched& entry : undone.entries_left_out()) {
    lines.push_back(EntryLeftOutLine(entry));
  }
  for (const PassCutShort& pass : undone.passes_cut_short()) {
    lines.push_back(PassLine(pass));
  }
  // The interpreter's failure and the run's ending are optionals, and each is tested before it is
  // dereferenced.
  if (undone.interpreter_not_started()) {
    lines.push_back(InterpreterLine(*undone.interpreter_not_started()));
  }
  if (undone.run_ended()) lines.push_back(RunEndedLine(*undone.run_ended()));
  return lines;
}

}  // namespace kelvaro
