#include "pak/archiver/member_selection.h"

namespace kelvaro::archiver {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Glob matching of the two as given.
bool Matches(std::string_view pattern, std::string_view subject) {
  // The usual walk with one point to go back to: the last '*' met, and
  // where in the name its run ends so far.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < subject.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || Upper(pattern[p]) == Upper(subject[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  std::string subject(name);
  if (subject.find('.') == std::string::npos) subject += '.';
  // A pattern without a dot names a name without one ("README"), unless
  // it ends in a run that takes the dot too ("READ*").
  std::string whole(pattern);
  if (whole.find('.') == std::string::npos &&
      (whole.empty() || whole.back() != '*')) {
    whole += '.';
  }
  return Matches(whole, subject);
}

bool MemberSelection::Picks(std::string_view name) {
  if (patterns_.empty()) return true;
  bool picked = false;
  for (std::size_t index = 0; index < patterns_.size(); ++index) {
    if (MatchesWildcard(patterns_[index], name)) {
      matched_[index] = true;
      picked = true;
    }
  }
  return picked;
}

std::vector<std::string> MemberSelection::Unmatched() const {
  std::vector<std::string> unmatched;
  for (std::size_t index = 0; index < patterns_.size(); ++index) {
    if (!matched_[index]) unmatched.push_back(patterns_[index]);
  }
  return unmatched;
}

}  // namespace kelvaro::archiver
