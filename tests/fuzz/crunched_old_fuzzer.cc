// Decodes arbitrary bytes as a member of method 5, 6 or 7, as the first
// byte chooses: the hashed-table crunching in its three forms.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kelvaro::pak::fuzzing;
  if (size < 1) return 0;
  const std::uint8_t method = static_cast<std::uint8_t>(5 + data[0] % 3);
  DecodeAndCheck(method, SplitInput(data + 1, size - 1));
  return 0;
}
