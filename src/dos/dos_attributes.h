// The DOS attribute byte of a host entry. Pure.
#ifndef KELVARO_DOS_DOS_ATTRIBUTES_H_
#define KELVARO_DOS_DOS_ATTRIBUTES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::platform {

inline constexpr std::uint8_t kDosReadOnly = 1;
inline constexpr std::uint8_t kDosHidden = 2;
inline constexpr std::uint8_t kDosSystem = 4;
inline constexpr std::uint8_t kDosVolumeLabel = 8;
inline constexpr std::uint8_t kDosDirectory = 16;
inline constexpr std::uint8_t kDosArchive = 32;

// The bits that the extended attribute user.DOSATTRIB decides when a host
// entry carries it.
inline constexpr std::uint8_t kStoredBits =
    kDosHidden | kDosSystem | kDosArchive;

// The extended attribute in which tools that keep DOS attributes on a host
// file system store them, as hexadecimal text such as "0x20".
inline constexpr char kDosAttributeXattr[] = "user.DOSATTRIB";

enum class HostEntryKind {
  kRegularFile,
  kDirectory,
  kOther,  // symbolic links, devices, FIFOs and sockets
};

// Directory 16 (and never read-only: a plain subdirectory is exactly 16);
// a regular file read-only when its owner may not write it, archive 32;
// every other kind system 4, so that it is listed only when asked for and
// never followed. Hidden for a name beginning with ".". Where `stored` is
// given, it decides hidden, system and archive instead.
std::uint8_t DosAttributeOf(HostEntryKind kind, bool owner_may_write,
                            bool dot_name, std::optional<std::uint8_t> stored);

// The value of user.DOSATTRIB: hexadecimal text, "0x" in front or not,
// ended by the end of the value, a zero byte or a blank. Nothing for text
// that is no such number.
std::optional<std::uint8_t> ParseStoredAttribute(std::string_view text);
std::string StoredAttributeText(std::uint8_t attribute);

}  // namespace kelvaro::platform

#endif  // KELVARO_DOS_DOS_ATTRIBUTES_H_
