// The DOS paths of a command line as the programs get them: a host program
// gets host paths, the DOS machine the files themselves with what it needs
// to hand them to DOS. A DOS path never leads off its drive: one that names
// nothing becomes a file to be made in the directory it names, or is no
// file at all.
#ifndef KELVARO_COMMAND_ARGUMENTS_H_
#define KELVARO_COMMAND_ARGUMENTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_machine/dos_run.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"

namespace kelvaro::command {

// A DOS path brought to its drive and the components below the drive's
// root, as the DOS view resolves it: a relative path taken from the drive's
// current directory, "." and ".." resolved, never above the root.
struct DrivePath {
  char drive = 'C';
  std::vector<std::string> components;

  // "C:\UTIL\OLD.ARC", "C:\" for the root.
  std::string Text() const;
  // The directory the last component is in (the root for the root).
  DrivePath Parent() const;
};

// Nothing for a malformed path or a drive that does not exist.
std::optional<DrivePath> OnItsDrive(std::string_view dos_path,
                                    const platform::DriveMap& drives);

// Whether every component of host_path below the drive's root is the host
// name that the DOS name it was reached by shows plainly, in any letter
// case (OLD.ARC for old.arc), and none an alias.
bool PlainAllTheWay(const DrivePath& path, const std::string& host_root,
                    const std::string& host_path);

// The existing file or directory that a DOS path names, as the DOS machine
// is given it, or nothing, with the errno in *error when asked for.
std::optional<platform::dos_machine::NamedFile> ResolveNamedFile(
    std::string_view dos_path, platform::FileSystem& files,
    int* error = nullptr);

// An argument in the form of an absolute DOS path: a drive letter, ":" and
// a separator ("\" or "/") in front.
bool IsDosPathArgument(std::string_view word);

// One word after the program, as each kind of program gets it.
struct MappedArgument {
  std::string host_text;                        // for a host program
  platform::dos_machine::LineArgument for_dos;  // for the DOS machine
};

// Any word but a DOS-path argument passes unchanged. A DOS-path argument
// that names an existing entry becomes its host path; one that names
// nothing, in a directory that exists, becomes the host path of that
// directory and the DOS name it gives (in upper case, as DOS makes a new
// file): a file the program may make. Nothing for any other DOS-path
// argument (no such drive or directory, a name that no file can have, a
// wildcard): it names no file.
std::optional<MappedArgument> MapArgument(std::string_view word,
                                          platform::FileSystem& files);

}  // namespace kelvaro::command

#endif  // KELVARO_COMMAND_ARGUMENTS_H_
