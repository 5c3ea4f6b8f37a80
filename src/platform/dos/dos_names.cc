#include "platform/dos/dos_names.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace kelvaro::platform {
namespace {

constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;
constexpr std::size_t kAliasPrefix = 4;

// A host name cut at its last dot. A name whose only dot is its first
// character (".profile") has no extension.
struct HostNameParts {
  std::string_view base;
  std::string_view extension;
  bool has_extension = false;
};

HostNameParts SplitHostName(std::string_view host_name) {
  const std::size_t dot = host_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {host_name, {}, false};
  return {host_name.substr(0, dot), host_name.substr(dot + 1), true};
}

bool AllDosCharacters(std::string_view text) {
  for (const char c : text) {
    if (!IsDosNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The extension an alias keeps: the last one, when it has 1 to 3 valid
// characters. A longer one is dropped, never cut, so that "notes.arcx"
// never shows as an archive.
bool AliasKeepsExtension(const HostNameParts& parts) {
  return parts.has_extension && !parts.extension.empty() &&
         parts.extension.size() <= kMaxExtension &&
         AllDosCharacters(parts.extension);
}

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string HashCharacters(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(3, '0');
  for (std::size_t i = 0; i < 3; ++i) {
    text[2 - i] = kDigits[hash % 36];
    hash /= 36;
  }
  return text;
}

}  // namespace

bool IsDosNameCharacter(unsigned char c) {
  if (IsAsciiLetter(static_cast<char>(c))) return true;
  if (IsAsciiDigit(static_cast<char>(c))) return true;
  static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kMaxBase || !AllDosCharacters(base)) {
    return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kMaxExtension &&
         AllDosCharacters(extension);
}

HostNameKind ClassifyHostName(std::string_view host_name) {
  if (!IsValidDosName(host_name)) return HostNameKind::kNeedsAlias;
  return UpperAscii(host_name) == host_name ? HostNameKind::kDosName
                                            : HostNameKind::kDosNameButForCase;
}

std::string AliasFor(std::string_view host_name) {
  const HostNameParts parts = SplitHostName(host_name);
  const bool keeps_extension = AliasKeepsExtension(parts);

  std::string alias;
  for (const char c : parts.base) {
    if (alias.size() == kAliasPrefix) break;
    if (IsDosNameCharacter(static_cast<unsigned char>(c))) alias.push_back(c);
  }
  alias = UpperAscii(alias);

  // With the extension kept, the hash leaves out the extension's letters
  // (only whether it is in lower case counts), so that a change of a kept
  // extension keeps the alias base; without it, every byte counts.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  if (keeps_extension) {
    hash = Fnv1a(parts.base, hash);
    hash = Fnv1a(HasUpperLetter(parts.extension) ? std::string_view("\0u", 2)
                                                 : std::string_view("\0l", 2),
                 hash);
  } else {
    hash = Fnv1a(host_name, hash);
    hash = Fnv1a(std::string_view("\0n", 2), hash);
  }
  alias += '~';
  alias += HashCharacters(hash);
  if (keeps_extension) {
    alias += '.';
    alias += UpperAscii(parts.extension);
  }
  return alias;
}

std::string StandaloneDosName(std::string_view host_name) {
  return ClassifyHostName(host_name) == HostNameKind::kNeedsAlias
             ? AliasFor(host_name)
             : UpperAscii(host_name);
}

std::string_view DosBase(std::string_view dos_name) {
  return dos_name.substr(0, dos_name.find('.'));
}

std::optional<std::string> CanonicalDosName(std::string_view given) {
  if (!given.empty() && given.back() == '.' &&
      given.find('.') == given.size() - 1) {
    given.remove_suffix(1);
  }
  if (!IsValidDosName(given)) return std::nullopt;
  return UpperAscii(given);
}

bool CanBeDosName(std::string_view host_name, std::string_view dos_name) {
  if (dos_name.find('~') != std::string_view::npos) return true;
  if (host_name.size() != dos_name.size()) return false;
  for (std::size_t i = 0; i < host_name.size(); ++i) {
    if (ToAsciiUpper(host_name[i]) != dos_name[i]) return false;
  }
  return true;
}

std::vector<NamedEntry> NameDirectoryEntries(
    const std::vector<std::string>& host_names) {
  std::vector<NamedEntry> entries;
  entries.reserve(host_names.size());
  // Spellings that fold to the same upper-case DOS name, by that name.
  std::unordered_map<std::string, std::vector<std::size_t>> twins;
  for (const std::string& host_name : host_names) {
    const std::size_t index = entries.size();
    entries.push_back({host_name, {}, AliasFor(host_name)});
    if (ClassifyHostName(host_name) != HostNameKind::kNeedsAlias) {
      twins[UpperAscii(host_name)].push_back(index);
    }
  }

  std::unordered_set<std::string> plain_names;
  for (auto& [upper, members] : twins) {
    std::optional<std::size_t> winner;
    for (const std::size_t index : members) {
      if (entries[index].host_name == upper) winner = index;
    }
    if (!winner) {
      for (const std::size_t index : members) {
        if (!HasUpperLetter(entries[index].host_name)) winner = index;
      }
    }
    if (!winner && members.size() == 1) winner = members.front();
    if (winner) {
      entries[*winner].dos_name = upper;
      plain_names.insert(upper);
    }
  }

  std::unordered_map<std::string, int> alias_uses;
  for (NamedEntry& entry : entries) {
    if (entry.dos_name.empty()) ++alias_uses[entry.alias];
  }
  for (NamedEntry& entry : entries) {
    if (!entry.dos_name.empty()) continue;
    if (plain_names.count(entry.alias) != 0) continue;
    entry.dos_name = entry.alias;
    entry.ambiguous = alias_uses[entry.alias] > 1;
  }
  return entries;
}

std::optional<std::size_t> FindByDosName(const std::vector<NamedEntry>& entries,
                                         std::string_view dos_name) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].dos_name != dos_name) continue;
    if (entries[i].ambiguous) return std::nullopt;
    return i;
  }
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].alias != dos_name) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

bool DosNameTaken(const std::vector<NamedEntry>& entries,
                  std::string_view dos_name) {
  for (const NamedEntry& entry : entries) {
    if (entry.dos_name == dos_name || entry.alias == dos_name) return true;
  }
  return false;
}

std::vector<std::string> RenameCandidates(std::string_view old_host_name,
                                          std::string_view old_dos_name,
                                          std::string_view new_dos_name) {
  std::vector<std::string> candidates;
  auto offer = [&](std::string candidate) {
    if (StandaloneDosName(candidate) != new_dos_name) return;
    for (const std::string& known : candidates) {
      if (known == candidate) return;
    }
    candidates.push_back(std::move(candidate));
  };

  const HostNameParts old_parts = SplitHostName(old_host_name);
  if (DosBase(new_dos_name) == DosBase(old_dos_name)) {
    const std::size_t dot = new_dos_name.find('.');
    const std::string_view new_extension = dot == std::string_view::npos
                                               ? std::string_view()
                                               : new_dos_name.substr(dot + 1);
    const bool lower = old_parts.has_extension
                           ? !HasUpperLetter(old_parts.extension)
                           : !HasUpperLetter(old_host_name);
    std::string candidate(old_parts.base);
    if (!new_extension.empty()) {
      candidate += '.';
      candidate +=
          lower ? LowerAscii(new_extension) : UpperAscii(new_extension);
    }
    offer(std::move(candidate));
  }
  if (!HasUpperLetter(old_host_name)) offer(LowerAscii(new_dos_name));
  offer(std::string(new_dos_name));
  return candidates;
}

}  // namespace kelvaro::platform
