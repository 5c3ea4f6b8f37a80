/*
 * Checks the pak command line in two layers. Word lists go through ParseCommandLine and the parsed
 * line is inspected; then RunPak is run whole against a fake host and two string streams, so exit
 * code, output and error text can each be compared exactly. A parse gives either ok with a filled
 * line or an error text, so the cases look at ok before they trust the line. The last test keeps
 * one host across its runs, so what an earlier run leaves there is what a later one finds.
 */
#include "pak/archiver/pak_program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "archive_samples.h"
#include "fake_archive_files.h"

namespace kelvaro::archiver {
namespace {

using Words = std::vector<std::string>;

TEST(ParseCommandLineTest, TheLetterInEitherCaseThenTheArchiveAndNames) {
  // Three letters are lower case and three upper, so a parser that took one case alone would fail
  // half of the table.
  for (const auto& [letter, command] :
       std::vector<std::pair<std::string, Command>>{{"a", Command::kAdd},
                                                    {"D", Command::kDelete},
                                                    {"e", Command::kExtract},
                                                    {"L", Command::kList},
                                                    {"p", Command::kPrint},
                                                    {"T", Command::kTest}}) {
    // The first word after the letter is the archive and the rest are member names; the masks must
    // come through unexpanded and in their order.
    const ParsedCommandLine parsed =
        ParseCommandLine(Words{letter, "A.ARC", "*.TXT", "B?.*"});
    ASSERT_TRUE(parsed.ok) << letter << ": " << parsed.error;
    EXPECT_EQ(parsed.line.command, command);
    EXPECT_EQ(parsed.line.archives, Words{"A.ARC"});
    EXPECT_EQ(parsed.line.names, (Words{"*.TXT", "B?.*"}));
  }
}

TEST(ParseCommandLineTest, ConvertTakesEveryWordAsAnArchive) {
  // The double dash is dropped and ends the options, so -C.ARC, which would otherwise be read as
  // an option, becomes the third archive.
  const ParsedCommandLine parsed =
      ParseCommandLine(Words{"c", "A.ARC", "B.ARC", "--", "-C.ARC"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.line.command, Command::kConvert);
  EXPECT_EQ(parsed.line.archives, (Words{"A.ARC", "B.ARC", "-C.ARC"}));
}

TEST(ParseCommandLineTest, OptionsAnywhereBeforeTheDoubleDash) {
  // The command letter need not come first, and -d consumes the word after it: "out" must land in
  // directory and not among the names, which leaves X.TXT as the one name.
  ParsedCommandLine parsed =
      ParseCommandLine(Words{"-q", "E", "A.ARC", "-d", "out", "X.TXT", "-o"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.line.quiet);
  EXPECT_TRUE(parsed.line.overwrite);
  EXPECT_TRUE(parsed.line.directory_given);
  EXPECT_EQ(parsed.line.directory, "out");
  EXPECT_EQ(parsed.line.names, Words{"X.TXT"});
  // Behind the double dash even --help is a plain name. No -d was given, so the directory stays at
  // its default, the current one.
  parsed = ParseCommandLine(Words{"E", "A.ARC", "--", "-o", "-", "--help"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_FALSE(parsed.line.overwrite);
  EXPECT_EQ(parsed.line.directory, ".");
  EXPECT_EQ(parsed.line.names, (Words{"-o", "-", "--help"}));
}

TEST(ParseCommandLineTest, HelpAndVersionWinAnywhereBeforeTheDoubleDash) {
  // These words win even where the rest would be a usage error, as with the unknown command X and
  // option -x. When both are present the earlier one decides: --version before --help gives
  // kVersion.
  for (const auto& [arguments, command] :
       std::vector<std::pair<Words, Command>>{
           {{"-h"}, Command::kHelp},
           {{"help"}, Command::kHelp},
           {{"--help", "C"}, Command::kHelp},
           {{"C", "A.ARC", "-h"}, Command::kHelp},
           {{"X", "-x", "--version"}, Command::kVersion},
           {{"--version", "x"}, Command::kVersion},
           {{"L", "--version", "--help"}, Command::kVersion}}) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(parsed.ok) << ::testing::PrintToString(arguments);
    EXPECT_EQ(parsed.line.command, command)
        << ::testing::PrintToString(arguments);
  }
  // The counterpart: behind the double dash "help" is a member name and the command stays L.
  EXPECT_EQ(ParseCommandLine(Words{"L", "A.ARC", "--", "help"}).line.names,
            Words{"help"});
}

TEST(ParseCommandLineTest, WrongCommandLinesAreUsageErrors) {
  // Each line breaks one rule: no command, no archive, an unknown or doubled letter, A and D
  // without names, an option the command does not take (-o with L, -d with C), -d without its
  // value, an unknown option.
  for (const Words& arguments :
       {Words{}, Words{"C"}, Words{"X", "A.ARC"}, Words{"CC", "A.ARC"},
        Words{"A", "A.ARC"}, Words{"D", "A.ARC"}, Words{"-C", "A.ARC"},
        Words{"L", "A.ARC", "-o"}, Words{"C", "A.ARC", "-d", "out"},
        Words{"E", "A.ARC", "-d"}, Words{"E", "A.ARC", "--force"},
        Words{"-q"}}) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_FALSE(parsed.ok) << ::testing::PrintToString(arguments);
    EXPECT_NE(parsed.error.find("usage: pak"), std::string::npos);
  }
}

TEST(RunPakTest, UsageErrorIsExitTwoWithOneLine) {
  testing::FakeArchiveFiles host;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunPak(Words{"X", "A.ARC"}, host, out, err), kExitUsage);
  EXPECT_EQ(out.str(), "");
  // rfind with position 0 can match at the start alone, so this is a prefix test and leaves the
  // wording after it free.
  EXPECT_EQ(err.str().rfind("pak: unknown command 'X'", 0), 0u) << err.str();
  // The first newline being the last character proves a single, finished line.
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
}

TEST(RunPakTest, HelpAndVersionGoToTheOutput) {
  testing::FakeArchiveFiles host;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunPak(Words{"--version"}, host, out, err), kExitHandled);
  // The version is joined by literal concatenation, so KELVARO_VERSION has to be a string literal
  // macro.
  EXPECT_EQ(out.str(), "pak " KELVARO_VERSION "\n");
  // Emptied so that the help text is compared alone; err is left as it is, and its check at the
  // end covers both runs.
  out.str("");
  EXPECT_EQ(RunPak(Words{"--help"}, host, out, err), kExitHandled);
  EXPECT_EQ(out.str(), HelpText());
  EXPECT_EQ(err.str(), "");
}

// Names that would retitle the terminal (OSC ended by BEL), clear it (CSI
// by ESC and by the C1 byte 0x9B) or ring it, in the archive's path, a
// member's name, an extraction directory and a command word: not one of
// their control bytes reaches either stream, whatever the command says.
TEST(RunPakTest, ControlBytesOfNamesNeverReachTheStreams) {
  const std::string osc = "\x1b]0;owned\x07";
  // The literal is split after \x9b because a hex escape takes as many hex digits as follow:
  // unsplit, the 2 would be read as part of the escape. The member name B below is split for the
  // same reason.
  const std::string csi =
      "\x1b[2J\x9b"
      "2J";
  const std::string good = "ok" + osc + ".arc";
  const std::string missing = "gone" + csi + ".arc";
  testing::FakeArchiveFiles host;
  host.files[good].bytes =
      testing::StoredArchive({{"A\x1b[2J", testing::TextBytes("one")},
                              {"B\x9b"
                               "2J",
                               testing::TextBytes("two")},
                              {"C\x07", testing::TextBytes("three")}});
  host.files["bad" + osc + ".arc"].bytes = testing::TextBytes("no archive");
  // The order counts: the first C converts the archive and the second finds it converted already,
  // which gives the message looked for at the end. The missing path is never put into host.files,
  // and the last run uses the escape sequence as its command word.
  const std::vector<Words> runs = {
      {"C", good},          {"C", good},
      {"C", missing},       {"C", "bad" + osc + ".arc"},
      {"T", good, missing}, {"L", good},
      {"E", good, csi},     {"E", good, "."},
      {"E", good, "."},     {osc, good}};
  std::string all;
  for (const Words& run : runs) {
    std::ostringstream out;
    std::ostringstream err;
    RunPak(run, host, out, err);
    const std::string both = out.str() + err.str();
    // Collected over the runs because silence would also pass the loop below; the checks after it
    // prove that the names were really printed.
    all += both;
    for (const char control : {'\x1b', '\x07', '\x9b'}) {
      EXPECT_EQ(both.find(control), std::string::npos)
          << ::testing::PrintToString(run) << ": " << both;
    }
  }
  // The names are there, escaped.
  EXPECT_NE(all.find("ok\\x1B]0;owned\\x07.arc: already converted"),
            std::string::npos)
      << all;
  // Escapes use upper-case hex digits, so the byte 0x9B shows as the four characters \x9B.
  EXPECT_NE(all.find("B\\x9B2J"), std::string::npos) << all;
}

}  // namespace
}  // namespace kelvaro::archiver
