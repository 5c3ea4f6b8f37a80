// pak C: an ARC archive rewritten in place as a PAK archive.
#ifndef KELVARO_PAK_ARCHIVER_CONVERT_COMMAND_H_
#define KELVARO_PAK_ARCHIVER_CONVERT_COMMAND_H_

#include <string>

#include "pak/archiver/command_context.h"

namespace kelvaro::archiver {

// Converts the archive at `path`: every member decoded and checked, then
// written in its smallest form; the new archive decoded again and compared
// with the old one's members before it takes the old one's place, with its
// permissions, owner, extended attributes and modification time. An
// archive that is already what this would write is left alone, with a
// message on the output. Returns false after a refusal, which leaves the
// file as it was.
bool ConvertArchive(const CommandContext& context, const std::string& path);

// Whether the archive has only what A and D write again as it is: no
// subdirectory entries and no Spark headers; if not, why not.
bool PlainPak(const pak::ArchiveLayout& layout, std::string& why);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_CONVERT_COMMAND_H_
