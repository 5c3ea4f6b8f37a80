/*
 * Feeds lists of words to ParseArguments and compares what comes back with literals. A table of
 * command lines goes through one parameterized body that looks only at the verdict and the refusal
 * text. Two plain tests then take lines that are accepted and look at the parsed options: one at
 * the values of several options together, the other at the job count.
 */
#include "run/program_arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro {
namespace {

struct ArgumentsCase {
  // Becomes the end of the test's name through the lambda after the table, so it has to be unique
  // there and made of letters, digits and underscores only.
  std::string label;
  std::vector<std::string> arguments;
  ArgumentsVerdict verdict;
  // kRefused: what the refusal says after "kelvaro: "; otherwise unused.
  std::string refusal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgumentsCase. The quotes keep an empty word visible: {""} prints as kelvaro ''.
void PrintTo(const ArgumentsCase& c, std::ostream* out) {
  *out << "kelvaro";
  for (const std::string& argument : c.arguments) {
    *out << " '" << argument << "'";
  }
}

class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArgumentsTest, VerdictAndWhatTheRefusalSays) {
  const ArgumentsCase& c = GetParam();
  const ParsedArguments parsed = ParseArguments(c.arguments);
  EXPECT_EQ(parsed.verdict, c.verdict);
  if (c.verdict == ArgumentsVerdict::kRefused) {
    // The table holds only the part that varies: "drive C: is given twice" is compared as
    // "kelvaro: drive C: is given twice (see kelvaro --help)" with a line end.
    EXPECT_EQ(parsed.refusal,
              "kelvaro: " + c.refusal + " (see kelvaro --help)\n");
  } else {
    // An accepted line must leave no text behind, so a refusal written without the verdict fails
    // too.
    EXPECT_EQ(parsed.refusal, "");
  }
}

using enum ArgumentsVerdict;

// Both spellings of an option count as one, so -k with --keep-going is a repeat, and so is C=/a
// with c=/b, as drive letters are compared without regard to case. Two drives with different
// letters are accepted. A bare --jobs is valid, but --jobs= has an empty value and is refused. The
// prefix Lines/ keeps this suite's name apart from the plain tests below, which use the same name
// without the fixture.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {}, kRun, ""},
        ArgumentsCase{"Help", {"--help"}, kHelp, ""},
        ArgumentsCase{"Version", {"--version"}, kVersion, ""},
        ArgumentsCase{"DryRun", {"--dry-run"}, kRun, ""},
        ArgumentsCase{"KeepGoingBothForms", {"-k", "--dry-run"}, kRun, ""},
        ArgumentsCase{"AllOptions",
                      {"--keep-going", "--archiver", "/bin/pak", "--drive",
                       "C=/srv", "--drive=d=/mnt", "--log=run.log"},
                      kRun,
                      ""},
        ArgumentsCase{"ExtraAfterDryRun",
                      {"--dry-run", "x"},
                      kRefused,
                      "unexpected argument 'x'"},
        ArgumentsCase{"HelpWithOthers",
                      {"--help", "--dry-run"},
                      kRefused,
                      "--help is given alone"},
        ArgumentsCase{"VersionAfterAnOption",
                      {"-k", "--version"},
                      kRefused,
                      "--version is given alone"},
        ArgumentsCase{
            "ShortHelp", {"-h"}, kRefused, "unexpected argument '-h'"},
        ArgumentsCase{"UpperCaseHelp",
                      {"--HELP"},
                      kRefused,
                      "unexpected argument '--HELP'"},
        ArgumentsCase{"Drive", {"C:"}, kRefused, "unexpected argument 'C:'"},
        ArgumentsCase{"EmptyWord", {""}, kRefused, "unexpected argument ''"},
        ArgumentsCase{"FlagWithValue",
                      {"--dry-run=yes"},
                      kRefused,
                      "unexpected argument '--dry-run=yes'"},
        ArgumentsCase{"FlagTwice",
                      {"-k", "--keep-going"},
                      kRefused,
                      "option --keep-going is given twice"},
        ArgumentsCase{"ArchiverWithoutValue",
                      {"--archiver"},
                      kRefused,
                      "option --archiver needs a value"},
        ArgumentsCase{
            "EmptyLogFile", {"--log="}, kRefused, "option --log needs a value"},
        ArgumentsCase{"ArchiverTwice",
                      {"--archiver", "a", "--archiver=b"},
                      kRefused,
                      "option --archiver is given twice"},
        ArgumentsCase{"DriveWithoutDirectory",
                      {"--drive", "C="},
                      kRefused,
                      "--drive takes LETTER=DIRECTORY, such as C=/srv/bbs, "
                      "not 'C='"},
        ArgumentsCase{"DriveNotALetter",
                      {"--drive", "1=/srv"},
                      kRefused,
                      "--drive takes LETTER=DIRECTORY, such as C=/srv/bbs, "
                      "not '1=/srv'"},
        ArgumentsCase{"DriveLetterTwice",
                      {"--drive", "C=/a", "--drive", "c=/b"},
                      kRefused,
                      "drive C: is given twice"},
        ArgumentsCase{"JobsZero",
                      {"-j0"},
                      kRefused,
                      "--jobs takes a number from 1 to 256, not '0'"},
        ArgumentsCase{"JobsTooMany",
                      {"--jobs", "257"},
                      kRefused,
                      "--jobs takes a number from 1 to 256, not '257'"},
        ArgumentsCase{"JobsNotANumber",
                      {"--jobs=8x"},
                      kRefused,
                      "--jobs takes a number from 1 to 256, not '8x'"},
        ArgumentsCase{"JobsEmpty",
                      {"--jobs="},
                      kRefused,
                      "--jobs takes a number from 1 to 256, not ''"},
        ArgumentsCase{"JobsTwice",
                      {"-j", "2", "-j"},
                      kRefused,
                      "option --jobs is given twice"},
        // Without a number the next word is an option of its own.
        ArgumentsCase{"JobsAloneBeforeAWord",
                      {"-j", "x"},
                      kRefused,
                      "unexpected argument 'x'"}),
    [](const auto& param) { return param.param.label; });

TEST(ProgramArgumentsTest, OptionsCarryTheirValues) {
  // In --drive=C=/srv/a=b the first equals sign ends the option's name, the second ends the
  // letter, and the third belongs to the directory.
  const ParsedArguments parsed = ParseArguments(
      {"--drive", "e=rel/dir", "-k", "--archiver=D:\\TOOLS\\PAK.EXE", "--log",
       "--dry-run", "--drive=C=/srv/a=b"});
  // Stops here on a refusal and shows its text, as the comparisons below mean something only for
  // an accepted line.
  ASSERT_EQ(parsed.verdict, kRun) << parsed.refusal;
  const ProgramOptions& options = parsed.options;
  EXPECT_TRUE(options.keep_going);
  // A value is the next word, whatever it looks like.
  EXPECT_EQ(options.log_file, "--dry-run");
  EXPECT_FALSE(options.dry_run);
  EXPECT_EQ(options.archiver, "D:\\TOOLS\\PAK.EXE");
  // The order is that of the command line, not of the letters: E stays before C. The letter e is
  // stored in upper case, the directory as it was typed.
  const std::vector<std::pair<char, std::string>> drives = {{'E', "rel/dir"},
                                                            {'C', "/srv/a=b"}};
  EXPECT_EQ(options.drives, drives);
}

// Every spelling of the count, and -j or --jobs without one (0: a job per
// core), wherever it stands among the other options.
TEST(ProgramArgumentsTest, JobsInEverySpelling) {
  // 1 is the count when the option is absent, which keeps that case apart from the 0 of a bare -j.
  const std::vector<std::pair<std::vector<std::string>, std::size_t>> lines = {
      {{}, 1},
      {{"-j", "8"}, 8},
      {{"-j8"}, 8},
      {{"--jobs", "3", "--dry-run"}, 3},
      {{"--dry-run", "--jobs=256"}, 256},
      {{"-j"}, 0},
      {{"-j", "--dry-run"}, 0},
      {{"--jobs", "-k"}, 0},
  };
  for (const auto& [arguments, jobs] : lines) {
    const ParsedArguments parsed = ParseArguments(arguments);
    ASSERT_EQ(parsed.verdict, kRun) << parsed.refusal;
    EXPECT_EQ(parsed.options.jobs, jobs) << ::testing::PrintToString(arguments);
  }
}

}  // namespace
}  // namespace kelvaro
