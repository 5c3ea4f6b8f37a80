/*
 * Checks the error numbers and what is built on them: message texts, the helpers that raise when a
 * result leaves its limits, and the location wording of an untrapped error. The limit tests try
 * the last value that fits and the first that does not, and read the number from the RunTimeError
 * they catch.
 */
#include "errors/error_number.h"

#include <gtest/gtest.h>

#include <string>

#include "context/dos_string.h"
#include "errors/untrapped_report.h"

namespace kelvaro {
namespace {

TEST(MessageTextTest, KnownNumbersAndUnprintableOnes) {
  EXPECT_EQ(MessageText(5), "Illegal function call");
  EXPECT_EQ(MessageText(62), "Input past end of file");
  EXPECT_EQ(MessageText(72), "Disk-media error");
  EXPECT_EQ(MessageText(75), "Path/File access error");
  EXPECT_EQ(MessageText(76), "Path not found");
  for (int n : {0, 1, 8, 26, 52, 77, 255}) {
    EXPECT_EQ(MessageText(static_cast<ErrorNumber>(n)), "Unprintable error")
        << n;
  }
}

TEST(CheckedAddTest, LeavingSixteenBitsRaisesOverflow) {
  EXPECT_EQ(CheckedAdd(32766, 1), 32767);
  EXPECT_EQ(CheckedAdd(-32767, -1), -32768);
  // 32767 + 1 is 32768 and -32768 - 1 is -32769, each one step outside a signed 16-bit integer.
  for (auto [a, b] :
       {std::pair<std::int16_t, std::int16_t>{32767, 1}, {-32768, -1}}) {
    try {
      CheckedAdd(a, b);
      FAIL() << a << "+" << b;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
}

TEST(ConcatTest, AStringPastTheLimitRaisesOutOfStringSpace) {
  const std::string half(16384, 'x');
  // 16384 + 16383 is 32767, the longest result allowed; two halves make 32768, one too many.
  EXPECT_EQ(Concat({half, std::string(16383, 'y')}).size(), 32767u);
  try {
    Concat({half, half});
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kOutOfStringSpace);
  }
}

TEST(UntrappedReportTest, LocationPhraseHasItsPiecesInOrder) {
  // The high 16 bits go before the colon and the low 16 after it, each as four hex digits.
  EXPECT_EQ(FormatCodeAddress(0x0001'2A3Fu), "0001:2A3F");
  EXPECT_EQ(LocationPhrase(0x00AB'00CDu),
            " in line No line number in module KELVARO  at address 00AB:00CD");
}

// Kept out of line so that both calls run the same raise instruction; inlined copies could each
// have an address of their own.
__attribute__((noinline)) std::uint32_t RaiseSiteOfOnePlace() {
  try {
    RaiseError(kPathNotFound);
  } catch (const RunTimeError& error) {
    return error.raise_site();
  }
  // Reached only if nothing was raised; the caller's check against 0 then fails.
  return 0;
}

TEST(RaiseErrorTest, OnePlaceRaisesWithOneSiteRelativeToTheLoadAddress) {
  const std::uint32_t first = RaiseSiteOfOnePlace();
  EXPECT_NE(first, 0u);
  // Relative to the load address: small, whatever address the loader chose.
  EXPECT_LT(first, 0x1000'0000u);
  EXPECT_EQ(RaiseSiteOfOnePlace(), first);
}

}  // namespace
}  // namespace kelvaro
