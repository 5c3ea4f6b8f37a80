/*
 * Works out from a host name's text alone whether DOS can use it unchanged, and makes a substitute
 * name. Both sides rest on the same tests for quiet characters, part length and device names. The
 * check splits a name at its first dot, while the substitute takes its extension from the last
 * one. No state is kept, so calls may come in any order.
 */
#include "platform/dos_machine/dosbox_names.h"

#include "dos/ascii.h"

namespace kelvaro::platform::dos_machine {
namespace {

bool IsQuietPart(std::string_view part, std::size_t longest) {
  if (part.empty() || part.size() > longest) return false;
  for (const char c : part) {
    if (!IsQuietNameCharacter(c)) return false;
  }
  return true;
}

bool HasTildeBeforeDigit(std::string_view name) {
  // Comparing i + 1 with the size, not i with size - 1, keeps an empty name from wrapping the
  // unsigned count.
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '~' && IsAsciiDigit(name[i + 1])) return true;
  }
  return false;
}

// The extension after the last dot, or nothing when the name has no dot
// after its first character.
std::string_view ExtensionOf(std::string_view host_name) {
  const std::size_t dot = host_name.rfind('.');
  // A leading dot starts no extension: ".profile" is all base and, as file 1, becomes "PROFILE1".
  if (dot == std::string_view::npos || dot == 0) return {};
  return host_name.substr(dot + 1);
}

// The base of a name, before its first dot, in upper case.
std::string BaseKey(std::string_view name) {
  return UpperAscii(name.substr(0, name.find('.')));
}

}  // namespace

bool IsDosDeviceName(std::string_view host_name) {
  const std::string base = BaseKey(host_name);
  for (const std::string_view device :
       {"CON", "NUL", "PRN", "AUX", "CLOCK$", "EMMXXXX0", "XMSXXXX0"}) {
    if (base == device) return true;
  }
  // COM0 and COM10 are ordinary names: the digit must be 1 to 9 and end the base.
  return base.size() == 4 &&
         (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

bool IsQuietNameCharacter(char c) {
  if (IsAsciiLetter(c) || IsAsciiDigit(c)) return true;
  switch (c) {
    case '_':
    case '-':
    case '!':
    case '#':
    case '$':
    case '@':
    case '(':
    case ')':
    case '{':
    case '}':
    case '\'':
    case '`':
    case '~':
      return true;
    default:
      return false;
  }
}

bool IsShownAsItself(std::string_view host_name) {
  if (HasTildeBeforeDigit(host_name) || IsDosDeviceName(host_name)) {
    return false;
  }
  const std::size_t dot = host_name.find('.');
  if (dot == std::string_view::npos) return IsQuietPart(host_name, 8);
  // A second dot lands in the extension and fails there, since a dot is not quiet: "A.B.C" is
  // refused. So is "README.", whose extension is empty.
  return IsQuietPart(host_name.substr(0, dot), 8) &&
         IsQuietPart(host_name.substr(dot + 1), 3);
}

std::string DosBoxKey(std::string_view host_name) {
  std::size_t end = host_name.size();
  // A name of nothing but dots and blanks gives an empty key.
  while (end > 0 && (host_name[end - 1] == '.' || host_name[end - 1] == ' ')) {
    --end;
  }
  return UpperAscii(host_name.substr(0, end));
}

std::string HandOverName(int index, std::string_view host_name) {
  const std::string number = std::to_string(index);
  const std::string_view extension = ExtensionOf(host_name);
  // The base keeps its last dot, which the loop drops as not quiet: "archive.tar.gz" as file 1
  // gives "ARCHIVE1.GZ".
  const std::string_view base =
      host_name.substr(0, host_name.size() - extension.size());
  std::string name;
  for (const char c : base) {
    // Index 12 leaves room for six characters.
    if (name.size() + number.size() >= 8) break;
    if (IsQuietNameCharacter(c) && c != '~') name.push_back(c);
  }
  if (name.empty()) name.push_back('F');
  // LPT and 1 would make the printer's name.
  if (IsDosDeviceName(name + number)) name.push_back('F');
  name.append(number);
  if (IsQuietPart(extension, 3)) {
    name.push_back('.');
    name.append(extension);
  }
  return UpperAscii(name);
}

}  // namespace kelvaro::platform::dos_machine
