/*
 * Turns the words of a command line into the two forms a program can take them in. MapArgument is
 * the way in: it first asks ResolveNamedFile for an existing entry, and only when that ends in
 * ENOENT does FileToBeMade look for a directory the new name could go in. Both depend on
 * OnItsDrive, which reduces a path to a drive and its components, so that later steps work on a
 * path already freed of "." and "..". Refusals travel back as an empty optional, and no state is
 * kept here between calls.
 */
#include "command/arguments.h"

#include <cerrno>
#include <utility>

#include "dos/ascii.h"
#include "dos/dos_attributes.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/joined.h"
#include "platform/dos_machine/private_area.h"

namespace kelvaro::command {
namespace {

std::string JoinedBelow(const std::string& directory, const std::string& name) {
  // A directory of "/" already ends in the separator, so "/" and "A.TXT" give "/A.TXT", not
  // "//A.TXT".
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

MappedArgument Text(std::string_view word) {
  MappedArgument mapped;
  mapped.host_text = std::string(word);
  mapped.for_dos.text = std::string(word);
  return mapped;
}

// The directory that a file yet to be made goes in: it must exist and be a
// directory (never a file or a link that a path would run through).
std::optional<platform::dos_machine::NamedFile> ResolveDirectory(
    const DrivePath& directory, platform::FileSystem& files) {
  std::optional<platform::dos_machine::NamedFile> resolved =
      ResolveNamedFile(directory.Text(), files);
  if (!resolved || directory.components.empty()) return resolved;
  std::uint8_t attribute = 0;
  // Resolving shows only that an entry exists, so the directory bit is tested as well; a query
  // that fails counts as no directory.
  if (files.GetAttribute(directory.Text(), &attribute) != 0 ||
      (attribute & platform::kDosDirectory) == 0) {
    return std::nullopt;
  }
  return resolved;
}

// A DOS path that names nothing yet: the file its last name would make in
// the directory it names.
std::optional<MappedArgument> FileToBeMade(std::string_view word,
                                           const DrivePath& path,
                                           platform::FileSystem& files) {
  // A drive's root has no last name to make, and back() on an empty vector would be undefined.
  if (path.components.empty()) return std::nullopt;
  const std::string& last = path.components.back();
  const std::optional<std::string> new_name =
      platform::HasWildcard(last) ? std::nullopt
                                  : platform::CanonicalDosName(last);
  if (!new_name) return std::nullopt;
  std::optional<platform::dos_machine::NamedFile> directory =
      ResolveDirectory(path.Parent(), files);
  if (!directory) return std::nullopt;
  MappedArgument mapped;
  // Built before the move below, which empties directory. The DOS side gets the parent as its file
  // and the new name apart from it, since the new file itself cannot be resolved yet.
  mapped.host_text = JoinedBelow(directory->host_path, *new_name);
  mapped.for_dos.text = std::string(word);
  mapped.for_dos.file = std::move(directory);
  mapped.for_dos.new_name = *new_name;
  return mapped;
}

}  // namespace

std::string DrivePath::Text() const {
  return std::string(1, drive) + ":\\" + platform::Joined(components, "\\");
}

DrivePath DrivePath::Parent() const {
  DrivePath parent = *this;
  if (!parent.components.empty()) parent.components.pop_back();
  return parent;
}

std::optional<DrivePath> OnItsDrive(std::string_view dos_path,
                                    const platform::DriveMap& drives) {
  const std::optional<platform::DosPathParts> parts =
      platform::ParseDosPath(dos_path, drives.DefaultDrive());
  if (!parts || !drives.Exists(parts->drive)) return std::nullopt;
  DrivePath path;
  path.drive = parts->drive;
  // A relative path starts from the current directory of its own drive, which need not be the
  // default drive.
  path.components = platform::NormalisedComponents(
      drives.CurrentDirectory(parts->drive), *parts);
  return path;
}

bool PlainAllTheWay(const DrivePath& path, const std::string& host_root,
                    const std::string& host_path) {
  const std::optional<std::vector<std::string>> host_names =
      platform::dos_machine::ComponentsBelow(host_root, host_path);
  // The names are compared place by place, so both lists must have the same length before the loop
  // indexes them.
  if (!host_names || host_names->size() != path.components.size()) {
    return false;
  }
  for (std::size_t i = 0; i < host_names->size(); ++i) {
    const std::optional<std::string> dos_name =
        platform::CanonicalDosName(path.components[i]);
    // Only the host name is raised here: for UTIL\OLD.ARC reached at util/old.arc, "util" and
    // "old.arc" become UTIL and OLD.ARC and match. One differing component anywhere makes the
    // whole path not plain.
    if (!dos_name || *dos_name != platform::UpperAscii((*host_names)[i])) {
      return false;
    }
  }
  return true;
}

std::optional<platform::dos_machine::NamedFile> ResolveNamedFile(
    std::string_view dos_path, platform::FileSystem& files, int* error) {
  int ignored = 0;
  // Without an error pointer the result goes to a local, so the code below needs no null test.
  int& result = error != nullptr ? *error : ignored;
  const std::optional<DrivePath> path = OnItsDrive(dos_path, files.Drives());
  // Set before the path is tested, so that a malformed path or a missing drive reports ENOENT too;
  // the file system's own result then replaces it, 0 on success.
  result = ENOENT;
  if (!path) return std::nullopt;
  platform::dos_machine::NamedFile named;
  result = files.ResolveExistingPath(dos_path, &named.host_path);
  if (result != 0) return std::nullopt;
  named.dos_path = path->Text();
  named.plain_all_the_way = PlainAllTheWay(
      *path, files.Drives().HostRoot(path->drive), named.host_path);
  return named;
}

bool IsDosPathArgument(std::string_view word) {
  // The size test comes first because it guards the three index reads. "C:OLD.ARC" has no
  // separator in third place and so counts as plain text.
  return word.size() >= 3 && platform::IsAsciiLetter(word[0]) &&
         word[1] == ':' && platform::IsSeparator(word[2]);
}

std::optional<MappedArgument> MapArgument(std::string_view word,
                                          platform::FileSystem& files) {
  if (!IsDosPathArgument(word)) return Text(word);
  // Tested apart from ResolveNamedFile, which reports a missing drive as ENOENT as well;
  // FileToBeMade below can then rely on having a path.
  const std::optional<DrivePath> path = OnItsDrive(word, files.Drives());
  if (!path) return std::nullopt;
  int error = 0;
  std::optional<platform::dos_machine::NamedFile> existing =
      ResolveNamedFile(word, files, &error);
  // Only a name that reaches no entry at all can be a file to be made: a
  // link, or a path through a file, names nothing a program may have.
  if (!existing) {
    return error == ENOENT ? FileToBeMade(word, *path, files) : std::nullopt;
  }
  MappedArgument mapped;
  // Copied before existing is moved into for_dos.
  mapped.host_text = existing->host_path;
  mapped.for_dos.text = std::string(word);
  mapped.for_dos.file = std::move(existing);
  return mapped;
}

}  // namespace kelvaro::command
