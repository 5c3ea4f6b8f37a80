/*
 * Turns archive layouts into listing text and checks the result line by line. The layouts come
 * from a fixture file, from entries filled in by hand for the extreme values, and from a small
 * archive built in memory with remark and path records. Lines splits the text so that columns,
 * totals and the closing record lines can be checked by position.
 */
#include "pak/archiver/listing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "archive_samples.h"

namespace kelvaro::archiver {
namespace {

// A newline at the end of the text adds no empty line, so the last element is the last line with
// text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ListingTextTest, ListsEveryFieldOfEveryMemberAndTheTotals) {
  const pak::LayoutResult result =
      pak::ReadLayout(pak::MemoryBytes(testing::ReadFixture("MIXED.ARC")));
  ASSERT_TRUE(result.ok());
  const std::vector<std::string> lines = Lines(ListingText(result.layout));
  // Two heading lines, four members and two closing lines, so members start at index 2 and the
  // totals are at index 7.
  ASSERT_EQ(lines.size(), 2u + 4u + 2u);
  EXPECT_EQ(
      lines[0],
      "Name             Length     Packed Method    Saved Date       Time "
      "    CRC");
  // The ratio is the share saved: 19 of 515 bytes is 3.7%, which leaves 96%.
  EXPECT_EQ(lines[3],
            "runs.txt            515         19 Crunched    96% 1989-06-30 "
            "14:37:52 C10E");
  EXPECT_EQ(lines[4],
            "skew.bin            800        285 Squeezed    64% 1989-06-30 "
            "14:37:52 C754");
  // The total is worked out from the sums and rounded: 905 of 1916 saves 52.8%, shown as 53%.
  EXPECT_EQ(lines[7], "4 members          1916        905             53%");
}

// The widest values there are still fit 80 columns.
TEST(ListingTextTest, TheWidestMemberFitsEightyColumns) {
  pak::ArchiveLayout layout;
  pak::MemberEntry entry;
  entry.header.method = 11;
  entry.header.name = "ABCDEFGH.XYZ";
  // Packed to ten digits from a single byte, the member grows enormously, which strains the ratio
  // column as well as the size.
  entry.header.packed_size = UINT32_MAX;
  entry.header.original_size = 1;
  entry.header.date = 0xFFFF;
  entry.header.time = 0xFFFF;
  // Two such members take the packed total to 8589934590, more than 32 bits hold, so the totals
  // line is tested at its widest too.
  layout.members = {entry, entry};
  for (const std::string& line : Lines(ListingText(layout))) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(ListingTextTest, RemarksAndPathsFollowTheTable) {
  using pak::RecordType;
  // The control byte in the remark must come out as the four visible characters \x01, while the
  // null that ends the path, kept by the length of 5, must not appear. Record number 2 is B.TXT,
  // counted from 1.
  const testing::Bytes archive = testing::StoredArchive(
      {{"A.TXT", testing::TextBytes("a")}, {"B.TXT", {}}},
      {testing::MakeRecord(RecordType::kRemark, 0, "disk one\x01"),
       testing::MakeRecord(RecordType::kPath, 2, std::string("SUB\\\0", 5))});
  const pak::LayoutResult result = pak::ReadLayout(pak::MemoryBytes(archive));
  ASSERT_TRUE(result.ok());
  const std::vector<std::string> lines = Lines(ListingText(result.layout));
  // Keeps the index lines.size() - 2 below from wrapping around on a listing that is too short.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Archive remark: disk one\\x01");
  EXPECT_EQ(lines.back(), "Member B.TXT path: SUB\\");
  // An empty member has no ratio to show.
  EXPECT_NE(lines[3].find(" -- 1989"), std::string::npos) << lines[3];
}

}  // namespace
}  // namespace kelvaro::archiver
