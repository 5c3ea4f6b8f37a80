// One member's data: the decoders of every method an ARC or PAK archive can
// hold, and the encoder of the distilled method. Pure: bytes in, bytes out.
#ifndef KELVARO_PAK_FORMAT_MEMBER_CODEC_H_
#define KELVARO_PAK_FORMAT_MEMBER_CODEC_H_

#include <cstdint>
#include <span>
#include <vector>

#include "pak/format/methods.h"

namespace kelvaro::pak {

// Decodes a member's packed bytes. Never writes more than original_size
// bytes and never reads outside `packed`; damaged data gives !ok, never a
// crash. The CRC is the caller's to check.
//
// The caller bounds original_size (by the archive's size times the largest
// expansion it accepts): the decoders trust it only as a limit. Memory is
// reserved for at most a small multiple of packed.size() ahead of the bytes
// really produced, so a header claiming a huge size costs nothing until the
// data backs it up; the work is linear in packed.size() plus the bytes
// produced. Decoding stops once original_size bytes are out (what follows
// is not read); data that ends before that is an error. A byte that names
// no method gives kUnknownMethod.
DecodeResult DecodeMember(std::uint8_t method,
                          std::span<const std::uint8_t> packed,
                          std::uint32_t original_size);

struct DistillOptions {
  // Threads the encoder may use for one member. The output is the same
  // whatever the number.
  unsigned threads = 1;
};

// The member's bytes in the distilled method, decodable by DecodeMember
// with method 11 and original_size = data.size(), and by readers that look
// ahead past the last code (a zero byte is added when that look-ahead would
// find none). Deterministic: the same data always gives the same bytes.
std::vector<std::uint8_t> EncodeDistilled(std::span<const std::uint8_t> data,
                                          const DistillOptions& options = {});

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_MEMBER_CODEC_H_
