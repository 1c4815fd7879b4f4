// libFuzzer target: the expanders of compressed SAVEs, byte runs and nibble
// runs, on arbitrary streams (see compressed_save_harness.hpp for how an
// input is laid out). A broken invariant aborts the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compressed_save_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> violations = samdsk::fuzzing::runCompressedInput({data, size});
  if (!violations.empty()) {
    for (const std::string& violation : violations) {
      std::fprintf(stderr, "samdsk_compressed_save_fuzzer: %s\n", violation.c_str());
    }
    std::abort();
  }
  return 0;
}
