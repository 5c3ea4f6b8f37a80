// Command lines run through the interpreter without waiting for them, so
// that the archivers of the archives ahead of the walk work while it shows
// the one at its turn. Each child's output is kept until the run shows it,
// at that archive's turn; a child's current directories are the ones the
// run will have at its turn.
#ifndef KELVARO_PLATFORM_PROCESS_BACKGROUND_COMMANDS_H_
#define KELVARO_PLATFORM_PROCESS_BACKGROUND_COMMANDS_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "platform/terminal/terminal.h"

namespace kelvaro::platform {

class Environment;
class FileSystem;

// A command line started in the background, by the number Start gave it.
using BackgroundJob = int;

// What StartAhead adds to the niceness its child would have had.
inline constexpr int kAheadNiceIncrement = 5;

class BackgroundCommands {
 public:
  virtual ~BackgroundCommands() = default;

  // Starts the command line through the interpreter and returns at once.
  // current_directories are the entries that hand the drives' current
  // directories on (DriveMap::CurrentDirectoryEntries) as they will stand
  // at the line's turn. The child reads nothing (its input is empty) and
  // its output and error output are kept. Nothing when it cannot be
  // started, or the line is longer than the interpreter takes: such a line
  // is left to run at its turn, where its failure is the run's to report.
  virtual std::optional<BackgroundJob> Start(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) = 0;

  // Starts the command line as Start does, for an archive ahead of its
  // turn: at a lower scheduling weight (kAheadNiceIncrement), so that on
  // cores busy with such jobs the walk and the line at its turn, which
  // every archive waits for, get a core at once. A job started so that is
  // still running at its turn goes on at that weight; the cores are all
  // its own then but for the walk's.
  virtual std::optional<BackgroundJob> StartAhead(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) = 0;

  // Starts the command line as Start does, but held (held_start.h): its
  // interpreter starts and waits, doing nothing of the line, until
  // Release. Stopped or forgotten before that, or when this program ends
  // by any means, SIGKILL included, the line is never carried out. A held
  // job is not running: only Release makes it so.
  virtual std::optional<BackgroundJob> StartHeld(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) = 0;

  // Lets a held job carry out its line; false when it can no longer (it
  // ended meanwhile, say by the break key), and then it is ended.
  virtual bool Release(BackgroundJob job) = 0;

  // How many started jobs, held ones left out, have not ended yet.
  virtual std::size_t Running() const = 0;
  virtual bool HasEnded(BackgroundJob job) const = 0;

  // Whether the job is done, looked at without waiting and without
  // collecting it: it ended, or as a released line told that it is done.
  // A held job is not. WaitForAny still collects it.
  virtual bool IsDoneNow(BackgroundJob job) = 0;

  // Waits until one of the running jobs ends and tells which; nothing when
  // none runs or a signal came meanwhile. `awaited` is the job the caller
  // waits for, whose end is looked for most often.
  virtual std::optional<BackgroundJob> WaitForAny(BackgroundJob awaited) = 0;

  // Whether the job's interpreter could not be started after all (it ended
  // at once without running anything); waits for its end.
  virtual bool FailedToStart(BackgroundJob job) = 0;

  // An ended job: writes what it printed to this program's output and
  // error output, as it would have written them itself, and gives how it
  // ended. The job is forgotten.
  virtual CommandOutcome ShowOutputAndForget(BackgroundJob job) = 0;

  // Passes a request from outside to end the run (SIGTERM, SIGHUP) on to
  // a job that still runs, as the run does to a child it waits for.
  virtual void PassOnEndRequest(BackgroundJob job, BreakCause cause) = 0;

  // Stops the job when it still runs (SIGTERM, which the archiver and the
  // DOS machine answer by leaving the archive as it was), waits for its end
  // and forgets it and its output.
  virtual void StopAndForget(BackgroundJob job) = 0;
};

// Whether a child ended by the break key (SIGINT), which means the whole
// run.
bool EndedByBreakKey(const CommandOutcome& outcome);

// Jobs through the same interpreter as CreateHostCommandRunner's. While any
// runs, SIGTERM, SIGHUP and SIGQUIT, which end this program, stop them
// first.
std::unique_ptr<BackgroundCommands> CreateHostBackgroundCommands(
    const Environment& environment, FileSystem& files);

// The cores this process may run on (its affinity, which a container or
// taskset narrows); at least 1.
std::size_t CoresThisProcessMayUse();

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_BACKGROUND_COMMANDS_H_
