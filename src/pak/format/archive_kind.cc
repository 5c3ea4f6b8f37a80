/*
 * Reads the layout once, then tests the trailer flag before scanning the members' method bytes.
 */
#include "pak/format/archive_kind.h"

#include "pak/format/methods.h"

namespace kelvaro::pak {

bool IsPakArchive(const ArchiveBytes& bytes) {
  const LayoutResult read = ReadLayout(bytes);
  if (!read.ok()) return false;
  // A bare FE 00 after the end marker sets this, even without records.
  if (read.layout.has_trailer) return true;
  for (const MemberEntry& member : read.layout.members) {
    const std::uint8_t method = member.header.method;
    if (method == MethodByte(Method::kCrushed) ||
        method == MethodByte(Method::kDistilled)) {
      return true;
    }
  }
  return false;
}

}  // namespace kelvaro::pak
