/*
 * Checks that text such as a file name can be printed without its bytes acting as terminal
 * controls. A table of named cases fixes the exact output, and a sweep over all two-byte strings
 * then checks the rule itself. Control bytes turn into \xNN text, while UTF-8 letters and high DOS
 * letters pass through unchanged.
 */
#include "dos/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvaro::platform {
namespace {

struct EscapeCase {
  const char* what;
  std::string text;
  std::string shown;
};

class EscapedForTerminalTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedForTerminalTest, ShowsControlBytesAsHex) {
  EXPECT_EQ(EscapedForTerminal(GetParam().text), GetParam().shown);
}

// Some literals are split after \x9b because a following "2" would be read as another hex digit.
// Bytes 0x80 to 0x9F are escaped unless they continue a well-formed letter: "\xdb\x9b" stays, but
// the overlong "\xc1\x9b" and the cut "\xe2\x82" have their second byte escaped.
INSTANTIATE_TEST_SUITE_P(
    Names, EscapedForTerminalTest,
    testing::Values(
        EscapeCase{"plain", "C:\\UTIL\\OLD.ARC", "C:\\UTIL\\OLD.ARC"},
        EscapeCase{"csi clear", "a\x1b[2Jb.arc", "a\\x1B[2Jb.arc"},
        EscapeCase{"osc title with bel", "\x1b]0;owned\x07.arc",
                   "\\x1B]0;owned\\x07.arc"},
        EscapeCase{"newline, tab, del", "a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
        EscapeCase{"nul inside", std::string("a\0b", 3), "a\\x00b"},
        EscapeCase{"lone c1 csi",
                   "x\x9b"
                   "2J",
                   "x\\x9B2J"},
        EscapeCase{"c1 in utf-8 form",
                   "x\xc2\x9b"
                   "2J",
                   "x\\xC2\\x9B2J"},
        EscapeCase{"utf-8 letters stay", "caf\xc3\xa9 \xe2\x82\xac.arc",
                   "caf\xc3\xa9 \xe2\x82\xac.arc"},
        EscapeCase{"continuation 0x9B in a letter", "\xdb\x9b", "\xdb\x9b"},
        EscapeCase{"dos letters above c1 stay", "\xe9T\xc9.ARC",
                   "\xe9T\xc9.ARC"},
        EscapeCase{"overlong form of csi", "\xc1\x9b", "\xc1\\x9B"},
        EscapeCase{"cut sequence", "\xe2\x82", "\xe2\\x82"}),
    [](const testing::TestParamInfo<EscapeCase>& row) {
      // Test names may hold only letters, digits and underscores, so "newline, tab, del" becomes
      // "newline__tab__del". Two descriptions that differ only in punctuation would collide.
      std::string name;
      for (const char c : std::string(row.param.what)) {
        name += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
      }
      return name;
    });

// Whatever two bytes a name ends in, and whatever follows, no C0 byte, no
// DEL and no C1 control (alone or in its UTF-8 form) comes out.
TEST(EscapedForTerminalPairs, NoControlByteSurvivesAnyPair) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // The braces build a string of exactly two bytes, so a zero byte is kept as content.
      const std::string text = {static_cast<char>(first),
                                static_cast<char>(second)};
      const std::string shown = EscapedForTerminal(text);
      for (std::size_t at = 0; at < shown.size(); ++at) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and defeat the
        // range checks below.
        const auto byte = static_cast<unsigned char>(shown[at]);
        ASSERT_FALSE(byte < 0x20 || byte == 0x7F)
            << "bytes " << first << ", " << second;
        if (byte >= 0x80 && byte <= 0x9F) {
          // Only as the continuation of a letter at U+00A0 or above.
          ASSERT_GT(at, 0u);
          // Lead 0xC2 is left out because 0xC2 0x80 to 0xC2 0x9F are the C1 controls themselves;
          // 0xC0 and 0xC1 only begin overlong forms.
          const auto lead = static_cast<unsigned char>(shown[at - 1]);
          ASSERT_TRUE(lead >= 0xC3 && lead <= 0xDF)
              << "bytes " << first << ", " << second;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kelvaro::platform
