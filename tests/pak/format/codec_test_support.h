// What the codec tests share: a table of inputs that exercise the codecs'
// edges, member and archive bytes, and the outside tools (Debian's `arc`
// and `unar`) run in a temporary directory.
#ifndef KELVARO_TESTS_PAK_CODEC_TEST_SUPPORT_H_
#define KELVARO_TESTS_PAK_CODEC_TEST_SUPPORT_H_

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace kelvaro::pak::testing {

using Bytes = std::vector<std::uint8_t>;

// A small deterministic generator, so that inputs are the same everywhere.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  std::uint32_t state_;
};

inline Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
  Lcg lcg(seed);
  Bytes out(size);
  for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(lcg.Next());
  return out;
}

// Prose-like text: words of a small vocabulary, some more frequent than
// others, in lines.
inline Bytes SampleText(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "archive", "member", "of",         "and",        "to",
      "a",       "file",    "is",     "in",         "license",    "program",
      "that",    "you",     "for",    "software",   "copy",       "terms",
      "may",     "work",    "source", "code",       "under",      "this",
      "with",    "any",     "or",     "not",        "General",    "Public",
      "version", "free",    "modify", "conditions", "distribute", "object"};
  constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  Lcg lcg(seed);
  std::string text;
  std::size_t column = 0;
  while (text.size() < size) {
    // Squaring the draw favours the first words, as in real prose.
    double draw = static_cast<double>(lcg.Next() % 1000) / 1000.0;
    const char* word = kWords[static_cast<std::size_t>(
        draw * draw * static_cast<double>(kWordCount))];
    text += word;
    column += std::string(word).size() + 1;
    if (column > 66) {
      text += lcg.Next() % 7 == 0 ? ".\r\n\r\n" : "\r\n";
      column = 0;
    } else {
      text += lcg.Next() % 11 == 0 ? ", " : " ";
    }
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Machine-code-like bytes: small opcodes and offsets, many zeros, repeated
// instruction shapes with varying operands.
inline Bytes SampleBinary(std::size_t size, std::uint32_t seed) {
  Lcg lcg(seed);
  Bytes out;
  while (out.size() < size) {
    switch (lcg.Next() % 5) {
      case 0:
        out.insert(out.end(), {0x8B, 0x46,
                               static_cast<std::uint8_t>(lcg.Next() % 16 * 2)});
        break;
      case 1:
        out.insert(out.end(),
                   {0xE8, static_cast<std::uint8_t>(lcg.Next()),
                    static_cast<std::uint8_t>(lcg.Next() % 4), 0x00});
        break;
      case 2:
        out.insert(out.end(), 4, 0x00);
        break;
      case 3:
        out.push_back(static_cast<std::uint8_t>(0x50 + lcg.Next() % 8));
        break;
      default:
        out.push_back(static_cast<std::uint8_t>(lcg.Next()));
        break;
    }
  }
  out.resize(size);
  return out;
}

// Random bytes, then their first 200 bytes again exactly 8192 bytes after
// they started: the window's farthest match.
inline Bytes FarthestMatch() {
  Bytes out = RandomBytes(8192, 77);
  out.insert(out.end(), out.begin(), out.begin() + 200);
  return out;
}

inline Bytes EveryByteValue() {
  Bytes out;
  for (int round = 0; round < 8; ++round) {
    for (int value = 0; value < 256; ++value) {
      out.push_back(static_cast<std::uint8_t>(value * (2 * round + 1)));
    }
  }
  return out;
}

// The run-length marker alone, in runs and next to runs of other bytes.
inline Bytes MarkerRuns() {
  Bytes out(300, 0x90);
  for (int i = 0; i < 50; ++i) {
    out.insert(out.end(), {'a', 'b', 0x90, 0x90, 0x90, 'c', 'c', 'c', 'c'});
  }
  out.insert(out.end(), 600, 'z');
  return out;
}

struct NamedInput {
  const char* name;
  Bytes bytes;
};

inline std::vector<NamedInput> SampleInputs() {
  return {
      {"empty", {}},
      {"one byte", {'x'}},
      {"two bytes", {0x90, 0x90}},
      {"text", SampleText(40000, 1)},
      {"binary", SampleBinary(30000, 2)},
      {"random", RandomBytes(20000, 3)},
      {"long run", Bytes(100000, 'a')},
      {"8192 bytes", SampleText(8192, 4)},
      {"8193 bytes", SampleText(8193, 5)},
      {"farthest match", FarthestMatch()},
      {"every byte value", EveryByteValue()},
      {"marker runs", MarkerRuns()},
  };
}

// One member as it sits in an archive: header, then the packed bytes.
inline Bytes MemberBytes(std::uint8_t method, const std::string& name,
                         std::span<const std::uint8_t> packed,
                         std::uint32_t original_size, std::uint16_t crc) {
  Bytes out = {0x1A, method};
  Bytes field(13, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12),
              field.begin());
  out.insert(out.end(), field.begin(), field.end());
  auto put32 = [&](std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  put32(packed.size());
  out.insert(out.end(), {0xE4, 0x12, 0xBA, 0x74});  // 4 July 1989, 14:37:52
  out.push_back(static_cast<std::uint8_t>(crc));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  put32(original_size);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// Members, the end marker and the empty extended trailer of a PAK archive.
inline Bytes ArchiveOf(const std::vector<Bytes>& members) {
  Bytes out;
  for (const Bytes& member : members) {
    out.insert(out.end(), member.begin(), member.end());
  }
  out.insert(out.end(), {0x1A, 0x00, 0xFE, 0x00});
  return out;
}

struct ParsedMember {
  std::uint8_t method;
  std::string name;
  Bytes packed;
  std::uint32_t original_size;
  std::uint16_t crc;
};

// The members of an archive that the tools wrote (well formed).
inline std::vector<ParsedMember> ParseMembers(const Bytes& archive) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(archive[at] | archive[at + 1] << 8 |
                                      archive[at + 2] << 16) |
           static_cast<std::uint32_t>(archive[at + 3]) << 24;
  };
  std::vector<ParsedMember> members;
  std::size_t at = 0;
  while (at + 29 <= archive.size() && archive[at] == 0x1A &&
         archive[at + 1] != 0) {
    ParsedMember member;
    member.method = archive[at + 1];
    member.name = std::string(reinterpret_cast<const char*>(&archive[at + 2]));
    const std::uint32_t packed_size = u32(at + 15);
    member.crc =
        static_cast<std::uint16_t>(archive[at + 23] | archive[at + 24] << 8);
    const std::size_t header = member.method == 1 ? 25 : 29;
    member.original_size = member.method == 1 ? packed_size : u32(at + 25);
    const auto begin =
        archive.begin() + static_cast<std::ptrdiff_t>(at + header);
    member.packed.assign(begin, begin + packed_size);
    members.push_back(std::move(member));
    at += header + packed_size;
  }
  return members;
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvaro-codec-XXXXXX")
            .string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline bool HaveTool(const std::string& name) {
  std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a shell command line with its output discarded; its exit status.
inline int Run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

inline std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

}  // namespace kelvaro::pak::testing

#endif  // KELVARO_TESTS_PAK_CODEC_TEST_SUPPORT_H_
