// Finding the program that a command word names, the DOS way: a name
// without extension is tried as a .COM, .EXE and .BAT file, in that order,
// and then as the host program of that name; a .COM, .EXE or .BAT name as
// it is and then without its extension, so that PAK.EXE also finds a host
// program pak. What is found is a DOS program (run by the DOS machine) or a
// host program.
#ifndef KELVARO_COMMAND_PROGRAM_LOOKUP_H_
#define KELVARO_COMMAND_PROGRAM_LOOKUP_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/dos_programs.h"
#include "platform/dos_machine/dos_run.h"
#include "platform/files/file_system.h"
#include "platform/process/program_exec.h"

namespace kelvaro::command {

// The names a command's last component is tried as, in order: "PAK" as
// PAK.COM, PAK.EXE, PAK.BAT and PAK; "PAK.EXE" as PAK.EXE and PAK; any
// other name (TOOL.SH, PAK.) as it is.
std::vector<std::string> ProgramNameCandidates(std::string_view name);

struct LocatedProgram {
  // The host path; with the DOS path it was found by (and whether it is
  // plain all the way) when the command named one.
  dos_machine::NamedFile file;
  bool is_dos_program = false;
};

// A command word that names a DOS path: a drive letter and ":" in front, or
// a backslash anywhere.
bool IsDosPathCommand(std::string_view word);

// The program that the command word names: a DOS path through the drives,
// a host path ("/...") in its own directory, a bare name along the search
// path, directory by directory, each candidate tried as written, in upper
// and in lower case. A file counts when it is a DOS program or a host file
// this process may execute. Nothing when the word names no such program (a
// relative host path names none: it would depend on where the interpreter
// happens to be started).
std::optional<LocatedProgram> LocateProgram(
    std::string_view word, platform::FileSystem& files,
    const platform::ProgramExec& programs, const DosMachine& dos);

}  // namespace kelvaro::command

#endif  // KELVARO_COMMAND_PROGRAM_LOOKUP_H_
