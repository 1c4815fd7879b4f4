#pragma once
// Bytes as hex words with a blank between them ("00 0a ff"), the form the
// tests write stored BASIC lines in, so that a failure shows where two byte
// strings part; and back. Each byte's digits are common/hex.hpp's.

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>

#include "common/hex.hpp"

namespace samdsk::testing {

// "00 0a ff": lower-case digits.
inline std::string spacedHex(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (at > 0) text += ' ';
    text += hexOf(bytes.substr(at, 1));
  }
  return text;
}

// "00 0A FF": upper-case digits.
inline std::string spacedUpperHex(std::string_view bytes) {
  std::string text = spacedHex(bytes);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The bytes that hex words separated by blanks spell, either case.
inline std::string bytesOfSpacedHex(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string bytes;
  for (std::string word; in >> word;) bytes += static_cast<char>(std::stoi(word, nullptr, 16));
  return bytes;
}

}  // namespace samdsk::testing
