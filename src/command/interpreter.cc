#include "command/interpreter.h"

#include <utility>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_path.h"

namespace kelvaro::command {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasDriveInFront(std::string_view word) {
  return word.size() >= 2 && platform::IsAsciiLetter(word[0]) && word[1] == ':';
}

bool EqualsIgnoringCase(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() &&
         platform::LowerAscii(word) == platform::LowerAscii(upper);
}

// A new name is a bare name: no drive, no directory, no wildcard. The file
// system checks the rest of what makes a valid DOS name.
bool CouldBeBareName(std::string_view name) {
  return !name.empty() &&
         name.find_first_of(":\\/*?") == std::string_view::npos;
}

LineResult Status(int exit_status, std::string_view message = {}) {
  LineResult result;
  result.exit_status = exit_status;
  result.message = std::string(message);
  return result;
}

std::optional<std::string> SearchAlongPath(
    std::string_view name, const platform::ProgramExec& programs) {
  const std::string lower = platform::LowerAscii(name);
  for (const std::string& directory : programs.SearchDirectories()) {
    const std::string prefix =
        directory.ends_with('/') ? directory : directory + "/";
    for (const std::string& candidate :
         {prefix + std::string(name), prefix + lower}) {
      if (programs.IsExecutableFile(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

Invocation ParseInvocation(const std::vector<std::string>& arguments) {
  Invocation invocation;
  if (arguments.empty()) return invocation;
  if (arguments[0] != "/C" && arguments[0] != "/c") {
    invocation.kind = Invocation::Kind::kUsage;
    return invocation;
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) invocation.command_line += ' ';
    invocation.command_line += arguments[i];
  }
  if (!SplitWords(invocation.command_line).empty()) {
    invocation.kind = Invocation::Kind::kCommandLine;
  }
  return invocation;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

bool IsRenameCommand(std::string_view word) {
  return EqualsIgnoringCase(word, "REN") || EqualsIgnoringCase(word, "RENAME");
}

bool IsDosPathCommand(std::string_view word) {
  return HasDriveInFront(word) || word.find('\\') != std::string_view::npos;
}

bool IsDosPathArgument(std::string_view word) {
  return HasDriveInFront(word) && word.size() >= 3 && word[2] == '\\';
}

std::optional<std::string> LocateProgram(
    std::string_view word, platform::FileSystem& files,
    const platform::ProgramExec& programs) {
  std::string host_path;
  if (IsDosPathCommand(word)) {
    if (files.ResolveExistingPath(word, &host_path) != 0) return std::nullopt;
  } else if (word.starts_with('/')) {
    host_path = std::string(word);
  } else if (word.find('/') == std::string_view::npos) {
    return SearchAlongPath(word, programs);
  } else {
    // A relative host path would depend on where the interpreter happens to
    // be started.
    return std::nullopt;
  }
  if (!programs.IsExecutableFile(host_path)) return std::nullopt;
  return host_path;
}

std::string MapArgument(std::string_view word, platform::FileSystem& files) {
  if (!IsDosPathArgument(word)) return std::string(word);
  std::string host_path;
  if (files.ResolveExistingPath(word, &host_path) != 0)
    return std::string(word);
  return host_path;
}

LineResult CarryOutRename(const std::vector<std::string>& words,
                          platform::FileSystem& files) {
  const LineResult refused = Status(1, kRenameRefused);
  if (words.size() != 3) return refused;
  const std::string& source = words[1];
  const std::string& new_name = words[2];
  if (platform::HasWildcard(source) || !CouldBeBareName(new_name))
    return refused;
  if (files.RenameWithinDirectory(source, new_name) != 0) return refused;
  return Status(0);
}

LineResult CarryOutLine(std::string_view line, platform::FileSystem& files,
                        const platform::ProgramExec& programs) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return Status(0);
  if (IsRenameCommand(words[0])) return CarryOutRename(words, files);
  const std::optional<std::string> program =
      LocateProgram(words[0], files, programs);
  if (!program) return LaunchFailed();
  ProgramLaunch launch;
  launch.host_path = *program;
  launch.argv.push_back(*program);
  for (std::size_t i = 1; i < words.size(); ++i) {
    launch.argv.push_back(MapArgument(words[i], files));
  }
  LineResult result;
  result.launch = std::move(launch);
  return result;
}

LineResult LaunchFailed() { return Status(1, kBadCommand); }

}  // namespace kelvaro::command
