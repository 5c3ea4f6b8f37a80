// The command interpreter kelvaro-command: carries out one command line,
// either its own REN command or an outside program. A line is only ever
// split into words at blanks and tabs; nothing in it is expanded, quoted or
// redirected, so no name in it can change what the command does.
#ifndef KELVARO_COMMAND_INTERPRETER_H_
#define KELVARO_COMMAND_INTERPRETER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/process/program_exec.h"

namespace kelvaro::command {

inline constexpr std::string_view kRenameRefused =
    "Duplicate file name or file not found";
inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kUsageText =
    "usage: kelvaro-command [/C <command line>]";

// What the interpreter was asked to do by its own arguments.
struct Invocation {
  enum class Kind { kNothing, kUsage, kCommandLine };
  Kind kind = Kind::kNothing;
  std::string command_line;
};

// No arguments, or /C with no command, is nothing to do; "/C" (or "/c")
// takes the command line from the next argument (more arguments are joined
// to it with blanks); anything else is a usage error.
Invocation ParseInvocation(const std::vector<std::string>& arguments);

// The words of a command line, separated by runs of blanks and tabs.
std::vector<std::string> SplitWords(std::string_view line);

// REN and RENAME in any letter case.
bool IsRenameCommand(std::string_view word);

// A command word that names a DOS path: a drive letter and ":" in front, or
// a backslash anywhere.
bool IsDosPathCommand(std::string_view word);

// An argument in the form of an absolute DOS path: a drive letter, ":" and
// "\" in front.
bool IsDosPathArgument(std::string_view word);

// The host path of the program that the command word names: a DOS path
// through the drives, a host path ("/...") as it stands, a bare name along
// the search path, tried as given and then in lower case in each directory.
// Nothing when the word names no program that can be run.
std::optional<std::string> LocateProgram(std::string_view word,
                                         platform::FileSystem& files,
                                         const platform::ProgramExec& programs);

// An argument as the program gets it: a DOS path on a mapped drive becomes
// the host path of what it names; any other word, and a DOS path that names
// nothing, is passed unchanged.
std::string MapArgument(std::string_view word, platform::FileSystem& files);

struct ProgramLaunch {
  std::string host_path;
  std::vector<std::string> argv;  // argv[0] is the host path
};

// The result of carrying out a line: the text to print (one line, without
// its line end; empty for none) and the exit status, or the program that is
// to replace the interpreter.
struct LineResult {
  int exit_status = 0;
  std::string message;
  std::optional<ProgramLaunch> launch;
};

// REN <DOS path> <new name>: the file is renamed within its directory. Any
// refusal prints the one message and gives exit status 1.
LineResult CarryOutRename(const std::vector<std::string>& words,
                          platform::FileSystem& files);

// Carries out the command line: REN at once, any other command as the
// program to launch.
LineResult CarryOutLine(std::string_view line, platform::FileSystem& files,
                        const platform::ProgramExec& programs);

// The result when the launch itself fails.
LineResult LaunchFailed();

}  // namespace kelvaro::command

#endif  // KELVARO_COMMAND_INTERPRETER_H_
