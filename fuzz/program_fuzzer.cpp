// libFuzzer target: the whole program, in memory, on arbitrary answers,
// images, file-layer failures and printer failures (see program_harness.hpp
// for how an input is laid out). A broken invariant aborts the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "program_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const samdsk::fuzzing::ProgramRun run = samdsk::fuzzing::runProgramInput({data, size});
  if (!run.violations.empty()) {
    for (const std::string& violation : run.violations) {
      std::fprintf(stderr, "samdsk_program_fuzzer: %s\n", violation.c_str());
    }
    std::abort();
  }
  return 0;
}
