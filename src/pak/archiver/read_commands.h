// The commands that only read an archive: pak T, pak L and pak E.
#ifndef KELVARO_PAK_ARCHIVER_READ_COMMANDS_H_
#define KELVARO_PAK_ARCHIVER_READ_COMMANDS_H_

#include <string>

#include "pak/archiver/command_context.h"

namespace kelvaro::archiver {

// Decodes every member and checks its CRC; each bad member is named on the
// error stream. False when any was bad or the archive unreadable.
bool TestArchive(const CommandContext& context, const std::string& path);

// The members, one line each, and a line of totals.
bool ListArchive(const CommandContext& context, const std::string& path);

// Every member as a file in `directory`, in the subdirectory its path
// record names. A member whose name or path would leave the directory, or
// whose file exists already, is refused and the others go on. False when
// any member was refused.
bool ExtractArchive(const CommandContext& context, const std::string& path,
                    const std::string& directory);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_READ_COMMANDS_H_
