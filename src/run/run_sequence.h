// The program's main line: title screen, the archiver's location, the error
// trap, the passes over drives C:, D: and E:, the completion screen, the end.
#ifndef KELVARO_RUN_RUN_SEQUENCE_H_
#define KELVARO_RUN_RUN_SEQUENCE_H_

#include "context/run_context.h"
#include "dos/dos_version.h"
#include "errors/error_trap.h"
#include "platform/environment/environment.h"
#include "run/console_trap_screen.h"
#include "run/screen_texts.h"
#include "traversal/directory_traversal.h"

namespace kelvaro {

// Exit codes: a run that reached its end with nothing left undone; one that
// reached its end leaving something undone (an archive unconverted or half
// done, a drive given up before its end); the fatal screen or an untrapped
// error; the break key; a hang-up or a request to terminate, which end the
// run as the break key does (128 and the host's number of the signal, as a
// shell shows a program ended by it).
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitSomeUnconverted = 2;
inline constexpr int kExitBreak = 130;
inline constexpr int kExitHungUp = 129;
inline constexpr int kExitTerminated = 143;

enum class StartupVerdict { kRun, kRequiresNewerDos, kEndSilently };

// DOS 2.10 and later run; 2.0 to 2.09 end with a message; DOS 1 ends
// without any output.
StartupVerdict CheckDosVersion(platform::DosVersion version);

class ConversionRun {
 public:
  ConversionRun(const RunServices& services,
                const platform::Environment& environment,
                const platform::VersionSource& version,
                RunOptions options = {});

  // Runs the whole sequence and gives the exit code.
  int Execute();

  // Up to most_at_once archivers at once on the archives ahead of the walk
  // (--jobs); the screens and the report stay those of one at a time.
  void ConvertAhead(platform::BackgroundCommands& jobs,
                    std::size_t most_at_once) {
    traversal_.ConvertAhead(jobs, most_at_once);
  }

  // What the run left undone, as its report named it.
  const UndoneWork& undone() const { return run_.undone(); }
  // Whether the report after the last screen named anything.
  bool ReportedAnything() const { return !LeftNothingUndone(); }

 private:
  // The re-entry points besides the start of pass 1.
  enum class Stage { kDriveC, kResumeDriveD, kResumeDriveE, kResumeCompletion };

  int RunToItsEnd();
  void ShowTitleScreen();
  void LocateArchiver();
  int RunTrapped();
  void RunFrom(Stage stage);
  void RunDrivePass(const DrivePass& pass);
  void ShowCompletionScreen();
  int EndNormally();
  int EndOnBreak();
  int EndUntrapped(const RunTimeError& error);
  void NoteWhatTheErrorLeftUndone();
  void NoteTheLimitBehind(ErrorNumber number);
  void NoteWhereTheRunGoesOn(ErrorNumber number, TrapOutcome outcome);
  bool LeftNothingUndone() const;
  void PrintUndoneReport();
  void CloseAndOfferReturn();
  void Finish();

  RunContext run_;
  const platform::Environment& environment_;
  const platform::VersionSource& version_;
  DirectoryTraversal traversal_;
  ConsoleTrapScreen trap_screen_;
  ErrorTrapHandler trap_;
  // The row of the drive table whose pass is under way.
  const DrivePass* current_pass_ = &kDriveTable[0];
  bool trap_installed_ = false;
};

}  // namespace kelvaro

#endif  // KELVARO_RUN_RUN_SEQUENCE_H_
