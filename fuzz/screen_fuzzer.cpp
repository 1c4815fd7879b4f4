// libFuzzer target: the SCREEN$ decoder on arbitrary bodies, modes and flags
// (see screen_harness.hpp for how an input is laid out). A broken invariant
// aborts the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "screen_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> violations = samdsk::fuzzing::runScreenInput({data, size});
  if (!violations.empty()) {
    for (const std::string& violation : violations) {
      std::fprintf(stderr, "samdsk_screen_fuzzer: %s\n", violation.c_str());
    }
    std::abort();
  }
  return 0;
}
