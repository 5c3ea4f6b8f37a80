// Decodes arbitrary bytes as a member of method 10.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kelvaro::pak::fuzzing;
  DecodeAndCheck(10, SplitInput(data, size));
  return 0;
}
