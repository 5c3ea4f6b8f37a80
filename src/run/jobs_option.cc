/*
 * Takes the jobs option out of the argument list in one pass and leaves the other words in their
 * order. Each count found is checked at once: a bad one ends the pass with a refusal, and of
 * several good ones the last stands. The caller's list is replaced only when the whole pass
 * succeeds.
 */
#include "run/jobs_option.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kelvaro {
namespace {

// A count of 1 to kMostJobs written in decimal digits alone.
std::optional<std::size_t> CountOf(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  std::size_t count = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), count);
  // from_chars reports a number too large for size_t as an error, not as a wrapped count.
  if (error != std::errc{} || end != text.data() + text.size() || count < 1 ||
      count > kMostJobs) {
    return std::nullopt;
  }
  return count;
}

// The first character decides, so that "8x" after -j is taken as a bad count and refused, not left
// behind as another argument.
bool LooksLikeNumber(std::string_view text) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

std::string RefusalFor(std::string_view given) {
  std::string line = "kelvaro: --jobs takes a number from 1 to ";
  line += std::to_string(kMostJobs);
  line += ", not '";
  line += given;
  line += "'\n";
  return line;
}

}  // namespace

JobsOption TakeJobsOption(std::vector<std::string>& arguments,
                          std::size_t cores) {
  JobsOption option;
  std::vector<std::string> rest;
  // A core count of 0 still gives one job, and 1000 gives kMostJobs.
  const std::size_t all_cores = std::clamp<std::size_t>(cores, 1, kMostJobs);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> given;
    if (argument == "-j" || argument == "--jobs") {
      // The next word is the count when it is one; -j alone is all cores.
      if (i + 1 < arguments.size() && LooksLikeNumber(arguments[i + 1])) {
        given = arguments[++i];
      } else {
        option.jobs = all_cores;
        continue;
      }
    } else if (argument.starts_with("--jobs=")) {
      given = argument.substr(7);
    } else if (argument.starts_with("-j")) {
      given = argument.substr(2);
    } else {
      rest.push_back(argument);
      continue;
    }
    const std::optional<std::size_t> count = CountOf(*given);
    if (!count) {
      option.refusal = RefusalFor(*given);
      option.jobs = 1;
      return option;
    }
    option.jobs = *count;
  }
  arguments = std::move(rest);
  return option;
}

}  // namespace kelvaro
