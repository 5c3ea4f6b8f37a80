#include "look_ahead/conversion_queue.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "context/dos_string.h"
#include "conversion/archive_conversion.h"
#include "dos/dos_attributes.h"
#include "dos/dos_stamp.h"
#include "dosfs/device_errors.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"

namespace kelvaro {
namespace {

// The bits that keep an entry out of the scan's search, whose mask holds
// the directory bit alone.
constexpr std::uint8_t kNotSearched =
    platform::kDosHidden | platform::kDosSystem | platform::kDosVolumeLabel;

// Started archives wait for their turn with their output kept; this many
// per archiver that may run at once keeps the slots busy behind a slow one
// without holding the output of a whole directory.
constexpr std::size_t kWaitingPerSlot = 4;

// The names below the root of a directory path such as "C:\A\B\".
std::vector<std::string> ComponentsOf(std::string_view directory) {
  std::vector<std::string> components;
  const std::size_t root = directory.find('\\');
  if (root == std::string_view::npos) return components;
  std::string_view rest = directory.substr(root + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\\');
    const std::string_view name = rest.substr(0, end);
    if (!name.empty()) components.emplace_back(name);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return components;
}

bool RaisesAtTurn(int error) {
  return error != 0 &&
         dosfs::CriticalErrorForErrno(error, dosfs::Access::kRead).has_value();
}

StampBeforeStart FieldsOf(platform::DosStamp stamp) {
  const platform::StampFields fields = platform::UnpackStamp(stamp);
  StampBeforeStart before;
  before.month = static_cast<std::int16_t>(fields.month);
  before.day = static_cast<std::int16_t>(fields.day);
  before.year = static_cast<std::int16_t>(fields.year);
  before.hour = static_cast<std::int16_t>(fields.hour);
  before.minute = static_cast<std::int16_t>(fields.minute);
  before.second = static_cast<std::int16_t>(fields.second);
  return before;
}

// Waiting for the archiver at its turn is waiting for an outside program:
// the break key belongs to it, as when the conversion runs it itself.
class BreakKeyToChild {
 public:
  explicit BreakKeyToChild(platform::BreakKey& break_key)
      : break_key_(break_key) {
    break_key_.IgnoreWhileChildRuns();
  }
  ~BreakKeyToChild() { break_key_.WatchAgain(); }
  BreakKeyToChild(const BreakKeyToChild&) = delete;
  BreakKeyToChild& operator=(const BreakKeyToChild&) = delete;

 private:
  platform::BreakKey& break_key_;
};

}  // namespace

ConversionQueue::ConversionQueue(
    RunContext& run, platform::BackgroundCommands& jobs,
    std::size_t most_at_once, std::function<bool(std::string_view)> is_archive)
    : run_(run),
      jobs_(jobs),
      most_at_once_(std::max<std::size_t>(most_at_once, 1)),
      most_waiting_(most_at_once_ * kWaitingPerSlot),
      is_archive_(std::move(is_archive)) {}

ConversionQueue::~ConversionQueue() { StopAll(); }

void ConversionQueue::EnterDirectory(
    const std::string& CurrentPath, std::size_t count_after,
    const std::function<std::string(std::size_t)>& directory_after) {
  // Looked at already as the next directory of the level: what was started
  // in it goes on. Whatever is left of the directory before had its turn.
  if (directories_.size() > 1 && directories_[1].path == CurrentPath) {
    while (!started_.empty() &&
           started_.front().directory == directories_.front().path) {
      Stop(started_.front());
      started_.pop_front();
    }
    directories_.pop_front();
    if (looking_at_ > 0) --looking_at_;
  } else {
    StopAll();
    directories_.emplace_back(CurrentPath);
  }
  found_before_ = run_.state().FoundCount;
  // The rest of the level as the walk now names it.
  for (std::size_t i = directories_.size() - 1; i < count_after; ++i) {
    directories_.emplace_back(directory_after(i));
  }
  FillFreeSlots();
}

void ConversionQueue::StopAll() {
  if (at_turn_) Stop(*at_turn_);
  at_turn_.reset();
  LetHeldRenameGo();
  for (StartedArchive& started : started_) Stop(started);
  started_.clear();
  directories_.clear();
  looking_at_ = 0;
  stopped_here_ = false;
}

std::optional<StampBeforeStart> ConversionQueue::StartedAhead(
    std::string_view CurrentPath, std::string_view EntryName) {
  // The archive before whose REN did not run.
  LetHeldRenameGo();
  const auto started_as_at_turn = [&] {
    return std::find_if(
        started_.begin(), started_.end(), [&](const StartedArchive& started) {
          return started.directory == CurrentPath && started.name == EntryName;
        });
  };
  // The slots are filled while children work; only an archive not started
  // yet has them filled on the turn's path, so that it too is started.
  auto found = started_as_at_turn();
  if (found == started_.end()) {
    FillFreeSlots();
    found = started_as_at_turn();
  }
  if (found == started_.end()) return std::nullopt;
  // Those before it in the queue were not met at their turn.
  for (auto passed = started_.begin(); passed != found; ++passed) {
    Stop(*passed);
  }
  StartedArchive started = std::move(*found);
  started_.erase(started_.begin(), found + 1);

  // Renamed only when the scan lists it as the same file: the name it now
  // has must reach the file the archiver was started on.
  std::string host_path;
  const int error = run_.services().files.ResolveExistingPath(
      Concat({CurrentPath, EntryName}), &host_path);
  if (error != 0 || host_path != started.host_path) {
    Stop(started);
    FillFreeSlots();
    return std::nullopt;
  }
  at_turn_ = std::move(started);
  return at_turn_->stamp;
}

std::optional<platform::CommandOutcome> ConversionQueue::FinishTurn() {
  if (!at_turn_) return std::nullopt;
  const platform::BackgroundJob job = at_turn_->job;
  held_rename_ = std::move(at_turn_->rename);
  at_turn_.reset();
  return WaitAtTurn(job);
}

std::optional<platform::CommandOutcome> ConversionQueue::RunAtTurn(
    const std::string& command_line) {
  std::vector<std::string> current_directories =
      run_.services().files.Drives().CurrentDirectoryEntries();
  if (held_rename_ && held_rename_->command_line == command_line &&
      held_rename_->current_directories == current_directories) {
    const platform::BackgroundJob held = held_rename_->job;
    held_rename_.reset();
    if (jobs_.Release(held)) return WaitAtTurn(held);
  }
  LetHeldRenameGo();
  const std::optional<platform::BackgroundJob> job =
      jobs_.Start(command_line, current_directories);
  if (!job) return std::nullopt;
  return WaitAtTurn(*job);
}

std::optional<platform::CommandOutcome> ConversionQueue::WaitAtTurn(
    platform::BackgroundJob job) {
  // What the look-ahead has to do is done while the child works, off the
  // turn's path, and only then: a child already done is shown at once,
  // and the slots it left are filled at the next wait. Most often that is
  // the REN's, which every archive has.
  FillFreeSlots(job);
  platform::CommandOutcome outcome;
  {
    BreakKeyToChild lease(run_.services().break_key);
    // The slots of archivers that end meanwhile are filled at once. A
    // request from outside to end the run (SIGTERM, SIGHUP) is passed on
    // to the child, which then ends as when it runs alone.
    platform::BreakKey& break_key = run_.services().break_key;
    bool passed_on = false;
    while (!jobs_.HasEnded(job)) {
      if (!passed_on && break_key.Pressed() &&
          break_key.Cause() != platform::BreakCause::kBreakKey) {
        jobs_.PassOnEndRequest(job, break_key.Cause());
        passed_on = true;
      }
      const std::optional<platform::BackgroundJob> ended =
          jobs_.WaitForAny(job);
      if (ended && *ended != job) FillFreeSlots(job);
    }
    // Left to the caller, which starts it itself and so meets the failure
    // as the run reports it.
    if (jobs_.FailedToStart(job)) {
      jobs_.StopAndForget(job);
      return std::nullopt;
    }
    outcome = jobs_.ShowOutputAndForget(job);
  }
  run_.services().files.OutsideProgramRan();
  // A user who pressed Ctrl+C during the child means the whole run.
  if (platform::EndedByBreakKey(outcome)) run_.services().break_key.Press();
  return outcome;
}

void ConversionQueue::GiveUpTurn() {
  if (at_turn_) Stop(*at_turn_);
  at_turn_.reset();
  LetHeldRenameGo();
}

void ConversionQueue::FillFreeSlots(
    std::optional<platform::BackgroundJob> awaited) {
  // Nothing more is started once the run is to end.
  if (run_.services().break_key.Pressed()) return;
  const bool keep_going = run_.options().keep_going;
  while (!stopped_here_ && looking_at_ < directories_.size() &&
         jobs_.Running() < most_at_once_ && started_.size() < most_waiting_) {
    // The turn goes on as soon as its child is done.
    if (awaited && jobs_.IsDoneNow(*awaited)) return;
    ListedDirectory& directory = directories_[looking_at_];
    if (!directory.listed && !ListDirectory(directory)) {
      // A directory that cannot be listed will be met by the walk itself,
      // which ends the pass there, or passes the directory over when it
      // goes past the design's limits.
      if (!keep_going) {
        stopped_here_ = true;
        return;
      }
      directory.listed = true;
    }
    if (directory.next >= directory.archives.size()) {
      ++looking_at_;
      continue;
    }
    const auto& [name, subdirectories_before] =
        directory.archives[directory.next++];
    if ((!keep_going &&
         RecordedBefore(subdirectories_before) > PathList::kLastSlot) ||
        TryToStart(directory, name) == Verdict::kStopHere) {
      stopped_here_ = true;
    }
  }
}

// How many subdirectories the level has recorded when the scan meets an
// archive of the directory looked at, after `in_directory` of its own.
int ConversionQueue::RecordedBefore(int in_directory) const {
  int recorded = found_before_ + in_directory;
  for (std::size_t i = 0; i < looking_at_; ++i) {
    recorded += directories_[i].subdirectories;
  }
  return recorded;
}

// The archives of the directory as the scan's search will meet them: in
// listing order, neither hidden nor system, not a plain subdirectory.
bool ConversionQueue::ListDirectory(ListedDirectory& directory) {
  std::vector<platform::DosDirectoryEntry> entries;
  if (run_.services().files.ListDirectory(directory.path, &entries) != 0) {
    return false;
  }
  for (const platform::DosDirectoryEntry& entry : entries) {
    if (entry.dos_name == "." || entry.dos_name == "..") continue;
    if ((entry.attribute & kNotSearched) != 0) continue;
    if (entry.attribute == platform::kDosDirectory) {
      ++directory.subdirectories;
    } else if (is_archive_(entry.dos_name)) {
      directory.archives.emplace_back(entry.dos_name, directory.subdirectories);
    }
  }
  directory.listed = true;
  return true;
}

ConversionQueue::Verdict ConversionQueue::TryToStart(ListedDirectory& directory,
                                                     const std::string& name) {
  platform::FileSystem& files = run_.services().files;
  const std::string& ArchiverPath = run_.state().ArchiverPath;
  const std::string NewName = NewNameFor(name);
  const std::string ArchiverCommand =
      ArchiverCommandFor(ArchiverPath, directory.path, name);
  const std::string RenameCommand =
      RenameCommandFor(directory.path, name, NewName);
  // A line too long raises an error at its turn; past the design's limits
  // the turn decides what becomes of it.
  if (!platform::FitsDosCommandTail(ArchiverCommand) ||
      !platform::FitsDosCommandTail(RenameCommand)) {
    return run_.options().keep_going ? Verdict::kLeftToItsTurn
                                     : Verdict::kStopHere;
  }
  if (!directory.claimed_names.insert(NewName).second) {
    return Verdict::kLeftToItsTurn;
  }

  // A device failure met here raises an error at the archive's turn, which
  // ends the pass: nothing after it is started.
  const std::string path = Concat({directory.path, name});
  platform::DosStamp stamp;
  if (const int error = files.ReadStamp(path, &stamp)) {
    return RaisesAtTurn(error) ? Verdict::kStopHere : Verdict::kLeftToItsTurn;
  }
  std::uint8_t attribute = 0;
  const int taken =
      files.GetAttribute(Concat({directory.path, NewName}), &attribute);
  if (RaisesAtTurn(taken)) return Verdict::kStopHere;
  // Free when no entry answers to it; anything else is for the turn to
  // find out.
  if (taken != ENOENT && taken != ENOTDIR) return Verdict::kLeftToItsTurn;
  if (files.CheckRenameFree(path, NewName) == EEXIST) {
    return Verdict::kLeftToItsTurn;
  }
  std::string host_path;
  if (const int error = files.ResolveExistingPath(path, &host_path)) {
    return RaisesAtTurn(error) ? Verdict::kStopHere : Verdict::kLeftToItsTurn;
  }

  // The file as it is before its archiver starts, for the turn to tell
  // whether the archiver changed it.
  StampBeforeStart before = FieldsOf(stamp);
  std::unique_ptr<platform::ReadableFile> file;
  if (files.OpenForReading(path, &file) == 0)
    before.identity = file->identity();
  file.reset();

  std::vector<std::string> current_directories =
      CurrentDirectoriesAtTurnIn(directory.path);
  const std::optional<platform::BackgroundJob> job =
      jobs_.StartAhead(ArchiverCommand, current_directories);
  if (!job) return Verdict::kLeftToItsTurn;
  // Without a held REN the turn starts one, as it would have anyway.
  std::optional<HeldRename> rename;
  if (const std::optional<platform::BackgroundJob> held =
          jobs_.StartHeld(RenameCommand, current_directories)) {
    rename = HeldRename{*held, RenameCommand, std::move(current_directories)};
  }
  started_.push_back(StartedArchive{directory.path, name, std::move(host_path),
                                    std::move(before), *job,
                                    std::move(rename)});
  return Verdict::kStarted;
}

// At its turn the walk stands in the archive's directory: that drive's
// current directory is it, every other drive's is what it is now.
std::vector<std::string> ConversionQueue::CurrentDirectoriesAtTurnIn(
    const std::string& directory) const {
  platform::DriveMap drives = run_.services().files.Drives();
  drives.SetCurrentDirectory(directory.front(), ComponentsOf(directory));
  return drives.CurrentDirectoryEntries();
}

void ConversionQueue::Stop(StartedArchive& started) {
  jobs_.StopAndForget(started.job);
  if (started.rename) jobs_.StopAndForget(started.rename->job);
  started.rename.reset();
}

void ConversionQueue::LetHeldRenameGo() {
  if (held_rename_) jobs_.StopAndForget(held_rename_->job);
  held_rename_.reset();
}

}  // namespace kelvaro
