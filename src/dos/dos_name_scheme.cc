#include "dos/dos_name_scheme.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "dos/dos_names.h"

namespace kelvaro::platform {
namespace {

constexpr std::size_t kMaxExtension = 3;
constexpr std::size_t kAliasBaseLength = 8;
constexpr std::size_t kWidestStart = 4;
constexpr int kProbesPerWidth = 16;

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(char c) { return IsUpperLetter(c) || IsLowerLetter(c); }

bool AllDosCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return IsDosNameCharacter(static_cast<unsigned char>(c));
  });
}

// The plain patterns of a whole name, in the order in which their
// spellings compete for one DOS name. An upper-case spelling always wins;
// the all-lower-case one is next, as most hosts write names that way.
struct PlainPattern {
  LetterCase base;
  LetterCase extension;
};
constexpr std::array<PlainPattern, 9> kPlainPatterns = {{
    {LetterCase::kUpper, LetterCase::kUpper},
    {LetterCase::kLower, LetterCase::kLower},
    {LetterCase::kCapitalized, LetterCase::kLower},
    {LetterCase::kCapitalized, LetterCase::kCapitalized},
    {LetterCase::kUpper, LetterCase::kLower},
    {LetterCase::kLower, LetterCase::kUpper},
    {LetterCase::kCapitalized, LetterCase::kUpper},
    {LetterCase::kUpper, LetterCase::kCapitalized},
    {LetterCase::kLower, LetterCase::kCapitalized},
}};

// A valid 8.3 name (or canonical DOS name) cut at its only dot.
struct DosParts {
  std::string_view base;
  std::string_view extension;
};
DosParts SplitDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The position of a valid 8.3 host name's pattern in kPlainPatterns; the
// lower, the stronger its claim on the plain name. Nothing for a name that
// is no plain spelling.
std::optional<std::size_t> PlainRank(std::string_view host_name) {
  if (!IsValidDosName(host_name)) return std::nullopt;
  const DosParts parts = SplitDosName(host_name);
  for (std::size_t rank = 0; rank < kPlainPatterns.size(); ++rank) {
    if (FitsLetterCase(parts.base, kPlainPatterns[rank].base) &&
        FitsLetterCase(parts.extension, kPlainPatterns[rank].extension)) {
      return rank;
    }
  }
  return std::nullopt;
}

std::string SpellInPattern(const DosParts& upper, const PlainPattern& pattern) {
  std::string spelling = InLetterCase(upper.base, pattern.base);
  if (!upper.extension.empty()) {
    spelling += '.';
    spelling += InLetterCase(upper.extension, pattern.extension);
  }
  return spelling;
}

// The other plain spellings of the host name's own DOS name, those ranking
// above it and those below; nothing for a name that is no plain spelling.
void SpellingsAround(std::string_view host_name,
                     std::vector<std::string>* stronger,
                     std::vector<std::string>* weaker) {
  const std::optional<std::size_t> rank = PlainRank(host_name);
  if (!rank) return;
  const std::string upper = UpperAscii(host_name);
  const DosParts parts = SplitDosName(upper);
  std::vector<std::string> seen = {std::string(host_name)};
  for (std::size_t i = 0; i < kPlainPatterns.size(); ++i) {
    std::string spelling = SpellInPattern(parts, kPlainPatterns[i]);
    if (std::find(seen.begin(), seen.end(), spelling) != seen.end()) continue;
    seen.push_back(spelling);
    (i < *rank ? stronger : weaker)->push_back(std::move(spelling));
  }
}

// A host name cut at its last dot. A name whose only dot is its first
// character (".profile") has no extension.
struct HostParts {
  std::string_view base;
  std::string_view extension;
  bool has_dot = false;
};
HostParts SplitHostName(std::string_view host_name) {
  const std::size_t dot = host_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {host_name, {}, false};
  return {host_name.substr(0, dot), host_name.substr(dot + 1), true};
}

// The extension an alias keeps: the last one, when it has 1 to 3 valid
// characters. A longer one is dropped, never cut, so that "notes.arcx"
// never shows as an archive.
bool KeepsExtension(const HostParts& parts) {
  return parts.has_dot && !parts.extension.empty() &&
         parts.extension.size() <= kMaxExtension &&
         AllDosCharacters(parts.extension);
}

// The letter case of an extension, as far as it tells one spelling of the
// extension from another: one of the plain patterns, or for any other mix
// the case of each letter in turn.
struct ExtensionCase {
  enum class Kind : std::uint8_t { kUpper, kLower, kCapitalized, kIrregular };
  Kind kind = Kind::kLower;
  // kIrregular only: how many letters (at most 3, as a kept extension has
  // at most 3 characters), and which are upper case (bit i: letter i).
  std::uint8_t letter_count = 0;
  std::uint8_t upper_letters = 0;

  bool operator==(const ExtensionCase&) const = default;
  auto operator<=>(const ExtensionCase&) const = default;
};

ExtensionCase::Kind KindOf(LetterCase letter_case) {
  if (letter_case == LetterCase::kUpper) return ExtensionCase::Kind::kUpper;
  if (letter_case == LetterCase::kLower) return ExtensionCase::Kind::kLower;
  return ExtensionCase::Kind::kCapitalized;
}

std::optional<LetterCase> FirstFittingCase(std::string_view text) {
  for (const LetterCase letter_case :
       {LetterCase::kUpper, LetterCase::kLower, LetterCase::kCapitalized}) {
    if (FitsLetterCase(text, letter_case)) return letter_case;
  }
  return std::nullopt;
}

// The case an extension added to text gets: the text's own pattern where
// it has one, lower case where it has none.
ExtensionCase CaseFollowing(std::string_view text) {
  return {KindOf(FirstFittingCase(text).value_or(LetterCase::kLower)), {}};
}

ExtensionCase CaseOfExtension(std::string_view extension) {
  if (const std::optional<LetterCase> plain = FirstFittingCase(extension)) {
    return {KindOf(*plain), {}};
  }
  ExtensionCase irregular{ExtensionCase::Kind::kIrregular, 0, 0};
  for (const char c : extension) {
    if (!IsLetter(c)) continue;
    if (IsUpperLetter(c)) {
      irregular.upper_letters |=
          static_cast<std::uint8_t>(1u << irregular.letter_count);
    }
    ++irregular.letter_count;
  }
  return irregular;
}

bool HasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsLetter);
}

// The upper-case extension spelled in the case; nothing when its letters
// cannot carry an irregular case (a different number of letters).
std::optional<std::string> SpellExtension(std::string_view upper_extension,
                                          const ExtensionCase& letter_case) {
  switch (letter_case.kind) {
    case ExtensionCase::Kind::kUpper:
      return InLetterCase(upper_extension, LetterCase::kUpper);
    case ExtensionCase::Kind::kLower:
      return InLetterCase(upper_extension, LetterCase::kLower);
    case ExtensionCase::Kind::kCapitalized:
      return InLetterCase(upper_extension, LetterCase::kCapitalized);
    case ExtensionCase::Kind::kIrregular:
      break;
  }
  std::string spelled(upper_extension);
  unsigned next = 0;
  for (char& c : spelled) {
    if (!IsLetter(c)) continue;
    if (next == letter_case.letter_count) return std::nullopt;
    const bool upper = (letter_case.upper_letters >> next++) & 1u;
    c = InLetterCase(std::string_view(&c, 1),
                     upper ? LetterCase::kUpper : LetterCase::kLower)[0];
  }
  if (next != letter_case.letter_count) return std::nullopt;
  return spelled;
}

// What an alias is made of: the host name without a kept extension, and
// the case of that extension. Host names with one stem differ in their
// extension's letters, so the alias base is handed out per stem and the
// alias adds the extension: a rename that keeps the stem keeps the base.
// Without a kept extension the case is the one an added extension would
// get, so that adding one ("notes.arcx" to "notes.arcx.pak") keeps it too.
struct Stem {
  std::string_view text;
  ExtensionCase letter_case;

  bool operator==(const Stem&) const = default;
};

Stem StemOf(std::string_view host_name) {
  const HostParts parts = SplitHostName(host_name);
  if (!KeepsExtension(parts)) return {host_name, CaseFollowing(host_name)};
  if (!HasLetter(parts.extension)) {
    return {parts.base, CaseFollowing(parts.base)};
  }
  return {parts.base, CaseOfExtension(parts.extension)};
}

// A valid 8.3 name in upper case is its own DOS name and can be no one
// else's; every other name has an alias.
bool NeedsAlias(std::string_view host_name) {
  return !IsValidDosName(host_name) ||
         std::any_of(host_name.begin(), host_name.end(), IsLowerLetter);
}

std::string AliasExtension(std::string_view host_name) {
  const HostParts parts = SplitHostName(host_name);
  if (!KeepsExtension(parts)) return {};
  std::string extension(1, '.');
  extension += UpperAscii(parts.extension);
  return extension;
}

// The order in which stems choose their alias bases. Entries that have no
// other DOS name choose first; then the plain spellings, which need their
// alias only as twins; hidden names last, so that a temporary dot file
// never moves a visible entry's alias. Within a group, byte order.
enum class StemGroup { kAliasOnly = 0, kPlainSpelling = 1, kHidden = 2 };

StemGroup GroupOf(const Stem& stem) {
  if (stem.text.front() == '.') return StemGroup::kHidden;
  const bool plain_base = stem.text.find('.') == std::string_view::npos &&
                          IsValidDosName(stem.text) &&
                          FirstFittingCase(stem.text).has_value();
  return plain_base && stem.letter_case.kind != ExtensionCase::Kind::kIrregular
             ? StemGroup::kPlainSpelling
             : StemGroup::kAliasOnly;
}

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The last bytes fed to FNV-1a reach its high bits only weakly; the hash
// characters use all of them.
std::uint64_t Mix(std::uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return hash;
}

std::uint64_t StemHash(const Stem& stem) {
  static constexpr char kKindTags[] = {'U', 'L', 'C', 'I'};
  const ExtensionCase& letter_case = stem.letter_case;
  const char tag[4] = {'\0', kKindTags[static_cast<int>(letter_case.kind)],
                       static_cast<char>('0' + letter_case.letter_count),
                       static_cast<char>('0' + letter_case.upper_letters)};
  return Fnv1a(std::string_view(tag, 4),
               Fnv1a(stem.text, 0xcbf29ce484222325ULL));
}

// The start an alias shows: the stem's first DOS characters in upper case.
std::string AliasStart(std::string_view text) {
  std::string start;
  for (const char c : text) {
    if (start.size() == kWidestStart) break;
    if (IsDosNameCharacter(static_cast<unsigned char>(c))) start.push_back(c);
  }
  return UpperAscii(start);
}

std::size_t StartWidth(int probe) {
  const int step = probe / kProbesPerWidth;
  return step >= static_cast<int>(kWidestStart)
             ? 0
             : kWidestStart - static_cast<std::size_t>(step);
}

// A DOS base (at most 8 characters, none of them a zero byte) as a number:
// the bases taken are kept and searched as numbers.
std::uint64_t PackBase(std::string_view base) {
  std::uint64_t packed = 0;
  for (const char c : base) {
    packed = (packed << 8) | static_cast<unsigned char>(c);
  }
  return packed;
}

std::string UnpackBase(std::uint64_t packed) {
  char bytes[8];
  std::size_t length = 0;
  for (; packed != 0; packed >>= 8) {
    bytes[sizeof bytes - ++length] = static_cast<char>(packed & 0xff);
  }
  return std::string(bytes + sizeof bytes - length, length);
}

// The candidate base of a stem at a probe, packed.
std::uint64_t Candidate(std::string_view start, std::uint64_t stem_hash,
                        int probe) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::size_t width = StartWidth(probe);
  std::uint64_t packed = PackBase(start.substr(0, width));
  packed = (packed << 8) | '~';
  const std::uint32_t probe_bytes = static_cast<std::uint32_t>(probe);
  const char bytes[4] = {static_cast<char>(probe_bytes & 0xff),
                         static_cast<char>((probe_bytes >> 8) & 0xff),
                         static_cast<char>((probe_bytes >> 16) & 0xff),
                         static_cast<char>(probe_bytes >> 24)};
  std::uint64_t hash = Mix(Fnv1a(std::string_view(bytes, 4), stem_hash));
  for (std::size_t i = width; i < kAliasBaseLength - 1; ++i) {
    packed = (packed << 8) | static_cast<unsigned char>(kDigits[hash % 36]);
    hash /= 36;
  }
  return packed;
}

// A set of packed bases (never 0) with open addressing: probing a crowded
// start costs a few cache-friendly look-ups, not an allocation each.
class BaseSet {
 public:
  explicit BaseSet(std::size_t expected)
      : slots_(std::bit_ceil(2 * expected + 16), 0) {}

  // Whether the base was new (and is now in the set).
  bool Insert(std::uint64_t base) {
    std::size_t slot = FindSlot(base);
    if (slots_[slot] == base) return false;
    slots_[slot] = base;
    if (2 * ++size_ > slots_.size()) Grow();
    return true;
  }

 private:
  std::size_t FindSlot(std::uint64_t base) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(Mix(base)) & mask;
    while (slots_[slot] != 0 && slots_[slot] != base) slot = (slot + 1) & mask;
    return slot;
  }
  void Grow() {
    std::vector<std::uint64_t> old(2 * slots_.size(), 0);
    old.swap(slots_);
    for (const std::uint64_t base : old) {
      if (base != 0) slots_[FindSlot(base)] = base;
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

std::size_t NameHash(std::string_view name) {
  return static_cast<std::size_t>(Mix(Fnv1a(name, 0xcbf29ce484222325ULL)));
}

bool IsHashCharacter(char c) {
  return (c >= '0' && c <= '9') || IsUpperLetter(c);
}

// What the naming needs to know of each host name, worked out once.
struct NameFacts {
  bool valid = false;  // a valid 8.3 name
  std::optional<std::size_t> plain_rank;
  bool needs_alias = false;
};

// A stem of one host name, as the alias bases are handed out.
struct StemOfName {
  StemGroup group;
  Stem stem;
  std::size_t index;
};

// Hands out one alias base per distinct stem, in StemGroup and then byte
// order, each the first of its candidates that no earlier stem has and
// that is no valid 8.3 name's DOS base (so an alias never equals a plain
// name). Gives each host name its alias; empty where none is needed.
std::vector<std::string> AssignAliases(
    const std::vector<std::string>& host_names,
    const std::vector<NameFacts>& facts) {
  std::vector<StemOfName> stems;
  std::vector<std::uint64_t> plain_bases;
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (facts[i].valid) {
      plain_bases.push_back(
          PackBase(UpperAscii(SplitDosName(host_names[i]).base)));
    }
    if (!facts[i].needs_alias) continue;
    const Stem stem = StemOf(host_names[i]);
    stems.push_back({GroupOf(stem), stem, i});
  }
  BaseSet taken(plain_bases.size() + stems.size());
  for (const std::uint64_t base : plain_bases) taken.Insert(base);
  std::sort(stems.begin(), stems.end(),
            [](const StemOfName& a, const StemOfName& b) {
              if (a.group != b.group) return a.group < b.group;
              const int order = a.stem.text.compare(b.stem.text);
              if (order != 0) return order < 0;
              return a.stem.letter_case < b.stem.letter_case;
            });

  std::vector<std::string> aliases(host_names.size());
  std::string base;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    const Stem& stem = stems[i].stem;
    if (i == 0 || !(stem == stems[i - 1].stem)) {
      const std::string start = AliasStart(stem.text);
      const std::uint64_t hash = StemHash(stem);
      for (int probe = 0;; ++probe) {
        const std::uint64_t candidate = Candidate(start, hash, probe);
        if (taken.Insert(candidate)) {
          base = UnpackBase(candidate);
          break;
        }
      }
    }
    const std::size_t index = stems[i].index;
    aliases[index] = base + AliasExtension(host_names[index]);
  }
  return aliases;
}

// The host names that hold a plain name: of the plain spellings of each
// DOS name present, the one of the lowest rank.
std::vector<bool> PlainHolders(const std::vector<std::string>& host_names,
                               const std::vector<NameFacts>& facts) {
  std::unordered_map<std::string, std::size_t> holder;
  holder.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (!facts[i].plain_rank) continue;
    auto [found, inserted] = holder.try_emplace(UpperAscii(host_names[i]), i);
    if (!inserted && *facts[i].plain_rank < *facts[found->second].plain_rank) {
      found->second = i;
    }
  }
  std::vector<bool> holds(host_names.size(), false);
  for (const auto& [name, index] : holder) holds[index] = true;
  return holds;
}

}  // namespace

bool FitsLetterCase(std::string_view part, LetterCase letter_case) {
  bool first_letter = true;
  for (const char c : part) {
    if (!IsLetter(c)) continue;
    const bool want_upper =
        letter_case == LetterCase::kUpper ||
        (letter_case == LetterCase::kCapitalized && first_letter);
    if (IsUpperLetter(c) != want_upper) return false;
    first_letter = false;
  }
  return true;
}

std::string InLetterCase(std::string_view part, LetterCase letter_case) {
  std::string result(part);
  bool first_letter = true;
  for (char& c : result) {
    if (!IsLetter(c)) continue;
    const bool upper =
        letter_case == LetterCase::kUpper ||
        (letter_case == LetterCase::kCapitalized && first_letter);
    if (upper && IsLowerLetter(c)) c = static_cast<char>(c - 'a' + 'A');
    if (!upper && IsUpperLetter(c)) c = static_cast<char>(c - 'A' + 'a');
    first_letter = false;
  }
  return result;
}

bool IsPlainSpelling(std::string_view host_name) {
  return PlainRank(host_name).has_value();
}

std::vector<std::string> PlainSpellings(std::string_view dos_name) {
  const DosParts parts = SplitDosName(dos_name);
  std::vector<std::string> spellings;
  for (const PlainPattern& pattern : kPlainPatterns) {
    std::string spelling = SpellInPattern(parts, pattern);
    if (std::find(spellings.begin(), spellings.end(), spelling) ==
        spellings.end()) {
      spellings.push_back(std::move(spelling));
    }
  }
  return spellings;
}

bool HasAliasShape(std::string_view dos_name) {
  // A start of at most `width` characters, "~", 7 - width hash characters.
  const std::string_view base = SplitDosName(dos_name).base;
  if (base.size() > kAliasBaseLength) return false;
  for (std::size_t tilde = 0; tilde <= kWidestStart && tilde < base.size();
       ++tilde) {
    if (base[tilde] != '~') continue;
    const std::string_view hash = base.substr(tilde + 1);
    const std::size_t hash_length = hash.size();
    if (hash_length < kAliasBaseLength - 1 - kWidestStart) continue;
    const std::size_t width = kAliasBaseLength - 1 - hash_length;
    if (tilde <= width &&
        std::all_of(hash.begin(), hash.end(), IsHashCharacter)) {
      return true;
    }
  }
  return false;
}

std::string AliasBaseCandidate(std::string_view host_name, int probe) {
  const Stem stem = StemOf(host_name);
  return UnpackBase(Candidate(AliasStart(stem.text), StemHash(stem), probe));
}

std::string_view NamedDirectory::NameInSlot(std::uint32_t slot) const {
  const NamedHostEntry& entry = entries_[(slot - 1) / 2];
  return (slot - 1) % 2 == 0 ? entry.listed_name : entry.alias;
}

void NamedDirectory::BuildIndex() {
  index_.assign(std::bit_ceil(4 * entries_.size() + 16), 0);
  const std::size_t mask = index_.size() - 1;
  auto add = [&](std::uint32_t value, std::string_view name) {
    std::size_t slot = NameHash(name) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = value;
  };
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const NamedHostEntry& entry = entries_[i];
    const std::uint32_t listed = static_cast<std::uint32_t>(1 + 2 * i);
    add(listed, entry.listed_name);
    if (!entry.alias.empty() && entry.alias != entry.listed_name) {
      add(listed + 1, entry.alias);
    }
  }
}

std::optional<std::size_t> NamedDirectory::Find(
    std::string_view dos_name) const {
  if (index_.empty()) return std::nullopt;
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = NameHash(dos_name) & mask; index_[slot] != 0;
       slot = (slot + 1) & mask) {
    if (NameInSlot(index_[slot]) == dos_name) return (index_[slot] - 1) / 2;
  }
  return std::nullopt;
}

NamedDirectory NameDirectory(std::vector<std::string> host_names) {
  std::vector<NameFacts> facts(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    const std::string& host_name = host_names[i];
    NameFacts& fact = facts[i];
    fact.valid = IsValidDosName(host_name);
    if (fact.valid) fact.plain_rank = PlainRank(host_name);
    fact.needs_alias =
        !fact.valid ||
        std::any_of(host_name.begin(), host_name.end(), IsLowerLetter);
  }
  std::vector<std::string> aliases = AssignAliases(host_names, facts);
  const std::vector<bool> holds = PlainHolders(host_names, facts);

  NamedDirectory directory;
  directory.entries_.reserve(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    NamedHostEntry entry;
    entry.listed_name = holds[i] ? UpperAscii(host_names[i]) : aliases[i];
    entry.alias = std::move(aliases[i]);
    entry.host_name = std::move(host_names[i]);
    directory.entries_.push_back(std::move(entry));
  }
  directory.BuildIndex();
  return directory;
}

namespace {

// The host name with its stem kept and the new extension in the stem's
// case, when that makes a name with the same stem (and so the same alias
// base) that needs an alias.
std::optional<std::string> WithinStem(std::string_view old_host_name,
                                      std::string_view new_extension) {
  const Stem stem = StemOf(old_host_name);
  std::string renamed(stem.text);
  if (!new_extension.empty()) {
    const std::optional<std::string> spelled =
        SpellExtension(new_extension, stem.letter_case);
    if (!spelled) return std::nullopt;
    renamed += "." + *spelled;
  }
  if (!(StemOf(renamed) == stem) || !NeedsAlias(renamed)) return std::nullopt;
  return renamed;
}

// The host base kept and the new extension in the case of the old one, or
// failing that (an irregular case such as "aRc" cannot make a plain
// spelling) in lower and then in upper case: the first that is a plain
// spelling of the new name.
std::optional<std::string> WithinDosBase(std::string_view old_host_name,
                                         std::string_view new_dos_name) {
  const std::string_view base = SplitDosName(old_host_name).base;
  const std::string_view new_extension = SplitDosName(new_dos_name).extension;
  std::vector<std::string> extensions;
  if (std::optional<std::string> spelled =
          SpellExtension(new_extension, StemOf(old_host_name).letter_case)) {
    extensions.push_back(std::move(*spelled));
  }
  extensions.push_back(LowerAscii(new_extension));
  extensions.push_back(std::string(new_extension));
  for (const std::string& extension : extensions) {
    std::string renamed(base);
    if (!extension.empty()) renamed += "." + extension;
    if (IsPlainSpelling(renamed)) return renamed;
  }
  return std::nullopt;
}

enum class RenameKind { kKeepsAliasBase, kKeepsDosBase, kNewBase };

// Whether the source was reached by its alias: a name of that form that is
// not its own plain name.
bool ReachedByAlias(std::string_view old_host_name,
                    std::string_view old_dos_name) {
  return HasAliasShape(old_dos_name) &&
         !(IsValidDosName(old_host_name) &&
           UpperAscii(old_host_name) == old_dos_name);
}

bool KeepsOwnDosBase(std::string_view old_host_name,
                     std::string_view new_dos_name) {
  return IsValidDosName(old_host_name) &&
         UpperAscii(SplitDosName(old_host_name).base) ==
             SplitDosName(new_dos_name).base;
}

RenameKind KindOfRename(std::string_view old_host_name,
                        std::string_view old_dos_name,
                        std::string_view new_dos_name) {
  if (ReachedByAlias(old_host_name, old_dos_name) &&
      SplitDosName(old_dos_name).base == SplitDosName(new_dos_name).base) {
    return RenameKind::kKeepsAliasBase;
  }
  if (KeepsOwnDosBase(old_host_name, new_dos_name)) {
    return RenameKind::kKeepsDosBase;
  }
  return RenameKind::kNewBase;
}

// A name of its own: the new DOS name, in lower case for a host name that
// was written without capitals.
std::string AsNewHostName(std::string_view old_host_name,
                          std::string_view new_dos_name) {
  return HasUpperLetter(old_host_name) ? std::string(new_dos_name)
                                       : LowerAscii(new_dos_name);
}

}  // namespace

std::optional<std::string> HostNameForRename(std::string_view old_host_name,
                                             std::string_view old_dos_name,
                                             std::string_view new_dos_name) {
  switch (KindOfRename(old_host_name, old_dos_name, new_dos_name)) {
    case RenameKind::kKeepsAliasBase:
      return WithinStem(old_host_name, SplitDosName(new_dos_name).extension);
    case RenameKind::kKeepsDosBase:
      if (std::optional<std::string> renamed =
              WithinDosBase(old_host_name, new_dos_name)) {
        return renamed;
      }
      break;
    case RenameKind::kNewBase:
      break;
  }
  return AsNewHostName(old_host_name, new_dos_name);
}

RenamePlan PlanRename(std::string_view old_host_name,
                      std::string_view old_dos_name,
                      std::string_view new_dos_name) {
  RenamePlan plan;
  plan.new_host_name =
      HostNameForRename(old_host_name, old_dos_name, new_dos_name);
  if (!plan.new_host_name) return plan;
  if (KindOfRename(old_host_name, old_dos_name, new_dos_name) ==
      RenameKind::kKeepsAliasBase) {
    // The new name is an alias base no valid 8.3 name has, so no plain
    // spelling of it can exist; within the stem, the one host name with
    // that extension is the only entry it can be the alias of.
    plan.taken_if_present.push_back(*plan.new_host_name);
    SpellingsAround(*plan.new_host_name, &plan.stronger_spellings,
                    &plan.weaker_spellings);
    return plan;
  }
  // The new host name is a plain spelling of the new name and holds it
  // unless another spelling exists. An alias can have that base only when
  // no valid 8.3 name has it, which the source itself rules out when it
  // keeps its own DOS base.
  plan.taken_if_present = PlainSpellings(new_dos_name);
  plan.needs_directory_read = HasAliasShape(new_dos_name) &&
                              !KeepsOwnDosBase(old_host_name, new_dos_name);
  return plan;
}

bool RefusedByLookups(const RenamePlan& plan,
                      const std::function<bool(const std::string&)>& exists) {
  if (!plan.new_host_name) return true;
  auto any_exists = [&](const std::vector<std::string>& host_names) {
    return std::any_of(host_names.begin(), host_names.end(), exists);
  };
  if (any_exists(plan.taken_if_present)) return true;
  return any_exists(plan.weaker_spellings) &&
         !any_exists(plan.stronger_spellings);
}

bool RefusedByNaming(const NamedDirectory& directory,
                     std::string_view new_dos_name) {
  if (directory.Find(new_dos_name)) return true;
  const std::string_view base = SplitDosName(new_dos_name).base;
  return std::any_of(directory.entries().begin(), directory.entries().end(),
                     [&](const NamedHostEntry& entry) {
                       return SplitDosName(entry.alias).base == base;
                     });
}

}  // namespace kelvaro::platform
