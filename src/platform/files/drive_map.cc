/*
 * Keeps two tables of 26 slots, one slot per letter: the host root and the current directory as a
 * list of names. An empty root is the only mark of a missing drive, so every question about which
 * drives exist comes down to the root table. Current directories leave as environment entries and
 * come back through a parser that accepts the same text form. Roots must be set before current
 * directories are taken: only mapped letters are looked up, and setting a root clears that drive's
 * directory.
 */
#include "platform/files/drive_map.h"

#include "dos/ascii.h"
#include "dos/dos_names.h"
#include "platform/environment/environment.h"

namespace kelvaro::platform {
namespace {

// The slot of a drive letter, or nothing for a character that is none.
std::optional<std::size_t> SlotOf(char letter) {
  if (!IsAsciiLetter(letter)) return std::nullopt;
  // Both cases share a slot: 'c' and 'C' give 2.
  return static_cast<std::size_t>(ToAsciiUpper(letter) - 'A');
}

// HostRoot returns a reference, so its answer for a character that is no letter must outlive the
// call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

const std::vector<std::string>& NoComponents() {
  static const std::vector<std::string> none;
  return none;
}

constexpr std::string_view kCurrentDirectoryPrefix = "KELVARO_CURRENT_";

std::string CurrentDirectoryName(char letter) {
  return std::string(kCurrentDirectoryPrefix) + letter;
}

// "\UTIL\OLD" as its DOS names; nothing when the text is not a path from
// the root made of valid DOS names in their canonical form.
std::optional<std::vector<std::string>> ComponentsOf(std::string_view path) {
  if (path.empty() || path.front() != '\\') return std::nullopt;
  std::vector<std::string> components;
  path.remove_prefix(1);
  // A lone "\" skips the loop and gives an empty list, which is the root. One bad name rejects the
  // whole path.
  while (!path.empty()) {
    const std::size_t separator = path.find('\\');
    const std::string_view name = path.substr(0, separator);
    const std::optional<std::string> canonical = CanonicalDosName(name);
    if (!canonical || *canonical != name) return std::nullopt;
    components.emplace_back(name);
    // The last name has no separator after it. Without this exit npos + 1 would wrap to 0 and the
    // text would never shrink.
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  return components;
}

}  // namespace

DriveMap DriveMap::FromEnvironment(const std::vector<std::string>& entries) {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("KELVARO_DRIVE_") + letter;
    if (std::optional<std::string> root = LookupEntry(entries, name)) {
      drives.SetHostRoot(letter, *root);
    }
  }
  return drives;
}

bool DriveMap::Exists(char letter) const { return !HostRoot(letter).empty(); }

const std::string& DriveMap::HostRoot(char letter) const {
  const std::optional<std::size_t> slot = SlotOf(letter);
  return slot ? roots_[*slot] : EmptyText();
}

void DriveMap::SetHostRoot(char letter, std::string host_root) {
  const std::optional<std::size_t> slot = SlotOf(letter);
  if (!slot) return;
  // A root given with trailing slashes is the same directory without them;
  // "/" itself stays.
  while (host_root.size() > 1 && host_root.back() == '/') host_root.pop_back();
  roots_[*slot] = std::move(host_root);
  // The old names were relative to the previous root and need not exist under the new one.
  current_[*slot].clear();
}

const std::vector<std::string>& DriveMap::CurrentDirectory(char letter) const {
  const std::optional<std::size_t> slot = SlotOf(letter);
  return slot ? current_[*slot] : NoComponents();
}

void DriveMap::SetCurrentDirectory(char letter,
                                   const std::vector<std::string>& components) {
  const std::optional<std::size_t> slot = SlotOf(letter);
  // Stored as given: neither the drive nor the directory is checked here.
  if (slot) current_[*slot] = components;
}

std::vector<std::string> DriveMap::CurrentDirectoryEntries() const {
  std::vector<std::string> entries;
  for (const char letter : MappedLetters()) {
    const std::vector<std::string>& components = CurrentDirectory(letter);
    if (components.empty()) continue;
    std::string entry = CurrentDirectoryName(letter) + "=";
    for (const std::string& component : components) entry += "\\" + component;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void DriveMap::TakeCurrentDirectories(const std::vector<std::string>& entries) {
  for (const char letter : MappedLetters()) {
    const std::optional<std::string> value =
        LookupEntry(entries, CurrentDirectoryName(letter));
    // A drive at its root is sent without an entry, so a missing one leaves the directory as it
    // stands.
    if (!value) continue;
    if (std::optional<std::vector<std::string>> components =
            ComponentsOf(*value)) {
      SetCurrentDirectory(letter, *components);
    }
  }
}

bool DriveMap::IsCurrentDirectoryEntry(std::string_view entry) {
  // Only the prefix counts, so an entry for an unmapped letter matches too.
  return entry.starts_with(kCurrentDirectoryPrefix);
}

std::vector<char> DriveMap::MappedLetters() const {
  std::vector<char> letters;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (Exists(letter)) letters.push_back(letter);
  }
  return letters;
}

}  // namespace kelvaro::platform
