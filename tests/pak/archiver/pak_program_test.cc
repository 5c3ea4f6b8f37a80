#include "pak/archiver/pak_program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_archive_files.h"

namespace kelvaro::archiver {
namespace {

using Words = std::vector<std::string>;

TEST(ParseCommandLineTest, TheLetterInEitherCaseThenTheFiles) {
  for (const auto& [letter, command] :
       std::vector<std::pair<std::string, Command>>{{"C", Command::kConvert},
                                                    {"c", Command::kConvert},
                                                    {"t", Command::kTest},
                                                    {"L", Command::kList}}) {
    const ParsedCommandLine parsed =
        ParseCommandLine(Words{letter, "A.ARC", "-B.ARC"});
    ASSERT_TRUE(parsed.ok) << letter;
    EXPECT_EQ(parsed.line.command, command);
    EXPECT_EQ(parsed.line.archives, (Words{"A.ARC", "-B.ARC"}));
  }
}

TEST(ParseCommandLineTest, ExtractTakesOneArchiveAndADirectory) {
  ParsedCommandLine parsed = ParseCommandLine(Words{"e", "A.ARC"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.line.directory, ".");
  parsed = ParseCommandLine(Words{"E", "A.ARC", "out"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.line.archives, Words{"A.ARC"});
  EXPECT_EQ(parsed.line.directory, "out");
}

TEST(ParseCommandLineTest, WrongCommandLinesAreUsageErrors) {
  for (const Words& arguments :
       {Words{}, Words{"C"}, Words{"X", "A.ARC"}, Words{"CC", "A.ARC"},
        Words{"A", "A.ARC"}, Words{"E", "A.ARC", "out", "more"},
        Words{"--help", "C"}, Words{"-C", "A.ARC"}}) {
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
  EXPECT_EQ(out.str(), "pak " KELVARO_VERSION "\n");
  out.str("");
  EXPECT_EQ(RunPak(Words{"--help"}, host, out, err), kExitHandled);
  EXPECT_EQ(out.str(), HelpText());
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kelvaro::archiver
