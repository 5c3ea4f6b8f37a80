// Whether an archive is in the PAK format rather than ARC's, as the bytes
// themselves tell: the layout reads whole and either names a method that
// only PAK archives have (Crushed, Distilled) or has the extended records
// after its end marker, which every PAK archive this library writes has.
// An ARC archive has neither.
#ifndef KELVARO_PAK_FORMAT_ARCHIVE_KIND_H_
#define KELVARO_PAK_FORMAT_ARCHIVE_KIND_H_

#include "pak/format/container.h"

namespace kelvaro::pak {

bool IsPakArchive(const ArchiveBytes& bytes);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_ARCHIVE_KIND_H_
