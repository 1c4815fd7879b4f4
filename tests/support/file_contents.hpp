#pragma once
// A file's bytes, read whole, for a test that checks what a run wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace samdsk::testing {

// Every byte of the file; empty when it cannot be opened, so that a file a
// run failed to write compares unequal instead of stopping the test.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace samdsk::testing
