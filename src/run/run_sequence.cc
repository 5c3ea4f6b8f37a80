#include "run/run_sequence.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "context/undone_work.h"
#include "dosfs/change_directory.h"
#include "errors/untrapped_report.h"
#include "run/screen_texts.h"

namespace kelvaro {
namespace {

// The brief pause before the closing prompt, so that a key still held from
// the break is not taken for the answer.
constexpr std::chrono::milliseconds kClosingPause{300};

// The directory as the report names it, with its "\" at the end as the
// scan holds it.
std::string DirectoryOf(const std::string& CurrentPath) {
  if (!CurrentPath.empty() && CurrentPath.back() == '\\') return CurrentPath;
  return CurrentPath + "\\";
}

}  // namespace

StartupVerdict CheckDosVersion(platform::DosVersion version) {
  if (version.major < 2) return StartupVerdict::kEndSilently;
  if (version.major == 2 && version.minor < 10) {
    return StartupVerdict::kRequiresNewerDos;
  }
  return StartupVerdict::kRun;
}

ConversionRun::ConversionRun(const RunServices& services,
                             const platform::Environment& environment,
                             const platform::VersionSource& version,
                             RunOptions options)
    : run_(services, options),
      environment_(environment),
      version_(version),
      traversal_(run_),
      trap_screen_(services.console, services.terminal),
      trap_(trap_screen_, [this] { run_.StepBoundary(); }) {
  services.commands.SetLineLimit(options.keep_going
                                     ? platform::LineLimit::kNone
                                     : platform::LineLimit::kDosCommandTail);
}

int ConversionRun::Execute() {
  const int exit_code = RunToItsEnd();
  // The terminal's own title back, after the last of the output.
  run_.console().PopTitle();
  return exit_code;
}

int ConversionRun::RunToItsEnd() {
  switch (CheckDosVersion(version_.Version())) {
    case StartupVerdict::kEndSilently:
      return kExitFailure;
    case StartupVerdict::kRequiresNewerDos:
      run_.console().PrintLine(kRequiresDosMessage);
      return kExitFailure;
    case StartupVerdict::kRun:
      break;
  }
  // The title shows the progress from here on.
  run_.console().PushTitle();
  // Before the trap is installed an error ends the program with the report
  // of an untrapped error.
  try {
    ShowTitleScreen();
    LocateArchiver();
  } catch (const RunTimeError& error) {
    return EndUntrapped(error);
  } catch (const BreakRequested&) {
    return EndOnBreak();
  }
  return RunTrapped();
}

// From here on every run-time error goes to the trap, which resumes the run
// at a re-entry point or ends it after its fatal screen. An error raised
// while the trap runs is not trapped again.
int ConversionRun::RunTrapped() {
  trap_installed_ = true;
  Stage stage = Stage::kDriveC;
  for (;;) {
    try {
      RunFrom(stage);
      return EndNormally();
    } catch (const BreakRequested&) {
      run_.undone().KeepUnderWay();
      return EndOnBreak();
    } catch (const RunTimeError& error) {
      NoteWhatTheErrorLeftUndone();
      NoteTheLimitBehind(error.number());
      TrapOutcome outcome;
      try {
        outcome = trap_.ErrorTrap(error.number(), run_.state().CurrentPath);
      } catch (const BreakRequested&) {
        // The break came while the trap was under way (its fatal screen
        // waiting for a key, say): the error ended the pass or the run
        // all the same, and the report says so.
        NoteWhereTheRunGoesOn(
            error.number(),
            ChooseTrapOutcome(error.number(), run_.state().CurrentPath));
        return EndOnBreak();
      } catch (const RunTimeError& error_in_trap) {
        return EndUntrapped(error_in_trap);
      }
      NoteWhereTheRunGoesOn(error.number(), outcome);
      switch (outcome) {
        case TrapOutcome::kResumeDriveD:
          stage = Stage::kResumeDriveD;
          break;
        case TrapOutcome::kResumeDriveE:
          stage = Stage::kResumeDriveE;
          break;
        case TrapOutcome::kResumeCompletion:
          stage = Stage::kResumeCompletion;
          break;
        case TrapOutcome::kFatalScreen:
          PrintUndoneReport();
          Finish();
          return kExitFailure;
      }
    }
  }
}

// The conversion the error stopped in its middle, and an interpreter that
// could not be started.
void ConversionRun::NoteWhatTheErrorLeftUndone() {
  run_.undone().KeepUnderWay();
  if (std::optional<platform::InterpreterStartFailure> failure =
          run_.services().commands.LastStartFailure()) {
    run_.undone().NoteInterpreterNotStarted(*std::move(failure));
  }
}

// The error that only a limit of the design raised: the fatal screen and
// the report say how --keep-going goes past it. A subdirectory that cannot
// be entered or read is one only below a drive's root.
void ConversionRun::NoteTheLimitBehind(ErrorNumber number) {
  RunTally& tally = run_.tally();
  std::optional<DesignLimit> limit = tally.TakeRaisedByLimit();
  if (number == kSubscriptOutOfRange) limit = DesignLimit::kLevelWidth;
  if (IsPassedOverBelowRoot(number) &&
      run_.state().CurrentPath != current_pass_->root) {
    limit = DesignLimit::kDirectoryBelowRoot;
  }
  if (!limit || run_.options().keep_going) {
    trap_screen_.SetHint({});
    return;
  }
  tally.NoteLimitMet(*limit);
  trap_screen_.SetHint(KeepGoingHint(*limit));
}

// A resume gives up the rest of a drive, which is work left undone, unless
// the drive does not exist at all: 76 at its root.
void ConversionRun::NoteWhereTheRunGoesOn(ErrorNumber number,
                                          TrapOutcome outcome) {
  const std::string& CurrentPath = run_.state().CurrentPath;
  if (outcome == TrapOutcome::kFatalScreen) {
    run_.undone().NoteRunEnded({number, DirectoryOf(CurrentPath)});
    return;
  }
  if (number == kPathNotFound && CurrentPath == current_pass_->root) return;
  PassCutShort pass{
      current_pass_->root.front(), number, DirectoryOf(CurrentPath), {}};
  run_.services().files.ResolveExistingPath(pass.directory, &pass.host_path);
  run_.undone().NotePassCutShort(std::move(pass));
}

void ConversionRun::RunFrom(Stage stage) {
  switch (stage) {
    case Stage::kDriveC:
      RunDrivePass(kDriveTable[0]);
      [[fallthrough]];
    case Stage::kResumeDriveD:
      RunDrivePass(kDriveTable[1]);
      [[fallthrough]];
    case Stage::kResumeDriveE:
      RunDrivePass(kDriveTable[2]);
      [[fallthrough]];
    case Stage::kResumeCompletion:
      ShowCompletionScreen();
  }
}

void ConversionRun::ShowTitleScreen() {
  Console& console = run_.console();
  run_.StepBoundary();
  console.ClearScreen();
  for (std::string_view entry : kBannerTable) {
    run_.StepBoundary();
    if (entry == kBannerSentinel) break;
    console.PrintCentered(entry);
  }
}

void ConversionRun::LocateArchiver() {
  RunState& state = run_.state();
  Console& console = run_.console();
  run_.StepBoundary();
  state.ArchiverPath =
      platform::LookupEntry(environment_.Entries(), "PAK").value_or("");
  if (!state.ArchiverPath.empty()) return;

  for (int i = 0; i < 4; ++i) {
    run_.StepBoundary();
    console.PrintBlankLine();
  }
  run_.StepBoundary();
  console.PrintLine(kPromptInstruction);
  run_.StepBoundary();
  platform::LineInput typed = console.Prompt(kPrompt, kMaxTypedLine);
  switch (typed.status) {
    case platform::LineStatus::kBreak:
      throw BreakRequested{};
    case platform::LineStatus::kEndOfInput:
      RaiseError(kInputPastEndOfFile);
    case platform::LineStatus::kEntered:
      state.ArchiverPath = std::move(typed.text);
  }
}

void ConversionRun::RunDrivePass(const DrivePass& pass) {
  current_pass_ = &pass;
  RunState& state = run_.state();
  Console& console = run_.console();
  run_.StepBoundary();
  console.PrintBlankLine();
  run_.StepBoundary();
  console.PrintLine(pass.announcement);
  run_.StepBoundary();
  console.PrintBlankLine();
  run_.StepBoundary();
  state.CurrentPath = std::string(pass.root);
  run_.tally().EnterDrive(pass.root.front());
  run_.ShowProgress();
  // The change of directory is the probe that makes a missing or unready
  // drive known.
  run_.StepBoundary();
  dosfs::ChangeDirectory(run_.services().files, state.CurrentPath);
  run_.StepBoundary();
  state.FoundCount = 0;
  traversal_.ScanDirectory();
  traversal_.ProcessLevels();
}

void ConversionRun::ShowCompletionScreen() {
  Console& console = run_.console();
  run_.StepBoundary();
  console.ClearScreen();
  run_.StepBoundary();
  console.PrintCentered(kCompletionTitle);
  run_.StepBoundary();
  console.PrintCentered(kNoticeLine);
  for (int i = 0; i < 3; ++i) {
    run_.StepBoundary();
    console.PrintBlankLine();
  }
  run_.StepBoundary();
  console.Beep();
  for (std::string_view line : {kCompletedLine1, kCompletedLine2}) {
    run_.StepBoundary();
    console.PrintLine(line);
  }
  run_.StepBoundary();
  console.PrintBlankLine();
  for (std::string_view line : {kRecommendLine1, kRecommendLine2}) {
    run_.StepBoundary();
    console.PrintLine(line);
  }
  for (int i = 0; i < 4; ++i) {
    run_.StepBoundary();
    console.PrintBlankLine();
  }
  run_.StepBoundary();
  console.PrintCentered(kClosingLine);
}

int ConversionRun::EndNormally() {
  PrintUndoneReport();
  Finish();
  return LeftNothingUndone() ? kExitConverted : kExitSomeUnconverted;
}

bool ConversionRun::LeftNothingUndone() const {
  return run_.undone().empty() && run_.tally().passed_over().empty();
}

// The report comes after the design's own ending, the closing prompt and
// its key included. A run asked to end from outside (a hang-up, a request
// to terminate) ends as after the break key, but waits for no key: nobody
// is there to press one.
int ConversionRun::EndOnBreak() {
  platform::Terminal& terminal = run_.services().terminal;
  platform::BreakKey& break_key = run_.services().break_key;
  const platform::BreakCause cause = break_key.Cause();
  terminal.DiscardTypeAhead();
  run_.console().WriteText(kBreakMessage);
  break_key.Clear();
  switch (cause) {
    case platform::BreakCause::kBreakKey:
      CloseAndOfferReturn();
      PrintUndoneReport();
      return kExitBreak;
    case platform::BreakCause::kHangUp:
      Finish();
      PrintUndoneReport();
      return kExitHungUp;
    case platform::BreakCause::kTerminate:
      Finish();
      PrintUndoneReport();
      return kExitTerminated;
  }
  return kExitBreak;
}

int ConversionRun::EndUntrapped(const RunTimeError& error) {
  Console& console = run_.console();
  console.EndLine();
  console.WriteText(MessageText(error.number()));
  console.WriteText(LocationPhrase(error.raise_site()));
  console.EndLine();
  // Under cron or from a script the prompt has no one to answer it.
  if (error.number() == kInputPastEndOfFile &&
      !run_.services().terminal.InputIsTerminal()) {
    console.PrintReportLine(kNoArchiverGivenHint);
  }
  CloseAndOfferReturn();
  PrintUndoneReport();
  return kExitFailure;
}

// Below the last screen, after a blank line: what was left undone, the
// directories passed over and the limits met, then the summary. On a
// terminal a run that left nothing undone keeps its last screen as the
// design has it, and only a log gets the summary.
void ConversionRun::PrintUndoneReport() {
  std::vector<std::string> lines = UndoneReportLines(run_.undone());
  const std::vector<std::string> passed_over = PassedOverLines(run_.tally());
  if (lines.empty() && !passed_over.empty()) {
    lines.emplace_back(kUndoneHeading);
  }
  lines.insert(lines.end(), passed_over.begin(), passed_over.end());
  if (!run_.options().keep_going) {
    for (const DesignLimit limit : run_.tally().limits_met()) {
      lines.push_back(KeepGoingHint(limit));
    }
  }
  Console& console = run_.console();
  if (!lines.empty()) {
    console.StartNewLine();
    console.PrintBlankLine();
    for (const std::string& line : lines) console.PrintReportLine(line);
  }
  // A run that ended before its first pass has nothing to count.
  if (!trap_installed_) return;
  const std::vector<std::string> summary =
      SummaryLines(run_.tally(), run_.undone(),
                   run_.services().dos.not_listed(), run_.options().dry_run);
  if (lines.empty()) {
    console.PrintLogOnlyLine("");
    for (const std::string& line : summary) console.PrintLogOnlyLine(line);
    return;
  }
  console.PrintBlankLine();
  for (const std::string& line : summary) console.PrintReportLine(line);
}

// The closing after a break or an untrapped error: on a console that is
// neither redirected in nor out, a prompt to return and one key.
void ConversionRun::CloseAndOfferReturn() {
  Finish();
  platform::Terminal& terminal = run_.services().terminal;
  if (!terminal.InputIsTerminal() || !terminal.OutputIsTerminal()) return;
  Console& console = run_.console();
  console.EndLine();
  console.WriteText(kHitAnyKey);
  std::this_thread::sleep_for(kClosingPause);
  terminal.DiscardTypeAhead();
  terminal.WaitForKey();
  console.EndLine();
}

// Every ending has the mapped drives write their buffers out; the run itself
// keeps no file open.
void ConversionRun::Finish() { run_.services().files.FlushDrives(); }

}  // namespace kelvaro
