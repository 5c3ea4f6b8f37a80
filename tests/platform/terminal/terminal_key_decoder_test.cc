/*
 * Checks how terminal bytes become keys, and how a cursor position report is picked out of input
 * that may also hold typed keys. The decoder takes one byte at a time and holds an Escape back
 * until later bytes, or a flush, settle whether it began a sequence. The report search works on a
 * whole string instead and hands back the bytes that are not part of the report.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace kelvaro::platform {
namespace {

// Each call starts with a new decoder, so no sequence carries over. Without the flush, the result
// holds only keys that the bytes themselves completed.
std::vector<Key> Decode(std::string_view bytes, bool flush = true) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const char c : bytes) {
    // One byte can give more than one key. The cast keeps bytes such as 0xC3 from turning negative
    // where char is signed.
    for (const Key& key : decoder.Feed(static_cast<unsigned char>(c))) {
      keys.push_back(key);
    }
  }
  if (flush) {
    if (std::optional<Key> key = decoder.Flush()) keys.push_back(*key);
  }
  return keys;
}

Key K(KeyKind kind) { return Key{kind, 0}; }

TEST(KeyDecoderTest, KeysAndTheirBytes) {
  // Several sequences mean the same key, as terminals differ: Home has four here. A modifier, as
  // in "1;5D", does not change the key, and a complete but unlisted sequence is one kOther, not
  // loose characters.
  const struct {
    std::string bytes;
    KeyKind kind;
  } cases[] = {
      {"\x7f", KeyKind::kBackspace},
      {"\x08", KeyKind::kBackspace},
      {"\x1b[3~", KeyKind::kDelete},
      {"\x1b[D", KeyKind::kLeft},
      {"\x1b[C", KeyKind::kRight},
      {"\x1bOD", KeyKind::kLeft},
      {"\x1b[H", KeyKind::kHome},
      {"\x1b[F", KeyKind::kEnd},
      {"\x1b[1~", KeyKind::kHome},
      {"\x1b[4~", KeyKind::kEnd},
      {"\x1b[7~", KeyKind::kHome},
      {"\x1b[8~", KeyKind::kEnd},
      {"\x1bOH", KeyKind::kHome},
      {"\x1bOF", KeyKind::kEnd},
      {"\x1b[1;5D", KeyKind::kLeft},
      {"\x15", KeyKind::kEraseLine},
      {"\r", KeyKind::kEnter},
      {"\n", KeyKind::kEnter},
      {"\x03", KeyKind::kBreak},
      {"\x1b", KeyKind::kEscape},
      {"\x1b[A", KeyKind::kOther},
      {"\x1b[15~", KeyKind::kOther},
      // A control character or a byte above 0x7E is no key of the line's
      // own: the line refuses it, with the bell.
      {"\t", KeyKind::kUnusableCharacter},
      {"\x01", KeyKind::kUnusableCharacter},
      {"\x1f", KeyKind::kUnusableCharacter},
      {"\x9b", KeyKind::kUnusableCharacter},
      {"\xc3", KeyKind::kUnusableCharacter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), std::vector<Key>{K(c.kind)})
        << "bytes of " << static_cast<int>(c.kind);
  }
}

TEST(KeyDecoderTest, PrintableBytesAreCharacters) {
  EXPECT_EQ(Decode(" a~"), (std::vector<Key>{{KeyKind::kCharacter, ' '},
                                             {KeyKind::kCharacter, 'a'},
                                             {KeyKind::kCharacter, '~'}}));
}

TEST(KeyDecoderTest, SequenceGivesNothingUntilComplete) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed(0x1b).empty());
  // A caller can ask this to learn that bytes are pending and that a flush may be due.
  EXPECT_TRUE(decoder.InSequence());
  EXPECT_TRUE(decoder.Feed('[').empty());
  EXPECT_TRUE(decoder.Feed('3').empty());
  EXPECT_EQ(decoder.Feed('~'), std::vector<Key>{K(KeyKind::kDelete)});
  EXPECT_FALSE(decoder.InSequence());
}

TEST(KeyDecoderTest, EscapeFollowedByAKeyGivesBoth) {
  // No flush here: the "x" itself settles that the Escape stood alone, and both keys come out in
  // order.
  EXPECT_EQ(
      Decode("\x1bx", false),
      (std::vector<Key>{K(KeyKind::kEscape), {KeyKind::kCharacter, 'x'}}));
  // The second Escape does not cancel the first; it starts the arrow's sequence.
  EXPECT_EQ(Decode("\x1b\x1b[D", false),
            (std::vector<Key>{K(KeyKind::kEscape), K(KeyKind::kLeft)}));
}

TEST(CursorReportTest, FindsTheReportAmongTypedKeys) {
  const std::optional<CursorReport> report =
      FindCursorReport("ab\x1b[12;34Rcd");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->position.line, 12);
  EXPECT_EQ(report->position.column, 34);
  // The report is cut out and the bytes on both sides are joined, so keys typed around it are
  // kept.
  EXPECT_EQ(report->other_bytes, "abcd");
}

TEST(CursorReportTest, SkipsWhatOnlyLooksLikeAReport) {
  const std::optional<CursorReport> report =
      FindCursorReport("\x1b[D\x1b[5;R\x1b[25;1R");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->position.line, 25);
  EXPECT_EQ(report->position.column, 1);
  EXPECT_EQ(report->other_bytes, "\x1b[D\x1b[5;R");
}

TEST(CursorReportTest, IncompleteReportIsNoReport) {
  EXPECT_FALSE(FindCursorReport(""));
  // The final "R" has not come, so "3" might still be the start of a longer column. The next input
  // has the "R" but no Escape and bracket in front.
  EXPECT_FALSE(FindCursorReport("\x1b[12;3"));
  EXPECT_FALSE(FindCursorReport("12;3R"));
}

}  // namespace
}  // namespace kelvaro::platform
