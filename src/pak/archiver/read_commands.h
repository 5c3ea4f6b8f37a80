// The commands that only read an archive: pak T, L, E and P.
#ifndef KELVARO_PAK_ARCHIVER_READ_COMMANDS_H_
#define KELVARO_PAK_ARCHIVER_READ_COMMANDS_H_

#include <string>

#include "pak/archiver/command_context.h"
#include "pak/archiver/member_selection.h"

namespace kelvaro::archiver {

// Decodes every member picked and checks its CRC; each bad member is named
// on the error stream. False when any was bad or the archive unreadable.
bool TestArchive(const CommandContext& context, const std::string& path,
                 MemberSelection& selection);

// The members picked, one line each, and a line of totals.
bool ListArchive(const CommandContext& context, const std::string& path,
                 MemberSelection& selection);

struct ExtractOptions {
  std::string directory = ".";
  bool make_directory = false;  // made, with those above it, if missing
  bool overwrite = false;       // else a file that exists is skipped
};

// Every member picked as a file in the directory, in the subdirectory its
// path record names. A member whose name or path would leave the
// directory, or whose file exists already (unless overwriting), is named on
// the error stream and the others go on. False when any member was not
// extracted.
bool ExtractArchive(const CommandContext& context, const std::string& path,
                    const ExtractOptions& options, MemberSelection& selection);

// The bytes of every member picked, one after the other, on the output.
bool PrintArchive(const CommandContext& context, const std::string& path,
                  MemberSelection& selection);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_READ_COMMANDS_H_
