// Code lengths of a Huffman code over symbol frequencies, limited in depth,
// and the canonical code those lengths define.
#ifndef KELVARO_PAK_FORMAT_HUFFMAN_LENGTHS_H_
#define KELVARO_PAK_FORMAT_HUFFMAN_LENGTHS_H_

#include <cstdint>
#include <span>
#include <vector>

namespace kelvaro::pak {

// One length per symbol, 0 for a symbol of frequency 0. Needs at least two
// symbols of nonzero frequency. The lengths are those of a Huffman code
// when it fits in `max_length` bits, otherwise the optimal code of at most
// that depth (package-merge). Ties go to the lower symbol, so the same
// frequencies always give the same lengths.
std::vector<std::uint8_t> HuffmanCodeLengths(
    std::span<const std::uint64_t> frequencies, unsigned max_length);

// The canonical codes of `lengths`: shorter codes first, and among equal
// lengths the lower symbol first. Each code is given as it is read, first
// bit in the lowest place.
std::vector<std::uint32_t> CanonicalCodes(
    std::span<const std::uint8_t> lengths);

}  // namespace kelvaro::pak

#endif  // KELVARO_PAK_FORMAT_HUFFMAN_LENGTHS_H_
