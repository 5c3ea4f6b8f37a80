// Members picked by DOS wildcards, as pak D, E, L, P and T take them.
#ifndef KELVARO_PAK_ARCHIVER_MEMBER_SELECTION_H_
#define KELVARO_PAK_ARCHIVER_MEMBER_SELECTION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::archiver {

// Whether a member name matches a DOS wildcard pattern, letters in either
// case: '?' stands for one character, '*' for any run of them, and a name
// without a dot is matched as if it ended in one, so that "*" and "*.*"
// match every name, "*." the names without an extension, and "README"
// only README itself.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

class MemberSelection {
 public:
  // No patterns: every member.
  explicit MemberSelection(std::vector<std::string> patterns)
      : patterns_(std::move(patterns)), matched_(patterns_.size(), false) {}

  bool all() const { return patterns_.empty(); }
  // Whether the member is picked; notes which patterns matched it.
  bool Picks(std::string_view name);
  // The patterns that picked no member so far.
  std::vector<std::string> Unmatched() const;

 private:
  std::vector<std::string> patterns_;
  std::vector<bool> matched_;
};

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_MEMBER_SELECTION_H_
