#include "dos/ascii.h"

#include <gtest/gtest.h>

namespace kelvaro::platform {
namespace {

TEST(AsciiTest, OnlyAsciiLettersChangeCase) {
  // Bytes of 0x80 and above are no letters, in any locale.
  EXPECT_EQ(UpperAscii("caf\xe9 [x]{y}@`~"), "CAF\xe9 [X]{Y}@`~");
  EXPECT_EQ(LowerAscii("CAF\xc9 [X]{Y}@`~"), "caf\xc9 [x]{y}@`~");
  EXPECT_FALSE(IsAsciiLetter('\xe9'));
  EXPECT_FALSE(IsAsciiLetter('@'));
  EXPECT_FALSE(IsAsciiLetter('['));
  EXPECT_TRUE(HasUpperLetter("abC"));
  EXPECT_FALSE(HasUpperLetter("ab\xc9"));
}

}  // namespace
}  // namespace kelvaro::platform
