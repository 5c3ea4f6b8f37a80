// pak A: files added to an archive, which is made if it does not exist.
#ifndef KELVARO_PAK_ARCHIVER_ADD_COMMAND_H_
#define KELVARO_PAK_ARCHIVER_ADD_COMMAND_H_

#include <string>
#include <vector>

#include "pak/archiver/command_context.h"

namespace kelvaro::archiver {

// Each file becomes a member named by its DOS 8.3 name, distilled or
// stored, whichever is smaller, stamped with the file's modification time;
// a member of the same name is replaced in its place, the others stay as
// they were. The archive written is checked as C checks it before it takes
// the old one's place (or, new, its name). Two files that would get the
// same name, a file that cannot be read, or a damaged archive refuse the
// whole command and leave everything as it was.
bool AddFiles(const CommandContext& context, const std::string& path,
              const std::vector<std::string>& files);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_ADD_COMMAND_H_
