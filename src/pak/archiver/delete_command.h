// pak D: members taken out of an archive, which is written anew.
#ifndef KELVARO_PAK_ARCHIVER_DELETE_COMMAND_H_
#define KELVARO_PAK_ARCHIVER_DELETE_COMMAND_H_

#include <string>

#include "pak/archiver/command_context.h"
#include "pak/archiver/member_selection.h"

namespace kelvaro::archiver {

// Writes the archive anew without the members picked (and their records),
// the others as they were; checks it as C does and puts it in the old
// one's place. A damaged archive, or a pattern that picks no member, is
// refused and the archive left as it is.
bool DeleteMembers(const CommandContext& context, const std::string& path,
                   MemberSelection& selection);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_DELETE_COMMAND_H_
