#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <utility>

#include "dos/ascii.h"
#include "dos/joined.h"
#include "platform/dos_machine/dos_run.h"
#include "platform/dos_machine/dosbox_names.h"
#include "platform/dos_machine/dosbox_process-linux.h"
#include "platform/dos_machine/hand_over-posix.h"
#include "platform/dos_machine/machine_script.h"
#include "platform/dos_machine/private_area.h"

namespace kelvaro::platform::dos_machine {
namespace {

constexpr std::string_view kPrivatePrefix = "kelvaro-dosbox-";
constexpr std::size_t kLongestRecord = 64;

std::string DosPathOf(char letter, const std::vector<std::string>& names) {
  std::vector<std::string> upper;
  for (const std::string& name : names) upper.push_back(UpperAscii(name));
  return std::string(1, letter) + ":\\" + Joined(upper, "\\");
}

std::string ParentOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string BaseOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         UpperAscii(text.substr(text.size() - suffix.size())) ==
             UpperAscii(suffix);
}

// The drive letter a DOS path names, or 0.
char DriveOf(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  const char letter = UpperAscii(dos_path.substr(0, 1))[0];
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::string NameForMessages(const NamedFile& file) {
  return file.dos_path.empty() ? file.host_path : file.dos_path;
}

bool StartsAsExe(const std::string& host_path) {
  const std::string head = ReadFileStart(host_path, 2);
  return head == "MZ" || head == "ZM";
}

// A scratch directory made beside handed-over files, and its drive. It is
// named through the held directory it was made in (parent_path), and
// mounted, and its files reached, through a hold of its own (held_path).
struct HandOverDirectory {
  std::pair<std::uint64_t, std::uint64_t> parent;  // device and inode
  ScratchDirectory directory;
  std::string held_path;
  char letter = 0;
  int files = 0;
  std::vector<std::string> names;  // the names handed out in it
};

// A file the program is to make: it makes it in a scratch directory beside
// the directory named, and only a program that succeeded has it moved in,
// never over an entry that is there by then.
struct FileToBeMade {
  std::string made_path;    // in the scratch directory, through its hold
  std::string target_path;  // in the directory named, through its hold
  std::string shown;
};

// One run of the DOS machine: prepares the plan and the host side, runs
// DOSBox once and puts everything back. Every scratch directory is an owned
// member, so that it goes on every way out.
class DosRun {
 public:
  DosRun(const DosCommandLine& line, const MachineSettings& settings,
         BreakSignals& breaks)
      : line_(line), settings_(settings), breaks_(breaks) {}

  DosRunOutcome Run();

 private:
  std::string Prepare();
  std::string MakePrivateArea();
  std::string MountDrives();
  std::string PlaceProgram();
  std::string PlaceArguments();
  std::string PlaceFile(const NamedFile& file, std::string* dos_text);
  std::string PlaceNewFile(const LineArgument& argument, std::string* dos_text);
  std::string HandOverFile(const NamedFile& file, const HeldDirectory& parent,
                           const std::string& base, std::string* dos_text);
  std::string Hold(const NamedFile& file, bool whole_path,
                   const HeldDirectory** held, std::string* base);
  std::string HandOverDirectoryIn(const NamedFile& file,
                                  const HeldDirectory& parent,
                                  HandOverDirectory** place);
  void MoveMadeFilesIn(bool program_succeeded, DosRunOutcome* outcome);
  void SetCurrentDirectories();
  std::string WriteScripts();
  std::optional<std::string> DirectDosPath(const NamedFile& file,
                                           bool is_directory) const;
  std::string MountOnSpareLetter(const std::string& host_directory,
                                 char* letter);
  std::string Mount(char letter, const std::string& host_directory);
  const DriveState* MountedDrive(char letter) const;
  DosRunOutcome Finish(const DosBoxEnding& ending);
  void PutBack(bool program_succeeded, DosRunOutcome* outcome);

  std::string PrivatePath(std::string_view name) const {
    return private_area_->path() + "/" + std::string(name);
  }
  std::string SessionPath(std::string_view name) const {
    return PrivatePath("session") + "/" + std::string(name);
  }

  DosRunOutcome Refused(std::string message) {
    DosRunOutcome outcome;
    outcome.ending = DosRunOutcome::Ending::kRefused;
    outcome.message = std::move(message);
    outcome.notes = notes_;
    return outcome;
  }

  const DosCommandLine& line_;
  const MachineSettings& settings_;
  BreakSignals& breaks_;
  std::optional<ScratchDirectory> private_area_;
  // Declared before what is made in them, so that they outlast it: the
  // scratch directories are removed through these holds.
  std::deque<HeldDirectory> held_;
  std::deque<HandOverDirectory> hand_over_directories_;
  std::vector<FileToBeMade> files_to_be_made_;
  std::vector<HandOver> hand_overs_;
  std::map<std::pair<dev_t, ino_t>, std::string> handed_names_;
  std::vector<char> spare_letters_;
  MachinePlan plan_;
  std::vector<std::string> notes_;
  int dosbox_starts_ = 0;
};

DosRunOutcome DosRun::Run() {
  const std::string refusal = Prepare();
  if (!refusal.empty()) return Refused(refusal);
  if (breaks_.Collect() != 0) return Finish(DosBoxEnding{0, breaks_.taken()});

  DosBoxLaunch launch;
  launch.program = settings_.dosbox_program;
  launch.config_path = PrivatePath("dosbox.conf");
  launch.working_directory = private_area_->path();
  launch.home = PrivatePath("home");
  launch.log_path = PrivatePath("dosbox.log");
  launch.stop_grace = settings_.stop_grace;
  launch.on_started = [this](int pid) {
    ++dosbox_starts_;
    if (settings_.on_started) settings_.on_started(pid);
  };
  for (const HeldDirectory& held : held_) {
    launch.kept_descriptors.push_back(held.descriptor());
  }
  return Finish(RunDosBox(launch, breaks_));
}

std::string DosRun::Prepare() {
  for (std::string (DosRun::*step)() :
       {&DosRun::MakePrivateArea, &DosRun::MountDrives, &DosRun::PlaceProgram,
        &DosRun::PlaceArguments}) {
    const std::string refusal = (this->*step)();
    if (!refusal.empty()) return refusal;
  }
  SetCurrentDirectories();
  return WriteScripts();
}

std::string DosRun::MakePrivateArea() {
  // The area's path goes on DOSBox's MOUNT lines, so it must be one that
  // can be named there; mkdtemp adds only letters and digits.
  const std::string parent = IsMountablePath(settings_.scratch_parent)
                                 ? settings_.scratch_parent
                                 : std::string("/tmp");
  int error = 0;
  private_area_ = ScratchDirectory::Make(parent, kPrivatePrefix, &error);
  if (!private_area_) {
    return "no scratch directory can be made in " + parent + ": " +
           ErrorText(error);
  }
  for (const char* name : {"home", "session", "drives"}) {
    if (::mkdir(PrivatePath(name).c_str(), 0700) != 0) {
      return "the scratch directory cannot be set up: " + ErrorText(errno);
    }
  }
  std::string used;
  for (const DriveState& drive : line_.drives) {
    used += ToAsciiUpper(drive.letter);
  }
  spare_letters_ = SpareDriveLetters(used, 26);
  return MountOnSpareLetter(PrivatePath("session"), &plan_.session_drive);
}

std::string DosRun::MountDrives() {
  for (const DriveState& drive : line_.drives) {
    const char letter = ToAsciiUpper(drive.letter);
    if (letter == 'Z') {
      notes_.push_back("drive Z: is DOSBox's own and is not mounted");
      continue;
    }
    const std::string refusal = Mount(letter, drive.host_root);
    if (!refusal.empty()) return refusal;
  }
  return {};
}

std::string DosRun::PlaceProgram() {
  const NamedFile& program = line_.program;
  struct stat status = {};
  if (::stat(program.host_path.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return "the DOS program " + NameForMessages(program) + " is not a file";
  }
  const bool batch = EndsWithIgnoringCase(program.host_path, ".BAT");
  plan_.program_kind = batch ? ProgramKind::kBatch : ProgramKind::kExecutable;

  // Where it can, DOS finds the program where it is, its own files beside
  // it: by its DOS path, else with its directory as a drive of its own.
  if (const std::optional<std::string> direct = DirectDosPath(program, false)) {
    plan_.program = *direct;
    return {};
  }
  const std::string directory = ParentOf(program.host_path);
  const std::string name = BaseOf(program.host_path);
  if (DepthShownAsItself(directory, {name}, false) == 1) {
    char letter = 0;
    const std::string refusal = MountOnSpareLetter(directory, &letter);
    if (!refusal.empty()) return refusal;
    plan_.program = DosPathOf(letter, {name});
    return {};
  }
  // A program whose own name DOSBox would change runs as a copy.
  const std::string copy_name =
      batch ? "PROGRAM.BAT"
            : (StartsAsExe(program.host_path) ? "PROGRAM.EXE" : "PROGRAM.COM");
  const std::optional<std::string> bytes =
      ReadSmallFile(program.host_path, std::size_t{64} << 20);
  if (!bytes)
    return "the DOS program " + NameForMessages(program) + " cannot be read";
  const int error = WriteNewFile(SessionPath(copy_name), *bytes);
  if (error != 0) {
    return "the DOS program cannot be copied: " + ErrorText(error);
  }
  plan_.program = DosPathOf(plan_.session_drive, {copy_name});
  notes_.push_back("DOSBox would show " + NameForMessages(program) +
                   " under a name of its own; it runs as a copy, " +
                   plan_.program);
  return {};
}

std::string DosRun::PlaceArguments() {
  for (const LineArgument& argument : line_.arguments) {
    if (!argument.file) {
      plan_.arguments.push_back(argument.text);
      continue;
    }
    std::string dos_text;
    const std::string refusal = argument.new_name.empty()
                                    ? PlaceFile(*argument.file, &dos_text)
                                    : PlaceNewFile(argument, &dos_text);
    if (!refusal.empty()) return refusal;
    plan_.arguments.push_back(dos_text);
  }
  return {};
}

// Every file and directory of the line reaches DOSBox through a directory
// held open: DOSBox opens what it is given by host path and follows every
// link on the way, so a path into the drive could be re-pointed, by a link
// swapped in for one of its directories, between the interpreter's look at
// it and DOSBox's open. A held directory cannot.
std::string DosRun::Hold(const NamedFile& file, bool whole_path,
                         const HeldDirectory** held, std::string* base) {
  const DriveState* drive = MountedDrive(DriveOf(file.dos_path));
  std::optional<std::vector<std::string>> names =
      drive == nullptr ? std::nullopt
                       : ComponentsBelow(drive->host_root, file.host_path);
  if (!names || (!whole_path && names->empty())) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: it lies on no drive of the line";
  }
  if (!whole_path) {
    *base = names->back();
    names->pop_back();
  }
  int error = 0;
  std::optional<HeldDirectory> opened =
      HeldDirectory::Open(drive->host_root, *names, &error);
  if (!opened) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: " + ErrorText(error);
  }
  held_.push_back(*std::move(opened));
  *held = &held_.back();
  return {};
}

std::string DosRun::PlaceFile(const NamedFile& file, std::string* dos_text) {
  const HeldDirectory* parent = nullptr;
  std::string base;
  std::string refusal = Hold(file, false, &parent, &base);
  if (!refusal.empty()) return refusal;
  struct stat status = {};
  if (::lstat((parent->path() + "/" + base).c_str(), &status) != 0) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: " + ErrorText(errno);
  }
  if (S_ISDIR(status.st_mode)) {
    // A directory is a drive of its own; its root is the directory.
    const HeldDirectory* directory = nullptr;
    refusal = Hold(file, true, &directory, &base);
    if (!refusal.empty()) return refusal;
    char letter = 0;
    refusal = MountOnSpareLetter(directory->path(), &letter);
    *dos_text = std::string(1, letter) + ":\\";
    return refusal;
  }
  if (!S_ISREG(status.st_mode)) {
    return NameForMessages(file) +
           " is neither a file nor a directory; it is not handed to DOS";
  }
  return HandOverFile(file, *parent, base, dos_text);
}

// A file the program is to make goes into its directory as DOSBox reaches
// that directory, under a name that DOSBox makes on the host as it is: one
// shown as itself, in upper case, and the key of no entry there already
// (DOSBox would open a host "NEW.ARC." by the name NEW.ARC).
std::string DosRun::PlaceNewFile(const LineArgument& argument,
                                 std::string* dos_text) {
  const NamedFile& directory = *argument.file;
  const std::string& name = argument.new_name;
  const HeldDirectory* held = nullptr;
  std::string unused;
  const std::string refusal = Hold(directory, true, &held, &unused);
  if (!refusal.empty()) {
    return argument.text + " cannot be given to DOS: " + refusal;
  }
  if (!IsShownAsItself(name) || UpperAscii(name) != name ||
      HasEntryWithKey(held->path(), name)) {
    return argument.text +
           " cannot be given to DOS: DOSBox would not make that file under "
           "the name " +
           name;
  }
  HandOverDirectory* place = nullptr;
  const std::string no_place = HandOverDirectoryIn(directory, *held, &place);
  if (!no_place.empty()) return no_place;
  if (std::find(place->names.begin(), place->names.end(), name) !=
      place->names.end()) {
    *dos_text = DosPathOf(place->letter, {name});
    return {};
  }
  place->names.push_back(name);
  files_to_be_made_.push_back({place->held_path + "/" + name,
                               held->path() + "/" + name, argument.text});
  *dos_text = DosPathOf(place->letter, {name});
  return {};
}

// The scratch directory beside the files of one directory: made in it,
// held, and mounted on a spare letter, once for all of them.
std::string DosRun::HandOverDirectoryIn(const NamedFile& file,
                                        const HeldDirectory& parent,
                                        HandOverDirectory** place) {
  const std::pair identity{parent.device(), parent.inode()};
  for (HandOverDirectory& directory : hand_over_directories_) {
    if (directory.parent == identity) {
      *place = &directory;
      return {};
    }
  }
  int error = 0;
  std::optional<ScratchDirectory> made =
      ScratchDirectory::Make(parent.path(), kHandOverDirectoryPrefix, &error);
  if (!made) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: no scratch directory can be made beside "
           "it (" +
           ErrorText(error) + ")";
  }
  hand_over_directories_.push_back({identity, std::move(*made), {}, 0, 0, {}});
  *place = &hand_over_directories_.back();
  std::optional<HeldDirectory> held =
      HeldDirectory::Open((*place)->directory.path(), {}, &error);
  // Made a moment ago, 0700: only a swap by its owner could fail this.
  if (!held) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: its scratch directory cannot be held (" +
           ErrorText(error) + ")";
  }
  held_.push_back(*std::move(held));
  (*place)->held_path = held_.back().path();
  return MountOnSpareLetter((*place)->held_path, &(*place)->letter);
}

std::string DosRun::HandOverFile(const NamedFile& file,
                                 const HeldDirectory& parent,
                                 const std::string& base,
                                 std::string* dos_text) {
  const std::string original = parent.path() + "/" + base;
  struct stat status = {};
  if (::lstat(original.c_str(), &status) != 0) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: " + ErrorText(errno);
  }
  const auto identity = std::make_pair(status.st_dev, status.st_ino);
  if (const auto known = handed_names_.find(identity);
      known != handed_names_.end()) {
    *dos_text = known->second;
    return {};
  }
  HandOverDirectory* place = nullptr;
  const std::string no_place = HandOverDirectoryIn(file, parent, &place);
  if (!no_place.empty()) return no_place;
  // A name DOSBox shows as itself keeps it, so that the program's messages
  // name the file as the line did; any other gets a short one.
  std::string name = base;
  if (!IsShownAsItself(base) || UpperAscii(base) != base ||
      std::find(place->names.begin(), place->names.end(), base) !=
          place->names.end()) {
    do {
      name = HandOverName(++place->files, base);
    } while (std::find(place->names.begin(), place->names.end(), name) !=
             place->names.end());
  }
  std::string error;
  std::optional<HandOver> handed = HandOver::Make(
      original, place->held_path, name, NameForMessages(file), &error);
  if (!handed) {
    return "cannot hand " + NameForMessages(file) +
           " to the DOS program: " + error;
  }
  if (handed->copied()) {
    notes_.push_back(NameForMessages(file) +
                     " is handed to DOS as a copy: its file system takes no "
                     "hard link");
  }
  place->names.push_back(name);
  hand_overs_.push_back(std::move(*handed));
  *dos_text = DosPathOf(place->letter, {name});
  handed_names_[identity] = *dos_text;
  return {};
}

void DosRun::SetCurrentDirectories() {
  for (const DriveState& drive : line_.drives) {
    const char letter = ToAsciiUpper(drive.letter);
    if (letter == 'Z') continue;
    const std::size_t depth =
        DepthShownAsItself(drive.host_root, drive.current_directory, true);
    const std::vector<std::string> reached(
        drive.current_directory.begin(),
        drive.current_directory.begin() + static_cast<std::ptrdiff_t>(depth));
    if (depth < drive.current_directory.size()) {
      notes_.push_back("DOSBox does not show " +
                       DosPathOf(letter, drive.current_directory) +
                       " by those names; its current directory there is " +
                       DosPathOf(letter, reached));
    }
    CurrentDirectory current;
    current.letter = letter;
    for (const std::string& name : reached) {
      current.components.push_back(UpperAscii(name));
    }
    plan_.current_directories.push_back(std::move(current));
  }
  const char current = ToAsciiUpper(line_.current_drive);
  plan_.current_drive = MountedDrive(current) != nullptr ? current : 0;
}

std::string DosRun::WriteScripts() {
  const MachineScripts scripts = MakeScripts(plan_);
  if (!scripts.refusal.empty()) return scripts.refusal;
  for (const auto& [path, contents] :
       {std::pair{PrivatePath("dosbox.conf"), std::string_view(scripts.config)},
        std::pair{SessionPath(kBatchFile), std::string_view(scripts.batch)},
        std::pair{SessionPath(kPresetFile), PresetProgram()}}) {
    const int error = WriteNewFile(path, contents);
    if (error != 0) {
      return "the DOS machine's files cannot be written: " + ErrorText(error);
    }
  }
  return {};
}

// The DOS path by which DOSBox reaches the file on its own drive, when it
// shows every name on the way as itself.
std::optional<std::string> DosRun::DirectDosPath(const NamedFile& file,
                                                 bool is_directory) const {
  if (!file.plain_all_the_way) return std::nullopt;
  const char letter = DriveOf(file.dos_path);
  const DriveState* drive = MountedDrive(letter);
  if (drive == nullptr) return std::nullopt;
  const std::optional<std::vector<std::string>> names =
      ComponentsBelow(drive->host_root, file.host_path);
  if (!names || (names->empty() && !is_directory)) return std::nullopt;
  if (DepthShownAsItself(drive->host_root, *names, is_directory) !=
      names->size()) {
    return std::nullopt;
  }
  return DosPathOf(letter, *names);
}

std::string DosRun::MountOnSpareLetter(const std::string& host_directory,
                                       char* letter) {
  if (spare_letters_.empty()) {
    return "no drive letter is left for the DOS machine's own drives";
  }
  *letter = spare_letters_.front();
  spare_letters_.erase(spare_letters_.begin());
  return Mount(*letter, host_directory);
}

// DOSBox mounts a link in the private area, never the host path itself: the
// link's path is made of letters and digits, while a host path may hold
// anything, blanks and batch characters included.
std::string DosRun::Mount(char letter, const std::string& host_directory) {
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::absolute(host_directory, error);
  const std::string link = PrivatePath("drives") + "/" + std::string(1, letter);
  if (error || ::symlink(target.c_str(), link.c_str()) != 0) {
    return "drive " + std::string(1, letter) +
           ": cannot be prepared: " + ErrorText(error ? error.value() : errno);
  }
  plan_.mounts.push_back({letter, link});
  return {};
}

const DriveState* DosRun::MountedDrive(char letter) const {
  if (letter == 0 || letter == 'Z') return nullptr;
  for (const DriveState& drive : line_.drives) {
    if (ToAsciiUpper(drive.letter) == letter) return &drive;
  }
  return nullptr;
}

DosRunOutcome DosRun::Finish(const DosBoxEnding& ending) {
  DosRunOutcome outcome;
  outcome.dosbox_starts = dosbox_starts_;
  CopyDosTextOut(SessionPath(kOutputFile), settings_.output_descriptor);
  const ErrorlevelRecord record = ReadErrorlevelRecord(
      ReadSmallFile(SessionPath(kRecordFile), kLongestRecord).value_or(""));
  const bool ended_by_itself =
      ending.start_error == 0 && ending.break_signal == 0;
  const bool succeeded = ended_by_itself &&
                         record.kind == ErrorlevelRecord::Kind::kErrorlevel &&
                         record.errorlevel == 0;
  PutBack(succeeded, &outcome);
  if (ending.killed) {
    notes_.push_back("DOSBox did not end on SIGTERM and was killed");
  }

  if (ending.start_error != 0) {
    outcome.ending = DosRunOutcome::Ending::kFailed;
    outcome.message =
        "DOSBox (" + settings_.dosbox_program +
        ") could not be started: " + ErrorText(ending.start_error);
  } else if (ending.break_signal != 0) {
    outcome.ending = DosRunOutcome::Ending::kBroken;
    outcome.signal_number = ending.break_signal;
    outcome.message.clear();
  } else if (record.kind == ErrorlevelRecord::Kind::kProgramMissing) {
    outcome.ending = DosRunOutcome::Ending::kFailed;
    outcome.message = "DOSBox did not find the program as " + plan_.program;
  } else if (record.kind == ErrorlevelRecord::Kind::kNone) {
    outcome.ending = DosRunOutcome::Ending::kFailed;
    outcome.message = "DOSBox ended before the program's errorlevel was known";
    const std::string error =
        LastLineBeginning(PrivatePath("dosbox.log"), "Exit to error:");
    if (!error.empty()) outcome.message += " (DOSBox: " + error + ")";
  } else if (outcome.message.empty()) {
    outcome.ending = DosRunOutcome::Ending::kExited;
    outcome.errorlevel = record.errorlevel;
  }
  outcome.notes.insert(outcome.notes.begin(), notes_.begin(), notes_.end());
  return outcome;
}

// Puts every handed-over file back; a file that cannot be put back makes
// the run a failure (the message), whatever the errorlevel said.
void DosRun::PutBack(bool program_succeeded, DosRunOutcome* outcome) {
  for (HandOver& handed : hand_overs_) {
    const HandOver::Result result = handed.PutBack(program_succeeded);
    if (!result.failure.empty() && outcome->message.empty()) {
      outcome->ending = DosRunOutcome::Ending::kFailed;
      outcome->message = result.failure;
    }
    if (!result.note.empty()) outcome->notes.push_back(result.note);
  }
  MoveMadeFilesIn(program_succeeded, outcome);
  for (const HandOverDirectory& directory : hand_over_directories_) {
    for (const std::string& entry : NamesIn(directory.held_path)) {
      // The files handed over or to be made are told of by their own
      // put-back.
      if (std::find(directory.names.begin(), directory.names.end(), entry) !=
          directory.names.end()) {
        continue;
      }
      outcome->notes.push_back("the DOS program left " +
                               std::string(1, directory.letter) + ":\\" +
                               entry + " behind; it is removed");
    }
  }
}

// A file the program made goes into the directory named only when the
// program succeeded, and never over an entry that appeared there meanwhile.
void DosRun::MoveMadeFilesIn(bool program_succeeded, DosRunOutcome* outcome) {
  for (const FileToBeMade& made : files_to_be_made_) {
    struct stat status = {};
    if (::lstat(made.made_path.c_str(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode)) continue;
    if (!program_succeeded) {
      outcome->notes.push_back("the DOS program failed; the file it made for " +
                               made.shown + " is dropped");
      continue;
    }
    int error = 0;
    UniqueDescriptor file(::open(made.made_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fsync(file.get()) != 0) error = errno;
    if (error == 0 &&
        ::renameat2(AT_FDCWD, made.made_path.c_str(), AT_FDCWD,
                    made.target_path.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
    }
    if (error != 0 && outcome->message.empty()) {
      outcome->ending = DosRunOutcome::Ending::kFailed;
      outcome->message = "the file the DOS program made for " + made.shown +
                         " cannot be put in place: " + ErrorText(error);
    }
  }
}

}  // namespace

DosRunOutcome RunDosCommandLine(const DosCommandLine& line,
                                const MachineSettings& settings) {
  // Held from before anything is made until everything is gone again, so
  // that a break at any point still cleans up.
  BreakSignals breaks;
  DosRunOutcome outcome = DosRun(line, settings, breaks).Run();
  if (breaks.Collect() != 0 &&
      outcome.ending != DosRunOutcome::Ending::kBroken) {
    outcome.ending = DosRunOutcome::Ending::kBroken;
    outcome.signal_number = breaks.taken();
  }
  return outcome;
}

void EndBySignal(int signal_number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

HostFileKind ClassifyHostFile(const std::string& host_path) {
  struct stat status = {};
  if (::stat(host_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return HostFileKind::kNoFile;
  }
  const bool dos = EndsWithIgnoringCase(host_path, ".COM") ||
                   EndsWithIgnoringCase(host_path, ".BAT") ||
                   StartsAsExe(host_path);
  return dos ? HostFileKind::kDosProgram : HostFileKind::kOtherFile;
}

bool IsDosProgramFile(const std::string& host_path) {
  return ClassifyHostFile(host_path) == HostFileKind::kDosProgram;
}

std::optional<std::string> FindDosBox(std::string_view path_value) {
  std::vector<std::string_view> looked_in;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    const std::string_view directory = path_value.substr(start, end - start);
    start = end + 1;
    if (!directory.starts_with('/') ||
        std::find(looked_in.begin(), looked_in.end(), directory) !=
            looked_in.end()) {
      continue;
    }
    looked_in.push_back(directory);
    const std::string candidate = std::string(directory) + "/dosbox";
    struct stat status = {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace kelvaro::platform::dos_machine
