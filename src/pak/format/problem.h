// What can be wrong with an archive or with one member's data: one list for
// the container and for every decoder, so that a caller tells the cases
// apart by value and words them in one place.
#ifndef KELVARO_PAK_FORMAT_PROBLEM_H_
#define KELVARO_PAK_FORMAT_PROBLEM_H_

#include <string_view>

namespace kelvaro::pak {

enum class Problem {
  kNone,
  // The archive: found while walking its headers and records. Where a
  // detail is named, the reader gives it beside the offset.
  kEmpty,
  kNotAnArchive,       // no member header at the very start
  kMissingHeader,      // a later member does not start with 1A
  kTruncatedHeader,    // a member header cut short by the end of the file
  kMissingEndMarker,   // the file ends where a header or 1A 00 should be
  kBadName,            // no NUL in the name field, or an empty name
  kUnknownMethod,      // detail: the method byte
  kForeignHeader,      // method with the high bit set; detail: the byte
  kSubdirectoryEntry,  // methods 0x1E and 0x1F; detail: the byte
  kDataPastEnd,        // detail: the packed size claimed
  kStoredSizesDiffer,  // a stored member whose two sizes differ
  kImpossibleSize,     // detail: the original size claimed
  kMissingRecord,      // an extended record followed by no FE
  kTruncatedRecord,    // an extended record header cut short
  kRecordPastEnd,      // detail: the length claimed
  kRecordForNoMember,  // detail: the member number named
  kDataAfterRecords,   // bytes after FE 00
  kUnreadable,         // the bytes could not be read
  kTooDeep,            // subdirectories within subdirectories, too many
  // One member's packed bytes: found by its decoder.
  kDataEndsEarly,     // fewer bytes come out than the header says
  kBadLzwCode,        // a code the dictionary does not hold
  kBadCodeWidth,      // a crunched member's first byte
  kBadHuffmanTree,    // a code table that is no proper tree
  kMatchBeforeStart,  // a distance reaching before the first byte
};

// A short phrase without offsets, such as "bad LZW code": what a caller
// puts in brackets after the name of a damaged member.
std::string_view ProblemPhrase(Problem problem);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_PROBLEM_H_
