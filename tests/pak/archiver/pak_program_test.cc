#include "pak/archiver/pak_program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "archive_samples.h"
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
  EXPECT_EQ(out.str(), "pak 1.0.0\n");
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
  EXPECT_NE(all.find("B\\x9B2J"), std::string::npos) << all;
}

}  // namespace
}  // namespace kelvaro::archiver
