#include "run/run_sequence.h"

#include <chrono>
#include <thread>

#include "dosfs/change_directory.h"
#include "errors/untrapped_report.h"
#include "run/screen_texts.h"

namespace kelvaro {
namespace {

// The brief pause before the closing prompt, so that a key still held from
// the break is not taken for the answer.
constexpr std::chrono::milliseconds kClosingPause{300};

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
                             const platform::VersionSource& version)
    : run_(services),
      environment_(environment),
      version_(version),
      traversal_(run_),
      trap_screen_(services.console, services.terminal),
      trap_(trap_screen_, [this] { run_.StepBoundary(); }) {}

int ConversionRun::Execute() {
  switch (CheckDosVersion(version_.Version())) {
    case StartupVerdict::kEndSilently:
      return kExitFailure;
    case StartupVerdict::kRequiresNewerDos:
      run_.console().PrintLine(kRequiresDosMessage);
      return kExitFailure;
    case StartupVerdict::kRun:
      break;
  }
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
  Stage stage = Stage::kDriveC;
  for (;;) {
    try {
      RunFrom(stage);
      return EndNormally();
    } catch (const BreakRequested&) {
      return EndOnBreak();
    } catch (const RunTimeError& error) {
      TrapOutcome outcome;
      try {
        outcome = trap_.ErrorTrap(error.number(), run_.state().CurrentPath);
      } catch (const BreakRequested&) {
        return EndOnBreak();
      } catch (const RunTimeError& error_in_trap) {
        return EndUntrapped(error_in_trap);
      }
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
          Finish();
          return kExitFailure;
      }
    }
  }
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
  Finish();
  return run_.unconverted_archives() == 0 ? kExitConverted
                                          : kExitSomeUnconverted;
}

int ConversionRun::EndOnBreak() {
  platform::Terminal& terminal = run_.services().terminal;
  terminal.DiscardTypeAhead();
  run_.console().WriteText(kBreakMessage);
  run_.services().break_key.Clear();
  CloseAndOfferReturn();
  return kExitBreak;
}

int ConversionRun::EndUntrapped(const RunTimeError& error) {
  Console& console = run_.console();
  console.EndLine();
  console.WriteText(MessageText(error.number()));
  console.WriteText(LocationPhrase(error.raise_site()));
  console.EndLine();
  CloseAndOfferReturn();
  return kExitFailure;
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
