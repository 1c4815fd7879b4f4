#pragma once
// The layout of a BASIC lister fuzz input: the recorded program length in
// three bytes (low first), a byte whose bit 0 shows the hidden numbers, then
// the program body.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "input_reader.hpp"

namespace samdsk::fuzzing {

struct BasicInput {
  std::size_t programLength = 0;
  bool showHiddenNumbers = false;
  std::string body;
};

inline BasicInput decodeBasicInput(std::span<const std::uint8_t> bytes) {
  InputReader reader(bytes);
  BasicInput input;
  input.programLength = reader.littleEndian24();
  input.showHiddenNumbers = (reader.byte() & 1) != 0;
  input.body = reader.rest();
  return input;
}

inline std::string encodeBasicInput(const BasicInput& input) {
  std::string bytes;
  for (int shift = 0; shift < 24; shift += 8) {
    bytes += static_cast<char>((input.programLength >> shift) & 0xFF);
  }
  bytes += static_cast<char>(input.showHiddenNumbers ? 1 : 0);
  return bytes + input.body;
}

}  // namespace samdsk::fuzzing
