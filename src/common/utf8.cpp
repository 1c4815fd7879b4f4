/*
 * Reads and writes single UTF-8 characters. characterAt decodes by the shape of the bytes,
 * validLengthAt puts its result through the Unicode limits, and append goes the other way, from
 * code point to bytes.
 */
#include "common/utf8.hpp"

namespace samdsk::utf8 {

std::optional<Character> characterAt(std::string_view bytes, std::size_t at) {
  // Read before any bounds test, so `at` must be less than bytes.size().
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  const std::size_t length = sequenceLength(lead);
  // The length test must precede the loop, which reads up to bytes[at + length - 1].
  if (length == 0 || at + length > bytes.size()) return std::nullopt;
  char32_t codePoint = leadBits(lead, length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(bytes[at + k]);
    if (!isContinuation(next)) return std::nullopt;
    codePoint = continued(codePoint, next);
  }
  return Character{codePoint, length};
}

std::size_t validLengthAt(std::string_view bytes, std::size_t at) {
  const std::optional<Character> character = characterAt(bytes, at);
  if (!character) return 0;
  // The smallest code point each length may carry: below it is an overlong
  // form of a shorter one.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const char32_t value = character->codePoint;
  // For example E0 82 A3 decodes to 0xA3 with length 3; that is below 0x800, so the result is 0.
  if (value < kSmallest[character->length] || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return character->length;
}

void append(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    // U+00A3 gives 0xC0 | 2 = C2, then 0x80 | 0x23 = A3.
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace samdsk::utf8
