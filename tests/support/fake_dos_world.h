// An in-memory set of DOS drives for tests of the scan, the level traversal,
// the conversion and the run sequence: it answers the DOS file services, the
// change of directory and the command interpreter (an archiver that marks
// files converted, and REN), and records every call.
#ifndef KELVARO_TESTS_SUPPORT_FAKE_DOS_WORLD_H_
#define KELVARO_TESTS_SUPPORT_FAKE_DOS_WORLD_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dosfs/dos_file_services.h"
#include "errors/error_number.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"
#include "platform/terminal/terminal.h"

namespace kelvaro::testing {

// month, day, year, hour, minute, second
using Stamp = std::array<std::int16_t, 6>;

struct FakeEntry {
  std::string name;
  std::int16_t attribute = 32;
  Stamp stamp = {1, 1, 1980, 0, 0, 0};
  bool converted = false;  // the archiver has been run on it successfully
};

class FakeDosWorld : public dosfs::DosFileServices,
                     public platform::FileSystem,
                     public platform::CommandRunner {
 public:
  FakeDosWorld();

  // Building the drives: paths in DOS form, "C:\A\B". A drive exists once
  // something is added to it or AddDrive names it.
  void AddDrive(char letter);
  void AddDirectory(const std::string& path, std::int16_t attribute = 16);
  void AddFile(const std::string& path, std::int16_t attribute = 32,
               Stamp stamp = {6, 30, 1989, 14, 37, 52});

  bool Exists(const std::string& path) const;
  const FakeEntry* Find(const std::string& path) const;

  // Faults: the change into `path` fails with errno; a search of the
  // directory raises `number` from inside FindFirstEntry; the archiver
  // fails (exit 1) on `path`.
  void FailChangeDirectory(const std::string& path, int error);
  void RaiseOnSearch(const std::string& directory, ErrorNumber number);
  void FailArchiverOn(const std::string& path);
  // Runs before each command line is carried out (e.g. to press the break).
  std::function<void(const std::string&)> before_command;

  // What happened.
  std::vector<std::string> scanned_directories;  // from FindFirstEntry
  std::vector<std::string> directory_changes;    // accepted ones
  std::vector<std::string> command_lines;
  std::map<char, std::string> current_directory;
  int flushes = 0;

  // DosFileServices.
  void FindFirstEntry(const std::string& pattern,
                      const std::int16_t& attribute_mask,
                      std::int16_t& result) override;
  void FindNextEntry(std::int16_t& result) override;
  void GetFoundName(std::string& name, std::int16_t& length) override;
  void GetFoundAttribute(std::int16_t& attribute) override;
  void GetFoundSize(std::int16_t& low, std::int16_t& high) override;
  void GetFoundTime(std::int16_t& hour, std::int16_t& minute,
                    std::int16_t& second) override;
  void GetFoundDate(std::int16_t& month, std::int16_t& day,
                    std::int16_t& year) override;
  void GetFileAttribute(const std::string& name,
                        std::int16_t& attribute) override;
  void SetFileAttribute(const std::string& name,
                        const std::int16_t& attribute) override;
  void GetFileDate(const std::string& name, std::int16_t& month,
                   std::int16_t& day, std::int16_t& year) override;
  void GetFileTime(const std::string& name, std::int16_t& hour,
                   std::int16_t& minute, std::int16_t& second) override;
  void SetFileDateTime(const std::string& name, std::int16_t& month,
                       const std::int16_t& day, const std::int16_t& year,
                       const std::int16_t& hour, const std::int16_t& minute,
                       const std::int16_t& second) override;

  // FileSystem.
  platform::DriveMap& Drives() override { return drives_; }
  int ChangeDirectory(std::string_view dos_path) override;
  int ResolveExistingPath(std::string_view dos_path,
                          std::string* host_path) override;
  int RenameWithinDirectory(std::string_view dos_path,
                            std::string_view new_dos_name) override;
  void FlushDrives() override { ++flushes; }

  // CommandRunner: "<archiver> C <path>" converts, "REN <path> <name>"
  // renames; a line over 124 characters raises 5 as the real one does.
  platform::CommandOutcome RunCommandLine(
      const std::string& command_line) override;

 private:
  std::string Normalise(std::string_view path) const;
  FakeEntry* FindMutable(const std::string& path);

  std::set<char> drives_present_;
  // Directory path ("C:\" for a root, "C:\A" below it) -> entries.
  std::map<std::string, std::vector<FakeEntry>> directories_;
  std::map<std::string, int> chdir_failures_;
  std::map<std::string, ErrorNumber> search_faults_;
  std::set<std::string> archiver_failures_;
  platform::DriveMap drives_;

  std::vector<FakeEntry> snapshot_;
  std::size_t position_ = 0;
  FakeEntry found_;
};

// A break key that tests press by hand.
class FakeBreakKey : public platform::BreakKey {
 public:
  bool Pressed() const override { return pressed_; }
  void Press() override { pressed_ = true; }
  void Clear() override { pressed_ = false; }
  void IgnoreWhileChildRuns() override {}
  void WatchAgain() override {}

 private:
  bool pressed_ = false;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_FAKE_DOS_WORLD_H_
