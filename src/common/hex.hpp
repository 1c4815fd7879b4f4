#pragma once
// Bytes as hex digits, two a byte, lower case: digests, and the raw bytes
// that JSON carries beside their text.

#include <string>
#include <string_view>

namespace samdsk {

inline std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace samdsk
