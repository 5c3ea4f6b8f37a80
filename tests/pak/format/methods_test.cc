/*
 * Checks the table of methods against a second list written out by hand, then the decoding reached
 * through a method number. Expected rows are looked up by number and compared field by field.
 * Bytes that stand for no method must be refused by lookup, name and decoder alike, and stored
 * data is decoded both whole and cut short.
 */
#include "pak/format/methods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "pak/format/member_codec.h"

namespace kelvaro::pak {
namespace {

struct MethodRow {
  std::uint8_t number;
  std::string_view name;
  std::size_t header_size;
  bool stored;
};

// The methods as the format defines them.
const std::vector<MethodRow> kFormatMethods = {
    {1, "Stored", 25, true},      {2, "Stored", 29, true},
    {3, "Packed", 29, false},     {4, "Squeezed", 29, false},
    {5, "Crunched", 29, false},   {6, "Crunched", 29, false},
    {7, "Crunched", 29, false},   {8, "Crunched", 29, false},
    {9, "Squashed", 29, false},   {10, "Crushed", 29, false},
    {11, "Distilled", 29, false},
};

TEST(MethodTableTest, EveryMethodHasItsNameHeaderAndDecoder) {
  // A method added to the table but not to the list fails here; one missing from the table fails
  // in the loop.
  ASSERT_EQ(Methods().size(), kFormatMethods.size());
  for (const MethodRow& row : kFormatMethods) {
    const MethodInfo* info = FindMethod(row.number);
    // An assert, since the lines below dereference info; int{} makes a failure print a number
    // instead of a character.
    ASSERT_NE(info, nullptr) << int{row.number};
    EXPECT_EQ(MethodByte(info->method), row.number);
    EXPECT_EQ(info->name, row.name) << int{row.number};
    EXPECT_EQ(MethodName(row.number), row.name);
    EXPECT_EQ(HeaderSize(info->header), row.header_size) << int{row.number};
    EXPECT_EQ(info->stored, row.stored) << int{row.number};
    EXPECT_NE(info->decode, nullptr) << int{row.number};
  }
}

TEST(MethodTableTest, BytesThatNameNoMethodAreUnknown) {
  // 0x0C is the first number past the last method, 11, and 0x8B is 11 with the top bit set, so
  // masking that bit off would show.
  const std::vector<std::uint8_t> not_methods = {0x00, 0x0C, 0x14, 0x1E,
                                                 0x1F, 0x80, 0x8B, 0xFF};
  for (std::uint8_t number : not_methods) {
    EXPECT_EQ(FindMethod(number), nullptr) << int{number};
    EXPECT_EQ(MethodName(number), "Unknown") << int{number};
    EXPECT_EQ(DecodeMember(number, {}, 0).problem, Problem::kUnknownMethod);
  }
}

// A stored member of two bytes with a header claiming more comes out short,
// and the decoder says so by the same problem as any other method would.
TEST(MethodTableTest, StoredDataCutShortEndsEarly) {
  const std::vector<std::uint8_t> packed = {'h', 'i'};
  EXPECT_EQ(DecodeMember(2, packed, 3).problem, Problem::kDataEndsEarly);
  const DecodeResult whole = DecodeMember(1, packed, 2);
  ASSERT_TRUE(whole.ok()) << ProblemPhrase(whole.problem);
  EXPECT_EQ(whole.bytes, packed);
}

}  // namespace
}  // namespace kelvaro::pak
