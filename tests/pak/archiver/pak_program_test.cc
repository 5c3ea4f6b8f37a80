#include "pak/archiver/pak_program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_archive_files.h"

namespace kelvaro::archiver {
namespace {

using Words = std::vector<std::string>;

TEST(ParseCommandLineTest, TheLetterInEitherCaseThenTheArchiveAndNames) {
  for (const auto& [letter, command] :
       std::vector<std::pair<std::string, Command>>{{"a", Command::kAdd},
                                                    {"D", Command::kDelete},
                                                    {"e", Command::kExtract},
                                                    {"L", Command::kList},
                                                    {"p", Command::kPrint},
                                                    {"T", Command::kTest}}) {
    const ParsedCommandLine parsed =
        ParseCommandLine(Words{letter, "A.ARC", "*.TXT", "B?.*"});
    ASSERT_TRUE(parsed.ok) << letter << ": " << parsed.error;
    EXPECT_EQ(parsed.line.command, command);
    EXPECT_EQ(parsed.line.archives, Words{"A.ARC"});
    EXPECT_EQ(parsed.line.names, (Words{"*.TXT", "B?.*"}));
  }
}

TEST(ParseCommandLineTest, ConvertTakesEveryWordAsAnArchive) {
  const ParsedCommandLine parsed =
      ParseCommandLine(Words{"c", "A.ARC", "B.ARC", "--", "-C.ARC"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.line.command, Command::kConvert);
  EXPECT_EQ(parsed.line.archives, (Words{"A.ARC", "B.ARC", "-C.ARC"}));
}

TEST(ParseCommandLineTest, OptionsAnywhereBeforeTheDoubleDash) {
  ParsedCommandLine parsed =
      ParseCommandLine(Words{"-q", "E", "A.ARC", "-d", "out", "X.TXT", "-o"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.line.quiet);
  EXPECT_TRUE(parsed.line.overwrite);
  EXPECT_TRUE(parsed.line.directory_given);
  EXPECT_EQ(parsed.line.directory, "out");
  EXPECT_EQ(parsed.line.names, Words{"X.TXT"});
  parsed = ParseCommandLine(Words{"E", "A.ARC", "--", "-o", "-", "--help"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_FALSE(parsed.line.overwrite);
  EXPECT_EQ(parsed.line.directory, ".");
  EXPECT_EQ(parsed.line.names, (Words{"-o", "-", "--help"}));
}

TEST(ParseCommandLineTest, HelpAndVersionWinAnywhereBeforeTheDoubleDash) {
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
  EXPECT_EQ(ParseCommandLine(Words{"L", "A.ARC", "--", "help"}).line.names,
            Words{"help"});
}

TEST(ParseCommandLineTest, WrongCommandLinesAreUsageErrors) {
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
  EXPECT_EQ(err.str().rfind("pak: unknown command 'X'", 0), 0u) << err.str();
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
}

TEST(RunPakTest, HelpAndVersionGoToTheOutput) {
  testing::FakeArchiveFiles host;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunPak(Words{"--version"}, host, out, err), kExitHandled);
  EXPECT_EQ(out.str(), "pak 1.0.0\n");
  out.str("");
  EXPECT_EQ(RunPak(Words{"--help"}, host, out, err), kExitHandled);
  EXPECT_EQ(out.str(), HelpText());
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kelvaro::archiver
