#include "dosfs/search_record.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvaro::dosfs {
namespace {

std::uint32_t Word(const SearchRecord::Bytes& bytes, std::size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8);
}

TEST(SearchRecordTest, TheFindDataBlockHoldsTheEntryAndTheSearchState) {
  SearchRecord record;
  const platform::DosStamp stamp =
      platform::PackStamp({1989, 6, 30, 14, 37, 52});
  record.Start('C', "????????ARC", 16,
               {{"BIG.DAT", 32, stamp, 70000}, {"B.ARC", 33, stamp, 1}});
  ASSERT_TRUE(record.TakeNext());
  const SearchRecord::Bytes& bytes = record.bytes();
  // The reserved part: drive (1 for A:), template, mask, next position.
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1]), 11),
            "????????ARC");
  EXPECT_EQ(bytes[12], 16);
  EXPECT_EQ(Word(bytes, 13), 1u);
  // The visible part, as DOS lays it out.
  EXPECT_EQ(bytes[SearchRecord::kAttributeOffset], 32);
  EXPECT_EQ(Word(bytes, SearchRecord::kTimeOffset), stamp.time);
  EXPECT_EQ(Word(bytes, SearchRecord::kDateOffset), stamp.date);
  EXPECT_EQ(Word(bytes, SearchRecord::kSizeOffset) |
                (Word(bytes, SearchRecord::kSizeOffset + 2) << 16),
            70000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(
                &bytes[SearchRecord::kNameOffset])),
            "BIG.DAT");
  // A shorter name leaves no tail of the longer one before it.
  ASSERT_TRUE(record.TakeNext());
  EXPECT_EQ(record.Name(), "B.ARC");
  EXPECT_EQ(bytes[SearchRecord::kNameOffset + 6], 0);
  // At the end the fields keep the last entry taken.
  EXPECT_FALSE(record.TakeNext());
  EXPECT_EQ(record.Name(), "B.ARC");
  EXPECT_EQ(record.Attribute(), 33);
}

}  // namespace
}  // namespace kelvaro::dosfs
