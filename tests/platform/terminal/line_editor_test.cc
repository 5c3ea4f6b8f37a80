/*
 * Checks the line editor in three layers: the editing of text and cursor by keys, the echo that
 * shows the edits on a screen, and the assembly of lines from plain bytes. Editor tests apply keys
 * and look at the result code, text and cursor. Echo tests pass the editor's state to the echo
 * after a key and feed the bytes it returns to a model screen, whose rows and cursor are then
 * compared. Screen positions count from 1, while the editor's cursor is an offset from 0.
 */
#include "platform/terminal/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_model.h"

namespace kelvaro::platform {
namespace {

Key Char(char c) { return Key{KeyKind::kCharacter, c}; }
Key Press(KeyKind kind) { return Key{kind, 0}; }

void Type(LineEditor& editor, std::string_view text) {
  for (const char c : text) editor.Apply(Char(c));
}

TEST(LineEditorTest, InsertsAtTheCursor) {
  LineEditor editor(255);
  Type(editor, "ac");
  editor.Apply(Press(KeyKind::kLeft));
  // Left moved the cursor from 2 to 1, so the "b" goes between the two letters and the cursor
  // steps past it to 2.
  EXPECT_EQ(editor.Apply(Char('b')), EditResult::kChanged);
  EXPECT_EQ(editor.text(), "abc");
  EXPECT_EQ(editor.cursor(), 2u);
}

TEST(LineEditorTest, BackspaceAtTheStartDoesNothing) {
  LineEditor editor(255);
  Type(editor, "ab");
  editor.Apply(Press(KeyKind::kHome));
  EXPECT_EQ(editor.Apply(Press(KeyKind::kBackspace)), EditResult::kNoEffect);
  EXPECT_EQ(editor.text(), "ab");
}

TEST(LineEditorTest, BackspaceErasesBeforeAndDeleteAtTheCursor) {
  LineEditor editor(255);
  Type(editor, "abcd");
  // Two steps left put the cursor at 2, between "b" and "c". Backspace takes the "b" and moves the
  // cursor to 1; Delete then takes the "c" and leaves the cursor there.
  editor.Apply(Press(KeyKind::kLeft));
  editor.Apply(Press(KeyKind::kLeft));
  editor.Apply(Press(KeyKind::kBackspace));
  EXPECT_EQ(editor.text(), "acd");
  EXPECT_EQ(editor.cursor(), 1u);
  editor.Apply(Press(KeyKind::kDelete));
  EXPECT_EQ(editor.text(), "ad");
  EXPECT_EQ(editor.cursor(), 1u);
}

TEST(LineEditorTest, DeleteAtTheEndDoesNothing) {
  LineEditor editor(255);
  Type(editor, "ab");
  EXPECT_EQ(editor.Apply(Press(KeyKind::kDelete)), EditResult::kNoEffect);
  EXPECT_EQ(editor.text(), "ab");
}

TEST(LineEditorTest, HomeEndAndArrowsStayInsideTheLine) {
  LineEditor editor(255);
  Type(editor, "abc");
  editor.Apply(Press(KeyKind::kHome));
  EXPECT_EQ(editor.cursor(), 0u);
  EXPECT_EQ(editor.Apply(Press(KeyKind::kLeft)), EditResult::kNoEffect);
  editor.Apply(Press(KeyKind::kEnd));
  EXPECT_EQ(editor.cursor(), 3u);
  EXPECT_EQ(editor.Apply(Press(KeyKind::kRight)), EditResult::kNoEffect);
}

TEST(LineEditorTest, CtrlUAndEscapeEraseTheLine) {
  for (const KeyKind erase : {KeyKind::kEraseLine, KeyKind::kEscape}) {
    LineEditor editor(255);
    Type(editor, "abc");
    // The cursor is moved off the end so that erasing just the part before it would leave a "c"
    // and fail.
    editor.Apply(Press(KeyKind::kLeft));
    EXPECT_EQ(editor.Apply(Press(erase)), EditResult::kChanged);
    EXPECT_EQ(editor.text(), "");
    EXPECT_EQ(editor.cursor(), 0u);
  }
}

TEST(LineEditorTest, TakesTheMaximumAndRefusesOneMore) {
  LineEditor editor(255);
  Type(editor, std::string(255, 'x'));
  EXPECT_EQ(editor.text().size(), 255u);
  EXPECT_EQ(editor.Apply(Char('y')), EditResult::kRefused);
  editor.Apply(Press(KeyKind::kHome));
  // A full line refuses the character wherever the cursor stands, and no character is pushed off
  // the end to make room.
  EXPECT_EQ(editor.Apply(Char('y')), EditResult::kRefused);
  EXPECT_EQ(editor.text(), std::string(255, 'x'));
  // Making room lets a character in again.
  editor.Apply(Press(KeyKind::kDelete));
  // The cursor is still at 0 after Home and Delete, so the new character lands in front of the 254
  // that are left.
  EXPECT_EQ(editor.Apply(Char('y')), EditResult::kChanged);
  EXPECT_EQ(editor.text(), "y" + std::string(254, 'x'));
}

TEST(LineEditorTest, EnterAndCtrlCEndTheLine) {
  LineEditor editor(255);
  Type(editor, "ab");
  EXPECT_EQ(editor.Apply(Press(KeyKind::kEnter)), EditResult::kEntered);
  // The editor keeps no ended state: it still answers keys after Enter, and the text stays for the
  // caller to read.
  EXPECT_EQ(editor.Apply(Press(KeyKind::kBreak)), EditResult::kBreak);
  EXPECT_EQ(editor.Apply(Press(KeyKind::kOther)), EditResult::kNoEffect);
  EXPECT_EQ(editor.text(), "ab");
}

TEST(LineEditorTest, ACharacterTheLineDoesNotTakeIsRefusedNotDropped) {
  LineEditor editor(255);
  Type(editor, "ab");
  EXPECT_EQ(editor.Apply(Press(KeyKind::kUnusableCharacter)),
            EditResult::kRefused);
  EXPECT_EQ(editor.text(), "ab");
  EXPECT_EQ(editor.cursor(), 2u);
}

// The echo drives a model screen, as the real terminal would be driven.
class LineEchoTest : public ::testing::Test {
 protected:
  // Has to run before Show, which dereferences the echo. A column of 81 stands for a row that is
  // filled, with the wrap still to come; the model's cursor is held at 80 for it, while the echo
  // gets the 81.
  void Start(CursorPosition origin) {
    echo.emplace(origin);
    screen.line = origin.line;
    screen.column = std::min(origin.column, 80);
  }
  // The echo returns bytes relative to what it showed before, so the screen has to be fed the
  // result of each update, in order.
  void Show() { screen.Feed(echo->Update(editor.text(), editor.cursor())); }
  void TypeShown(std::string_view text) {
    for (const char c : text) {
      editor.Apply(Char(c));
      Show();
    }
  }
  void PressShown(KeyKind kind) {
    editor.Apply(Press(kind));
    Show();
  }

  LineEditor editor{255};
  // Optional because the echo is built from its origin, which each test gives to Start.
  std::optional<LineEcho> echo;
  testing::ScreenModel screen;
};

TEST_F(LineEchoTest, TypingAtTheEndWritesOnlyTheCharacters) {
  Start({9, 42});
  std::string bytes;
  for (const char c : std::string("abc")) {
    editor.Apply(Char(c));
    bytes += echo->Update(editor.text(), editor.cursor());
  }
  // The bytes are compared, not the screen: redrawing the whole line for each key would look the
  // same there. Three characters from column 42 leave the cursor at 45.
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{9, 45}));
}

TEST_F(LineEchoTest, InsertInTheMiddleRedrawsTheRest) {
  Start({9, 42});
  TypeShown("ac");
  PressShown(KeyKind::kLeft);
  TypeShown("b");
  EXPECT_EQ(screen.Line(9), std::string(41, ' ') + "abc");
  // The text fills columns 42 to 44; after the inserted "b" the cursor belongs on the "c", at 44,
  // although the redraw wrote past it.
  EXPECT_EQ(screen.column, 44);
}

TEST_F(LineEchoTest, ErasingLeavesNoOldCharacters) {
  Start({9, 42});
  TypeShown("abcdef");
  PressShown(KeyKind::kHome);
  PressShown(KeyKind::kDelete);
  EXPECT_EQ(screen.Line(9), std::string(41, ' ') + "bcdef");
  PressShown(KeyKind::kEraseLine);
  // Blanks written over old text do not count here: the model's row reads as empty once nothing
  // visible is left.
  EXPECT_EQ(screen.Line(9), "");
  EXPECT_EQ(screen.line, 9);
  EXPECT_EQ(screen.column, 42);
}

TEST_F(LineEchoTest, WrapsAtColumn80AndEditsAcrossTheWrap) {
  Start({9, 42});
  // Columns 42 to 80 hold 39 characters, so 100 leave 61 for the next row, and the cursor after
  // them is at column 62.
  TypeShown(std::string(100, 'x'));
  EXPECT_EQ(screen.Line(9), std::string(41, ' ') + std::string(39, 'x'));
  EXPECT_EQ(screen.Line(10), std::string(61, 'x'));
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{10, 62}));
  PressShown(KeyKind::kHome);
  EXPECT_EQ(screen.line, 9);
  EXPECT_EQ(screen.column, 42);
  TypeShown("A");
  // The inserted "A" pushes one x over the wrap: 38 stay behind it on row 9 and row 10 grows from
  // 61 to 62. Both rows must be redrawn, and the cursor brought back to row 9.
  EXPECT_EQ(screen.Line(9), std::string(41, ' ') + "A" + std::string(38, 'x'));
  EXPECT_EQ(screen.Line(10), std::string(62, 'x'));
  EXPECT_EQ(screen.column, 43);
  PressShown(KeyKind::kEraseLine);
  EXPECT_EQ(screen.Line(9), "");
  EXPECT_EQ(screen.Line(10), "");
}

TEST_F(LineEchoTest, FillingTheRowExactlyWaitsAtColumn81) {
  Start({9, 42});
  TypeShown(std::string(39, 'x'));
  // The 39th character lands in column 80. Column 81 says that the row is full and the cursor has
  // not yet gone to the next one, so row 10 stays untouched until another character comes.
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{9, 81}));
  EXPECT_EQ(screen.Line(10), "");
  TypeShown("y");
  EXPECT_EQ(screen.Line(10), "y");
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{10, 2}));
  PressShown(KeyKind::kBackspace);
  // Erasing the one character on row 10 brings back the waiting state at column 81, not column 1
  // of row 10.
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{9, 81}));
  EXPECT_EQ(screen.Line(10), "");
}

TEST_F(LineEchoTest, PromptThatFilledItsRowStartsTheTextOnTheNextRow) {
  Start({9, 81});
  TypeShown("ab");
  EXPECT_EQ(screen.Line(10), "ab");
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{10, 3}));
}

TEST_F(LineEchoTest, WrapBelowLine24ScrollsLinesAboveAndKeepsLine25) {
  screen.Put(23, "above");
  screen.Put(24, std::string(41, 'p'));
  screen.Put(25, "status");
  Start({24, 42});
  TypeShown(std::string(50, 'x'));
  EXPECT_EQ(screen.Line(22), "above");
  EXPECT_EQ(screen.Line(23), std::string(41, 'p') + std::string(39, 'x'));
  EXPECT_EQ(screen.Line(24), std::string(11, 'x'));
  EXPECT_EQ(screen.Line(25), "status");
  EXPECT_EQ(echo->CursorAfter(), (CursorPosition{24, 12}));
  // Editing after the scroll still finds the start of the line.
  PressShown(KeyKind::kHome);
  // The line began on row 24; the echo has to move its origin up with the scroll to find it on row
  // 23.
  EXPECT_EQ(screen.line, 23);
  EXPECT_EQ(screen.column, 42);
}

TEST(LineAssemblerTest, LinesFromInputThatIsNoTerminal) {
  // A carriage return is dropped only directly before the newline, so "a\rb" keeps its own.
  // Characters past 255 are lost without ending the line, and the "\r" after exactly 255
  // characters costs none of them. Input without a newline never reports an end, yet Take still
  // gives its text.
  const struct {
    std::string input;
    bool ended_by_newline;
    std::string line;
  } cases[] = {
      {"abc\r\n", true, "abc"},
      {"abc\n", true, "abc"},
      {"\n", true, ""},
      {"\r\n", true, ""},
      {"a\rb\n", true, "a\rb"},
      {"last", false, "last"},
      {std::string(300, 'x') + "\n", true, std::string(255, 'x')},
      {std::string(300, 'x') + "\r\n", true, std::string(255, 'x')},
      {std::string(255, 'x') + "\r\n", true, std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    LineAssembler line(255);
    bool ended = false;
    for (const char byte : c.input) {
      // Fails if Feed reports the end of the line before the input's last byte.
      ASSERT_FALSE(ended) << "bytes after the newline";
      ended = line.Feed(byte);
    }
    EXPECT_EQ(ended, c.ended_by_newline);
    EXPECT_EQ(line.Take(), c.line) << c.input.substr(0, 20);
  }
}

TEST(LineAssemblerTest, NothingFedIsEmpty) {
  LineAssembler line(255);
  EXPECT_TRUE(line.empty());
  line.Feed('\n');
  // A lone newline leaves the assembler empty, so an empty line is told from no input by what Feed
  // returned, not by empty().
  EXPECT_TRUE(line.empty());
  LineAssembler other(255);
  other.Feed('a');
  EXPECT_FALSE(other.empty());
}

}  // namespace
}  // namespace kelvaro::platform
