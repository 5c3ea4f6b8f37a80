// Writes seed corpora for the fuzz targets into OUT_DIR/<target>/:
//   fuzz_seeds OUT_DIR [ARCHIVE...]
// Every member of the archives goes to its method's decoder target, the
// whole archives to OUT_DIR/archives/; generated inputs go to the
// round-trip target, and their distilled, crunched and crushed members to
// those decoders' targets.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pak/format/codec_test_support.h"
#include "pak/format/member_codec.h"
#include "pak/format/test_encoders.h"

namespace {

using kelvaro::pak::testing::Bytes;
namespace testing = kelvaro::pak::testing;

const char* TargetOf(std::uint8_t method) {
  switch (method) {
    case 1:
    case 2:
      return "stored_fuzzer";
    case 3:
      return "packed_fuzzer";
    case 4:
      return "squeezed_fuzzer";
    case 5:
    case 6:
    case 7:
      return "crunched_old_fuzzer";
    case 8:
      return "crunched_fuzzer";
    case 9:
      return "squashed_fuzzer";
    case 10:
      return "crushed_fuzzer";
    case 11:
      return "distilled_fuzzer";
    default:
      return nullptr;
  }
}

class SeedWriter {
 public:
  explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}

  void Write(const std::string& target, const Bytes& seed) {
    const std::filesystem::path dir = root_ / target;
    std::filesystem::create_directories(dir);
    testing::WriteFile(dir / ("seed" + std::to_string(count_++)), seed);
  }

  // A decoder's seed: the size in three bytes, then the packed member; the
  // crunched_old target takes the method first.
  void WriteMember(std::uint8_t method, const Bytes& packed,
                   std::size_t original_size) {
    const char* target = TargetOf(method);
    if (target == nullptr || original_size >= (1u << 20)) return;
    Bytes seed;
    if (method >= 5 && method <= 7)
      seed.push_back(static_cast<std::uint8_t>(method - 5));
    for (int shift = 0; shift < 24; shift += 8) {
      seed.push_back(static_cast<std::uint8_t>(original_size >> shift));
    }
    seed.insert(seed.end(), packed.begin(), packed.end());
    Write(target, seed);
  }

 private:
  std::filesystem::path root_;
  int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR [ARCHIVE...]\n");
    return 2;
  }
  SeedWriter seeds(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const Bytes archive = testing::ReadFile(argv[i]);
    seeds.Write("archives", archive);
    for (const testing::ParsedMember& member : testing::ParseMembers(archive)) {
      seeds.WriteMember(member.method, member.packed, member.original_size);
    }
  }
  std::vector<testing::NamedInput> inputs = testing::SampleInputs();
  inputs.push_back({"short text", testing::SampleText(300, 13)});
  for (const testing::NamedInput& input : inputs) {
    if (input.bytes.size() <= 8192)
      seeds.Write("distilled_roundtrip_fuzzer", input.bytes);
    const Bytes& data = input.bytes;
    seeds.WriteMember(11, kelvaro::pak::EncodeDistilled(data), data.size());
    seeds.WriteMember(10, testing::EncodeCrushed(data), data.size());
    for (std::uint8_t method :
         {std::uint8_t{5}, std::uint8_t{6}, std::uint8_t{7}}) {
      seeds.WriteMember(method, testing::EncodeCrunchedOld(method, data),
                        data.size());
    }
    seeds.WriteMember(3, testing::Rle90Encode(data), data.size());
    seeds.WriteMember(2, data, data.size());
  }
  return 0;
}
