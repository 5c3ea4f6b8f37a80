/*
 * Turns a problem value into fixed wording, one phrase per enumerator, so that callers carry the
 * value around and ask for text only when they report it.
 */
#include "pak/format/problem.h"

namespace kelvaro::pak {

// The views point at string literals, which live as long as the program, so a caller may keep one
// without copying it. The switch has no default: a compiler that checks switches over enums can
// then point out an enumerator added without a phrase.
std::string_view ProblemPhrase(Problem problem) {
  switch (problem) {
    case Problem::kNone:
      // Success has a phrase too, so a caller may pass any value without testing it first.
      return "no problem";
    case Problem::kEmpty:
      return "empty file";
    case Problem::kNotAnArchive:
      return "not an ARC or PAK archive";
    case Problem::kMissingHeader:
      return "no member header";
    case Problem::kTruncatedHeader:
      return "member header cut short";
    case Problem::kMissingEndMarker:
      return "no end marker";
    case Problem::kBadName:
      return "no proper name";
    case Problem::kUnknownMethod:
      return "unknown method";
    case Problem::kForeignHeader:
      return "extended header of another system";
    case Problem::kSubdirectoryEntry:
      return "subdirectory entry";
    case Problem::kDataPastEnd:
      return "packed bytes past the end of the file";
    case Problem::kStoredSizesDiffer:
      return "stored member with two different sizes";
    case Problem::kImpossibleSize:
      return "more bytes than the packed bytes can hold";
    case Problem::kMissingRecord:
      return "no extended record";
    case Problem::kTruncatedRecord:
      return "extended record cut short";
    case Problem::kRecordPastEnd:
      return "extended record past the end of the file";
    case Problem::kRecordForNoMember:
      return "extended record of no member";
    case Problem::kDataAfterRecords:
      return "data after the extended records";
    case Problem::kUnreadable:
      return "cannot be read";
    case Problem::kTooDeep:
      return "subdirectories nested too deep";
    case Problem::kDataEndsEarly:
      return "data ends early";
    case Problem::kBadLzwCode:
      return "bad LZW code";
    case Problem::kBadCodeWidth:
      return "unsupported LZW code width";
    case Problem::kBadHuffmanTree:
      return "bad Huffman tree";
    case Problem::kMatchBeforeStart:
      return "match before the start of the data";
  }
  // Each enumerator returns above, so only a value outside the list gets here, such as one cast
  // from an integer.
  return "unknown problem";
}

}  // namespace kelvaro::pak
