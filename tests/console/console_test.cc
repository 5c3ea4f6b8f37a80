#include "console/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/screen_glyphs.h"
#include "support/fake_terminal.h"
#include "support/screen_model.h"

namespace kelvaro {
namespace {

using platform::CursorPosition;
using platform::LineStatus;
using testing::FakeTerminal;
using testing::ScreenModel;

// The count must not be negative, as the cast would turn it into an enormous length.
std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
// A second letter lets a test tell two pieces of text apart in one expected string.
std::string Text(std::size_t n, char c = 'x') { return std::string(n, c); }

// A console writing a plain text log (output no terminal).
class LogConsoleTest : public ::testing::Test {
 protected:
  // Declared before the console, which holds on to it; members are initialised in this order.
  FakeTerminal terminal;
  Console console{terminal};
};

// A console on a terminal, with the screen the bytes produce.
class ScreenConsoleTest : public ::testing::Test {
 protected:
  ScreenConsoleTest() {
    // Members are built before this body runs, so the console already exists when the flags are
    // set. It has to ask the terminal when it writes, not when it is constructed.
    terminal.output_is_terminal = true;
    terminal.input_is_terminal = true;
  }
  // Taking the bytes empties the terminal's record, so each is fed to the model once. After a
  // call, screen can be read directly until the console writes again.
  ScreenModel& Screen() {
    screen.Feed(terminal.TakeWritten());
    return screen;
  }
  // Moves the console to column 1 of `line` as an outside program would.
  void LeaveCursorAt(int line) {
    terminal.cursor_answer = CursorPosition{line, 1};
    console.ResyncAfterChild();
    // Pending bytes are fed before the model's cursor is placed by hand; fed later, they would be
    // drawn from the new position.
    screen.Feed(terminal.TakeWritten());
    screen.line = line;
    screen.column = 1;
  }

  FakeTerminal terminal;
  Console console{terminal};
  ScreenModel screen;
};

struct CenteringCase {
  std::size_t length;
  int blanks;
};

void PrintTo(const CenteringCase& c, std::ostream* out) {
  *out << c.length << " characters, " << c.blanks << " blanks before";
}

// Adds the parameter to the existing log fixture, so the cases use the same terminal and console
// as the plain tests.
class CenteringTest : public LogConsoleTest,
                      public ::testing::WithParamInterface<CenteringCase> {};

TEST_P(CenteringTest, BlanksBeforeTheText) {
  const std::string text = Text(GetParam().length);
  console.PrintCentered(text);
  EXPECT_EQ(terminal.written, Blanks(GetParam().blanks) + text + "\n");
  EXPECT_EQ(console.column(), 1);
}

// The values agree with (80 - length) / 2 - 1 in whole numbers, but not below 0. Length 49 gives
// 15 - 1 = 14, length 76 gives 2 - 1 = 1, and length 80 would give -1 and gets no blanks.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CenteringTest,
    ::testing::Values(CenteringCase{0, 39}, CenteringCase{48, 15},
                      CenteringCase{49, 14}, CenteringCase{50, 14},
                      CenteringCase{51, 13}, CenteringCase{52, 13},
                      CenteringCase{57, 10}, CenteringCase{76, 1},
                      CenteringCase{77, 0}, CenteringCase{78, 0},
                      CenteringCase{79, 0}, CenteringCase{80, 0}),
    [](const auto& param) {
      return "Length" + std::to_string(param.param.length);
    });

// A text too long to centre gets no blanks before it and is cut after 80 characters like any
// other.
TEST_F(LogConsoleTest, CenteredTextOf81CharactersWrapsAtColumn80) {
  console.PrintCentered(Text(80) + "y");
  EXPECT_EQ(terminal.written, Text(80) + "\ny\n");
}

// At column 61 there are 20 places left, 61 to 80, and the item needs exactly 20. The column then
// stands at 81 and no line end has been written.
TEST_F(LogConsoleTest, FitRuleKeepsAnItemThatFillsTheLineExactly) {
  console.PrintItem(Text(60));
  ASSERT_EQ(console.column(), 61);
  console.PrintItem(Text(20, 'i'));
  EXPECT_EQ(terminal.written, Text(60) + Text(20, 'i'));
  EXPECT_EQ(console.column(), 81);
}

// At column 70 only 11 places are left for 20 characters, so the line ends first and the item
// stays whole.
TEST_F(LogConsoleTest, FitRuleStartsANewLineForAnItemThatDoesNotFit) {
  console.PrintItem(Text(69));
  ASSERT_EQ(console.column(), 70);
  console.PrintItem(Text(20, 'i'));
  EXPECT_EQ(terminal.written, Text(69) + "\n" + Text(20, 'i'));
  EXPECT_EQ(console.column(), 21);
}

// At column 1 a new line would give no more room, so the text is written at once and cut at column
// 80. Ending the line first would leave an empty one.
TEST_F(LogConsoleTest, TextLongerThanALineAtColumn1GetsNoLineEndBeforeIt) {
  console.PrintLine(Text(100));
  EXPECT_EQ(terminal.written, Text(80) + "\n" + Text(20) + "\n");
}

// Even at column 81, with no places left, an empty item must not end the line.
TEST_F(LogConsoleTest, EmptyItemAlwaysFits) {
  console.PrintItem(Text(80));
  console.PrintItem("");
  EXPECT_EQ(terminal.written, Text(80));
  EXPECT_EQ(console.column(), 81);
}

// Zero and negative columns count as column 1, down to the lowest 16-bit value.
TEST_F(LogConsoleTest, MoveToColumnOneOrBelowAtColumnOneWritesNothing) {
  for (const int column : {1, 0, -5, -32768}) {
    console.MoveToColumn(static_cast<std::int16_t>(column));
  }
  EXPECT_EQ(terminal.written, "");
  EXPECT_EQ(console.column(), 1);
}

// The log cannot move back within a line. From column 30, reaching column 10 takes a line end and
// 9 blanks.
TEST_F(LogConsoleTest, MoveToAnEarlierColumnEndsTheLineFirst) {
  console.PrintItem(Text(29));
  terminal.TakeWritten();
  console.MoveToColumn(10);
  EXPECT_EQ(terminal.written, "\n" + Blanks(9));
  EXPECT_EQ(console.column(), 10);
}

TEST_F(LogConsoleTest, MoveToColumnWrapsColumnsPast80) {
  console.MoveToColumn(85);  // (84 mod 80) + 1 = 5
  EXPECT_EQ(terminal.written, Blanks(4));
  // The console is already at column 5, so the second move adds nothing to the four blanks.
  console.MoveToColumn(5);
  EXPECT_EQ(terminal.written, Blanks(4));
}

// The first place holds a blank or a minus sign and one blank follows the digits. The lowest value
// is included because its positive counterpart does not fit in 16 bits, so simply changing its
// sign in that width would fail.
TEST_F(LogConsoleTest, NumbersHaveASignPlaceAndATrailingBlank) {
  const struct {
    std::int16_t number;
    const char* shown;
  } cases[] = {{0, " 0 \n"},         {9, " 9 \n"},  {53, " 53 \n"},
               {76, " 76 \n"},       {-7, "-7 \n"}, {32767, " 32767 \n"},
               {-32768, "-32768 \n"}};
  for (const auto& c : cases) {
    terminal.TakeWritten();
    console.PrintNumber(c.number);
    EXPECT_EQ(terminal.written, c.shown) << c.number;
  }
}

// The line end of PrintLine completes the full line. If the console had already wrapped on
// reaching column 81, a second line end would leave an empty line here.
TEST_F(LogConsoleTest, LineOf80CharactersLeavesNoEmptyLine) {
  console.PrintLine(Text(80));
  console.PrintLine("next");
  EXPECT_EQ(terminal.written, Text(80) + "\nnext\n");
}

// Clearing and beeping are included because on a terminal they send control bytes. In the log only
// line feeds and the printable range from 0x20 to 0x7E may appear.
TEST_F(LogConsoleTest, LogGetsNoControlBytes) {
  console.ClearScreen();
  console.PrintCentered("title");
  console.Beep();
  console.PrintItem(Text(70));
  console.PrintItem(Text(20));
  console.ClearScreen();
  console.PrintLine(Text(81));
  for (const char c : terminal.written) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F))
        << "byte " << static_cast<int>(c);
  }
}

TEST_F(LogConsoleTest, ClearingTheScreenOnlyEndsAStartedLine) {
  console.ClearScreen();
  EXPECT_EQ(terminal.written, "");
  console.PrintItem("abc");
  console.ClearScreen();
  EXPECT_EQ(terminal.written, "abc\n");
  EXPECT_EQ(console.column(), 1);
  EXPECT_EQ(console.line(), 1);
}

TEST_F(LogConsoleTest, BeepMovesNothing) {
  console.PrintItem("ab");
  console.Beep();
  console.PrintLine("cd");
  EXPECT_EQ(terminal.written, "abcd\n");
}

// "Converting File: " takes 17 columns and leaves 63, too few for a path of 70, so the path starts
// a new line. It ends at column 71 with 10 places left, enough for the 7 characters of OLD.ARC.
TEST_F(LogConsoleTest, ConversionLineWithA70CharacterPath) {
  const std::string path = "C:\\" + Text(66, 'P') + "\\";
  ASSERT_EQ(path.size(), 70u);
  console.PrintBlankLine();
  console.PrintItem("Converting File: ");
  console.PrintItem(path);
  console.PrintLine("OLD.ARC");
  EXPECT_EQ(terminal.written, "\nConverting File: \n" + path + "OLD.ARC\n");
}

TEST_F(LogConsoleTest, ConversionLineNameStartsANewLineWhenItDoesNotFit) {
  const std::string path = "C:\\" + Text(66, 'P') + "\\";
  console.PrintItem("Converting File: ");
  console.PrintItem(path);
  console.PrintLine("ELEVEN.CHAR");  // 11 characters, 10 columns left
  EXPECT_EQ(terminal.written, "Converting File: \n" + path + "\nELEVEN.CHAR\n");
}

// The longest path that still fits behind the label: 17 + 63 = 80.
TEST_F(LogConsoleTest, ConversionLineWithA63CharacterPathStaysOnOneLine) {
  const std::string path = "C:\\" + Text(59, 'P') + "\\";
  ASSERT_EQ(path.size(), 63u);
  console.PrintItem("Converting File: ");
  console.PrintItem(path);
  EXPECT_EQ(terminal.written, "Converting File: " + path);
  EXPECT_EQ(console.column(), 81);
}

// The escape, bell and carriage return are shown as symbols, so text cannot steer the terminal.
// Each symbol takes several bytes but one column: eight characters leave the column at 9.
TEST_F(LogConsoleTest, ControlBytesInATextShowAsOneGlyphEach) {
  console.PrintItem("A\x1b[2J\a\rB");
  EXPECT_EQ(console.column(), 9);
  // The B stands in its own literal because it is a hexadecimal digit and would otherwise be read
  // as part of the escape before it.
  EXPECT_EQ(terminal.written,
            "A\xe2\x86\x90[2J\xe2\x80\xa2\xe2\x99\xaa"
            "B");
}

// Goes through all 256 byte values. A byte shown as itself must give exactly itself; any other
// must give a glyph that differs from it and does not begin with a control byte.
TEST(ScreenGlyphsTest, EveryByteHasItsGlyphAndAPrintableOneIsItself) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    const std::string_view glyph = GlyphOf(byte);
    ASSERT_FALSE(glyph.empty()) << code;
    if (IsShownAsItself(byte)) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte))) << code;
    } else {
      // Every other glyph is one character of UTF-8 that is no control byte.
      EXPECT_GE(static_cast<unsigned char>(glyph.front()), 0x20) << code;
      EXPECT_NE(glyph, std::string(1, static_cast<char>(byte))) << code;
    }
  }
}

// The typed text did not appear on the output by itself, so the console writes it after the
// prompt, trailing blank included, and the log reads as a screen would. The terminal is told that
// the input starts at column 3, right behind the two characters of the prompt.
TEST_F(LogConsoleTest, ALineTheTerminalDidNotShowIsWrittenAfterThePrompt) {
  terminal.ScriptLine("d:\\tools\\PAK.EXE ");
  const platform::LineInput input = console.Prompt("=>", 255);
  EXPECT_EQ(input.status, LineStatus::kEntered);
  EXPECT_EQ(input.text, "d:\\tools\\PAK.EXE ");
  EXPECT_EQ(terminal.written, "=>d:\\tools\\PAK.EXE \n");
  ASSERT_EQ(terminal.read_line_limits.size(), 1u);
  EXPECT_EQ(terminal.read_line_limits[0], 255u);
  ASSERT_TRUE(terminal.line_origin);
  EXPECT_EQ(terminal.line_origin->column, 3);
}

// An item of 20 characters at column 71 would start a new line; a prompt instead fills the 10
// places left and continues below.
TEST_F(LogConsoleTest, PromptIsWrittenWithoutTheFitRule) {
  console.PrintItem(Text(70));
  terminal.ScriptLine("");
  console.Prompt(Text(20, 'p'), 255);
  EXPECT_EQ(terminal.written,
            Text(70) + Text(10, 'p') + "\n" + Text(10, 'p') + "\n");
}

// The prompt takes 60 columns, so 20 of the 40 typed characters fit before the wrap.
TEST_F(LogConsoleTest, AnUnshownLineWrapsAfterThePromptAsOutputDoes) {
  terminal.ScriptLine(Text(40, 't'));
  console.Prompt(Text(60, 'p'), 255);
  EXPECT_EQ(terminal.written,
            Text(60, 'p') + Text(20, 't') + "\n" + Text(20, 't') + "\n");
}

// Lines after the first are indented by two and so hold 78 characters. 75 characters, a blank and
// abcd make exactly 80 and stay together, while abcde would make 81 and moves down. The blank at
// the break is dropped.
TEST_F(LogConsoleTest, ParagraphsWrapAtBlanksAndGoOnIndented) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"short line", "short line\n"},
      {Text(75) + " abcd", Text(75) + " abcd\n"},
      {Text(75) + " abcde", Text(75) + "\n  abcde\n"},
      // A word longer than a line starts one and is cut where it ends.
      {"x " + Text(100, 'w') + " end",
       "x\n  " + Text(78, 'w') + "\n  " + Text(22, 'w') + " end\n"},
      {Text(90, 'w') + " end",
       Text(80, 'w') + "\n  " + Text(10, 'w') + " end\n"},
      {"", "\n"},
  };
  for (const Case& c : cases) {
    terminal.written.clear();
    console.PrintParagraph(c.text);
    EXPECT_EQ(terminal.written, c.written) << c.text;
    EXPECT_EQ(console.column(), 1);
  }
}

// Nothing was entered, so no line end is written and the column stays right behind the prompt. A
// caller that goes on printing has to end the line itself.
TEST_F(LogConsoleTest, PromptAtEndOfInputDoesNotEndTheLine) {
  const platform::LineInput input = console.Prompt("=>", 255);
  EXPECT_EQ(input.status, LineStatus::kEndOfInput);
  EXPECT_EQ(terminal.written, "=>");
  EXPECT_EQ(console.column(), 3);
}

TEST_F(ScreenConsoleTest, LineEndsAreCarriageReturnAndLineFeed) {
  console.PrintLine("one");
  console.PrintBlankLine();
  EXPECT_EQ(terminal.written, "one\r\n\r\n");
  EXPECT_EQ(console.line(), 3);
}

TEST_F(ScreenConsoleTest, LineOf80CharactersFillsOneScreenLine) {
  console.PrintLine(Text(80));
  console.PrintLine("next");
  EXPECT_EQ(Screen().Line(1), Text(80));
  EXPECT_EQ(screen.Line(2), "next");
  EXPECT_EQ(console.line(), 3);
  EXPECT_EQ(screen.line, 3);
}

TEST_F(ScreenConsoleTest, BeepSoundsTheBellAndMovesNothing) {
  console.PrintItem("ab");
  console.Beep();
  console.PrintLine("cd");
  EXPECT_EQ(Screen().bells, 1);
  EXPECT_EQ(screen.Line(1), "abcd");
}

TEST_F(ScreenConsoleTest, ClearingBlanksLines1To24AndKeepsLine25) {
  // Old text is put straight into the model, so whatever remains after clearing was left there by
  // the console.
  for (int l = 1; l <= 25; ++l) screen.Put(l, "old " + std::to_string(l));
  console.PrintItem("abc");
  console.ClearScreen();
  ScreenModel& shown = Screen();
  for (int l = 1; l <= 24; ++l) EXPECT_EQ(shown.Line(l), "") << l;
  EXPECT_EQ(shown.Line(25), "old 25");
  EXPECT_EQ(shown.line, 1);
  EXPECT_EQ(shown.column, 1);
  EXPECT_EQ(console.line(), 1);
  EXPECT_EQ(console.column(), 1);
}

TEST(LargeWindowConsoleTest, ClearingBlanksAWindowLargerThan80x25Whole) {
  for (const platform::WindowSize size :
       {platform::WindowSize{40, 100}, platform::WindowSize{40, 80},
        platform::WindowSize{25, 132}}) {
    FakeTerminal terminal;
    terminal.output_is_terminal = true;
    terminal.window_size = size;
    Console console(terminal);
    ScreenModel screen(size.lines, size.columns);
    for (int l = 1; l <= size.lines; ++l) {
      screen.Put(l, Text(static_cast<std::size_t>(size.columns), 'o'));
    }
    console.ClearScreen();
    screen.Feed(terminal.TakeWritten());
    for (int l = 1; l <= size.lines; ++l) {
      EXPECT_EQ(screen.Line(l), "")
          << size.lines << "x" << size.columns << " line " << l;
    }
    EXPECT_EQ(screen.line, 1);
    EXPECT_EQ(screen.column, 1);
  }
}

TEST_F(ScreenConsoleTest, EndOfLine24ScrollsLines1To24AndKeepsLine25) {
  screen.Put(25, "left by another program");
  console.ClearScreen();
  for (int l = 1; l <= 24; ++l) console.PrintLine("line " + std::to_string(l));
  EXPECT_EQ(console.line(), 24);
  console.PrintLine("after");
  ScreenModel& shown = Screen();
  EXPECT_EQ(shown.Line(1), "line 3");
  EXPECT_EQ(shown.Line(22), "line 24");
  EXPECT_EQ(shown.Line(23), "after");
  EXPECT_EQ(shown.Line(24), "");
  EXPECT_EQ(shown.Line(25), "left by another program");
  EXPECT_EQ(shown.line, 24);
  EXPECT_EQ(shown.column, 1);
  EXPECT_EQ(console.line(), 24);
}

TEST_F(ScreenConsoleTest,
       AfterAProgramLeftTheCursorOnLine25PrintingGoesOnAt24) {
  console.ClearScreen();
  for (int l = 1; l <= 24; ++l) console.PrintLine("line " + std::to_string(l));
  // The output so far must be drawn before the other program's text and cursor are set in the
  // model.
  Screen();
  screen.Put(25, "C>");
  LeaveCursorAt(25);
  EXPECT_EQ(console.line(), 25);
  EXPECT_EQ(console.column(), 1);
  console.EndLine();
  console.PrintItem("next");
  ScreenModel& shown = Screen();
  EXPECT_EQ(shown.Line(23), "");  // line 24 moved up
  EXPECT_EQ(shown.Line(24), "next");
  EXPECT_EQ(shown.Line(25), "C>");
  EXPECT_EQ(console.line(), 24);
}

// The column matters as much as the line: had the console assumed column 1, the 60 characters
// would have run on behind the program's own text without a line end.
TEST_F(ScreenConsoleTest, ResyncTakesTheColumnTheProgramLeft) {
  terminal.cursor_answer = CursorPosition{7, 30};
  console.ResyncAfterChild();
  EXPECT_EQ(console.line(), 7);
  EXPECT_EQ(console.column(), 30);
  console.PrintItem(Text(60));  // does not fit in 51 columns
  EXPECT_EQ(terminal.written, "\r\n" + Text(60));
}

// No answer is prepared, so the console keeps its own line count and takes only the column as 1.
// It asks once and does not repeat the request.
TEST_F(ScreenConsoleTest, ResyncWithoutAnAnswerAssumesColumn1OfTheSameLine) {
  console.PrintLine("a");
  console.PrintItem("bc");
  console.ResyncAfterChild();
  EXPECT_EQ(terminal.cursor_requests, 1);
  EXPECT_EQ(console.line(), 2);
  EXPECT_EQ(console.column(), 1);
}

TEST_F(ScreenConsoleTest, PromptFollowsTheShownLineAcrossItsWrap) {
  terminal.echo_lines = true;
  console.ClearScreen();
  for (int i = 0; i < 8; ++i) console.PrintBlankLine();
  const std::string prompt = Text(41, 'p');
  const std::string typed = Text(50, 't');
  terminal.ScriptLine(typed);
  console.Prompt(prompt, 255);
  ASSERT_TRUE(terminal.line_origin);
  EXPECT_EQ(terminal.line_origin->line, 9);
  EXPECT_EQ(terminal.line_origin->column, 42);
  // 41 + 50 characters end at column 11 of line 10; Enter goes to line 11.
  EXPECT_EQ(console.line(), 11);
  EXPECT_EQ(console.column(), 1);
}

TEST_F(ScreenConsoleTest, PromptFillingTheLineExactlyLeavesNoEmptyLine) {
  terminal.echo_lines = true;
  terminal.ScriptLine(Text(39, 't'));
  console.Prompt(Text(41, 'p'), 255);
  EXPECT_EQ(console.line(), 2);
  EXPECT_EQ(console.column(), 1);
}

// A break has no Enter, so no line end is counted: two characters of prompt and three of text
// leave the cursor at column 6 of the same line.
TEST_F(ScreenConsoleTest, BreakAtThePromptLeavesTheCursorAfterTheText) {
  terminal.echo_lines = true;
  terminal.ScriptBreak("abc");
  const platform::LineInput input = console.Prompt("=>", 255);
  EXPECT_EQ(input.status, LineStatus::kBreak);
  EXPECT_EQ(console.line(), 1);
  EXPECT_EQ(console.column(), 6);
}

}  // namespace
}  // namespace kelvaro
