#pragma once
// Bytes written as numbers: bytes({0x00, 0x0A, 13}) is the three-byte
// string a test compares a record, a header or a stream with.

#include <initializer_list>
#include <string>

namespace samdsk::testing {

// Each value as one byte; values outside 0..255 keep their low eight bits.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

}  // namespace samdsk::testing
