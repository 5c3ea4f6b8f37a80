/*
 * Turns a command word into the file to run, or into nothing. LocateProgram picks the route by the
 * form of the word, and both finders then expand its last name through ProgramNameCandidates and
 * pass what they try to Runnable. An empty answer from Runnable means "try the next one", so the
 * first accepted file ends the search and the order of the nested loops is the order of
 * precedence. No state is kept between calls.
 */
#include "command/program_lookup.h"

#include <algorithm>
#include <array>

#include "command/arguments.h"
#include "dos/ascii.h"

namespace kelvaro::command {
namespace {

// The order here is the order of the search. The entries must be upper case, since
// IsDosProgramExtension compares them with an upper-cased extension.
constexpr std::array<std::string_view, 3> kDosProgramExtensions = {"COM", "EXE",
                                                                   "BAT"};

bool HasDriveInFront(std::string_view word) {
  // The size test comes first so that both characters exist. No backslash is needed: C:PAK counts
  // too.
  return word.size() >= 2 && platform::IsAsciiLetter(word[0]) && word[1] == ':';
}

// The position of the dot before the extension; a leading dot starts a
// name, not an extension.
std::size_t ExtensionDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

bool IsDosProgramExtension(std::string_view extension) {
  const std::string upper = platform::UpperAscii(extension);
  return std::find(kDosProgramExtensions.begin(), kDosProgramExtensions.end(),
                   upper) != kDosProgramExtensions.end();
}

// A name in a host directory, where letter case counts: as written, in
// upper and in lower case, each once.
std::vector<std::string> HostSpellings(const std::string& name) {
  // The spelling as written comes first and so wins over the others. Pak.COM gives Pak.COM,
  // PAK.COM and pak.com; PAK.COM gives only itself and pak.com.
  std::vector<std::string> spellings = {name};
  for (const std::string& other :
       {platform::UpperAscii(name), platform::LowerAscii(name)}) {
    if (std::find(spellings.begin(), spellings.end(), other) ==
        spellings.end()) {
      spellings.push_back(other);
    }
  }
  return spellings;
}

// The program the file is, looked at once: a DOS program, a host program
// this process may execute, or nothing to run (the usual answer, for a
// name that is not there, which costs one look).
std::optional<LocatedProgram> Runnable(dos_machine::NamedFile file,
                                       const platform::ProgramExec& programs,
                                       const DosMachine& dos) {
  LocatedProgram located;
  switch (dos.Classify(file.host_path)) {
    case dos_machine::HostFileKind::kNoFile:
      return std::nullopt;
    case dos_machine::HostFileKind::kDosProgram:
      located.is_dos_program = true;
      break;
    case dos_machine::HostFileKind::kOtherFile:
      // Only this kind depends on execute permission; a DOS program is accepted without asking.
      if (!programs.MayExecute(file.host_path)) return std::nullopt;
      break;
  }
  located.file = std::move(file);
  return located;
}

std::optional<LocatedProgram> FindInHostDirectory(
    const std::string& directory, std::string_view name,
    const platform::ProgramExec& programs, const DosMachine& dos) {
  const std::string prefix =
      directory.ends_with('/') ? directory : directory + "/";
  // Spellings vary inside each candidate, so for PAK a file pak.com is found before PAK.EXE.
  for (const std::string& candidate : ProgramNameCandidates(name)) {
    for (const std::string& spelling : HostSpellings(candidate)) {
      dos_machine::NamedFile file;
      file.host_path = prefix + spelling;
      if (std::optional<LocatedProgram> found =
              Runnable(std::move(file), programs, dos)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

std::optional<LocatedProgram> FindOnDrive(std::string_view word,
                                          platform::FileSystem& files,
                                          const platform::ProgramExec& programs,
                                          const DosMachine& dos) {
  const std::optional<DrivePath> path = OnItsDrive(word, files.Drives());
  // Without components there is no last name to replace, and back() below needs one.
  if (!path || path->components.empty()) return std::nullopt;
  DrivePath candidate_path = *path;
  for (const std::string& candidate :
       ProgramNameCandidates(path->components.back())) {
    // Each round replaces the whole last name, taken from the untouched `path`, so no extension of
    // an earlier candidate stays behind. Letter case is not varied here, unlike in a host
    // directory.
    candidate_path.components.back() = candidate;
    std::optional<dos_machine::NamedFile> file =
        ResolveNamedFile(candidate_path.Text(), files);
    if (!file) continue;
    if (std::optional<LocatedProgram> found =
            Runnable(std::move(*file), programs, dos)) {
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> ProgramNameCandidates(std::string_view name) {
  const std::size_t dot = ExtensionDot(name);
  if (dot == std::string_view::npos) {
    std::vector<std::string> candidates;
    for (const std::string_view extension : kDosProgramExtensions) {
      candidates.push_back(std::string(name) + "." + std::string(extension));
    }
    candidates.emplace_back(name);
    return candidates;
  }
  if (IsDosProgramExtension(name.substr(dot + 1))) {
    // The shortened name is never empty, because ExtensionDot does not report a dot at position 0.
    // For pak.exe the dot is at 3, which leaves pak.
    return {std::string(name), std::string(name.substr(0, dot))};
  }
  return {std::string(name)};
}

bool IsDosPathCommand(std::string_view word) {
  return HasDriveInFront(word) || word.find('\\') != std::string_view::npos;
}

std::optional<LocatedProgram> LocateProgram(
    std::string_view word, platform::FileSystem& files,
    const platform::ProgramExec& programs, const DosMachine& dos) {
  if (IsDosPathCommand(word)) return FindOnDrive(word, files, programs, dos);
  const std::size_t slash = word.rfind('/');
  if (slash == std::string_view::npos) {
    // The directory is the outermost loop: a host program pak in an earlier directory wins over
    // PAK.COM in a later one.
    for (const std::string& directory : programs.SearchDirectories()) {
      if (std::optional<LocatedProgram> found =
              FindInHostDirectory(directory, word, programs, dos)) {
        return found;
      }
    }
    return std::nullopt;
  }
  if (!word.starts_with('/') || slash + 1 == word.size()) return std::nullopt;
  // For /usr/bin/pak the last slash is at 8, giving /usr/bin and pak. For /pak it is at 0, where
  // the cut would leave an empty directory, so the root is named outright.
  const std::string directory(slash == 0 ? "/" : word.substr(0, slash));
  return FindInHostDirectory(directory, word.substr(slash + 1), programs, dos);
}

}  // namespace kelvaro::command
