#include "run/program_arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kelvaro {
namespace {

struct ArgumentsCase {
  std::string label;
  std::vector<std::string> arguments;
  ArgumentsVerdict verdict;
  // The argument the refusal names; empty when the line is accepted.
  std::string unexpected;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) {
  *out << "kelvaro";
  for (const std::string& argument : c.arguments) {
    *out << " '" << argument << "'";
  }
}

class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArgumentsTest, VerdictAndTheArgumentRefused) {
  const ArgumentsCase& c = GetParam();
  EXPECT_EQ(ReadArguments(c.arguments), c.verdict);
  if (c.verdict == ArgumentsVerdict::kRefused) {
    EXPECT_EQ(RefusalLine(c.arguments),
              "kelvaro: unexpected argument '" + c.unexpected +
                  "' (kelvaro takes one option at most; see kelvaro --help)\n");
  }
}

using enum ArgumentsVerdict;

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {}, kRun, ""},
        ArgumentsCase{"Help", {"--help"}, kHelp, ""},
        ArgumentsCase{"Version", {"--version"}, kVersion, ""},
        ArgumentsCase{"DryRun", {"--dry-run"}, kDryRun, ""},
        ArgumentsCase{"ExtraAfterDryRun", {"--dry-run", "x"}, kRefused, "x"},
        ArgumentsCase{
            "DryRunAfterHelp", {"--help", "--dry-run"}, kRefused, "--dry-run"},
        ArgumentsCase{"ShortHelp", {"-h"}, kRefused, "-h"},
        ArgumentsCase{"UpperCaseHelp", {"--HELP"}, kRefused, "--HELP"},
        ArgumentsCase{"Drive", {"C:"}, kRefused, "C:"},
        ArgumentsCase{"EmptyWord", {""}, kRefused, ""},
        // After an option, whatever follows is the one not accepted.
        ArgumentsCase{"ExtraAfterHelp", {"--help", "extra"}, kRefused, "extra"},
        ArgumentsCase{
            "HelpAfterVersion", {"--version", "--help"}, kRefused, "--help"},
        ArgumentsCase{
            "DrivesAfterHelp", {"--help", "C:", "D:"}, kRefused, "C:"},
        ArgumentsCase{
            "HelpAfterExtra", {"extra", "--help"}, kRefused, "extra"}),
    [](const auto& param) { return param.param.label; });

}  // namespace
}  // namespace kelvaro
