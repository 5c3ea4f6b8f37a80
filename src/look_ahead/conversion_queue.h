// The look-ahead conversion queue of `kelvaro --jobs N`: while the walk
// shows one archive, the archivers of the archives after it in the walk's
// own order already run, up to N at once: the rest of the directory under
// scan and, as far as the walk can list them, the directories after it on
// the same level. The walk itself stays as it is, one archive after the
// other: at each archive's turn the conversion takes the archiver's outcome
// and output from here instead of starting it (WorkAhead), and renames and
// re-stamps the archive as it always does.
//
// Its REN is started ahead too, with the archiver, but held: the
// interpreter is loaded and waits, and at the turn, after the archiver has
// ended and only when the scan still lists the same file, one write
// releases it. Given up, it ends without having done anything.
//
// An archiver is started ahead only for an archive that passes, before
// the start, every check its conversion makes before the archiver: both
// command lines fit, its stamp can be read, its new name is free and no
// archive before it in the directory will take that name. An archive whose
// command line is too long stops the look-ahead there, since its turn
// raises an error that ends the pass; so does one that the scan meets after
// recording more subdirectories in one level than FoundDirs holds.
#ifndef KELVARO_LOOK_AHEAD_CONVERSION_QUEUE_H_
#define KELVARO_LOOK_AHEAD_CONVERSION_QUEUE_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/run_context.h"
#include "conversion/work_ahead.h"
#include "platform/process/background_commands.h"

namespace kelvaro {

class ConversionQueue : public WorkAhead {
 public:
  ConversionQueue(RunContext& run, platform::BackgroundCommands& jobs,
                  std::size_t most_at_once,
                  std::function<bool(std::string_view)> is_archive);
  ~ConversionQueue() override;
  ConversionQueue(const ConversionQueue&) = delete;
  ConversionQueue& operator=(const ConversionQueue&) = delete;

  // The scan begins the directory CurrentPath (ending in "\"); the walk
  // scans count_after directories after it on the same level, the i-th
  // of them directory_after(i), as recorded ("C:\A\B\"). Only those not
  // yet looked into are asked for, so that a wide level costs the walk
  // each of its names once, not once for every directory before it.
  void EnterDirectory(
      const std::string& CurrentPath, std::size_t count_after,
      const std::function<std::string(std::size_t)>& directory_after);

  // Stops every archiver started ahead (an error, the break key, the end of
  // a pass): their archives are left as they were, and the walk goes on, if
  // at all, one archive at a time until the next directory.
  void StopAll();

  std::optional<StampBeforeStart> StartedAhead(
      std::string_view CurrentPath, std::string_view EntryName) override;
  std::optional<platform::CommandOutcome> FinishTurn() override;
  void GiveUpTurn() override;
  std::optional<platform::CommandOutcome> RunAtTurn(
      const std::string& command_line) override;

 private:
  struct ListedDirectory {
    explicit ListedDirectory(std::string dos_path)
        : path(std::move(dos_path)) {}
    std::string path;  // "C:\A\", as the scan holds it
    bool listed = false;
    // DOS names in listing order, each with the number of subdirectories
    // the scan records in this directory before it meets the archive.
    std::vector<std::pair<std::string, int>> archives;
    int subdirectories = 0;  // that the scan records in all
    std::size_t next = 0;    // the first archive not yet looked at
    // The new names of the archives looked at so far: a later archive
    // whose new name one of them takes is left to its turn.
    std::set<std::string> claimed_names;
  };

  // A REN started ahead and held (held_start.h), with the line it holds
  // and the current directories it was started with: released at the
  // archive's turn only when the turn runs that same line from those same
  // directories.
  struct HeldRename {
    platform::BackgroundJob job = 0;
    std::string command_line;
    std::vector<std::string> current_directories;
  };

  struct StartedArchive {
    std::string directory;
    std::string name;
    std::string host_path;  // the file the archiver was started on
    StampBeforeStart stamp;
    platform::BackgroundJob job = 0;
    std::optional<HeldRename> rename;
  };

  enum class Verdict { kStarted, kLeftToItsTurn, kStopHere };

  // Starts archivers ahead while fewer than most_at_once run; while the
  // walk waits for `awaited`, only until that job is done.
  void FillFreeSlots(
      std::optional<platform::BackgroundJob> awaited = std::nullopt);
  bool ListDirectory(ListedDirectory& directory);
  int RecordedBefore(int in_directory) const;
  Verdict TryToStart(ListedDirectory& directory, const std::string& name);
  std::vector<std::string> CurrentDirectoriesAtTurnIn(
      const std::string& directory) const;
  void Stop(StartedArchive& started);
  void LetHeldRenameGo();
  // Waits for the job at the archive's turn, filling the slots of those
  // that end meanwhile, and shows its output.
  std::optional<platform::CommandOutcome> WaitAtTurn(
      platform::BackgroundJob job);

  RunContext& run_;
  platform::BackgroundCommands& jobs_;
  const std::size_t most_at_once_;
  // How many started archives, ended or not, may wait for their turn: each
  // keeps its output until then.
  const std::size_t most_waiting_;
  const std::function<bool(std::string_view)> is_archive_;

  // The directory under scan first, then the rest of the level.
  std::deque<ListedDirectory> directories_;
  // The first directory of directories_ still to look at.
  std::size_t looking_at_ = 0;
  bool stopped_here_ = false;
  // FoundCount as the scan of the directory under scan began it.
  int found_before_ = 0;
  std::deque<StartedArchive> started_;
  // The archive at its turn whose archiver was started ahead.
  std::optional<StartedArchive> at_turn_;
  // Its REN, held until the turn runs it, once its archiver has ended.
  std::optional<HeldRename> held_rename_;
};

}  // namespace kelvaro

#endif  // KELVARO_LOOK_AHEAD_CONVERSION_QUEUE_H_
