// What extraction accepts as a file name and as a path: names and
// directories that stay inside the target directory, whatever an archive
// holds.
#ifndef KELVARO_PAK_ARCHIVER_EXTRACTION_NAMES_H_
#define KELVARO_PAK_ARCHIVER_EXTRACTION_NAMES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::archiver {

// Whether a member name is one plain DOS file name: not empty, not "." or
// "..", and without a path separator, a drive colon or a control byte.
bool IsPlainFileName(std::string_view name);

// A name to extract a member under that is a plain file name whatever the
// member's name holds: each byte that a plain name may not hold made '_',
// "NONAME" for an empty name, "_" and "__" for "." and "..".
std::string SafeFileName(std::string_view name);

// The directories that a path record ("SUB\DIR\", with '\' or '/', a
// trailing separator and NULs optional) names below the target, or nothing
// when it would lead anywhere else: an absolute path, a drive, "." or "..",
// an empty or otherwise improper component.
std::optional<std::vector<std::string>> PathRecordDirectories(
    std::span<const std::uint8_t> record);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_EXTRACTION_NAMES_H_
