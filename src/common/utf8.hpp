#pragma once
// UTF-8, the text of terminals, host paths and the command line's output:
// the shape of a sequence, one character read, one written. Two readings are
// offered, because the program needs both: one by the shape of the bytes
// alone, as a terminal's keys and a typed path are taken, and one that also
// refuses what Unicode does not allow, for text that must be valid.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace samdsk::utf8 {

// The length of the sequence `lead` begins: 1 for ASCII, 2 to 4 for a lead
// byte, 0 for a byte that begins none (a continuation byte, 0xC0, 0xC1, 0xF5
// and up).
constexpr std::size_t sequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The bits of the code point that the lead byte of a sequence of `length`
// holds.
constexpr char32_t leadBits(std::uint8_t lead, std::size_t length) {
  return length <= 1 ? lead : lead & (0x7F >> length);
}

constexpr bool isContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// Six more bits of a code point from a continuation byte.
constexpr char32_t continued(char32_t codePoint, std::uint8_t byte) {
  return codePoint << 6 | (byte & 0x3F);
}

struct Character {
  char32_t codePoint;
  std::size_t length;  // of its sequence, 1 to 4
};

// The character whose sequence begins at `at`, read by the shape of its
// bytes alone: an overlong form, a surrogate or a value past U+10FFFF is the
// code point it spells. None where `at` begins no sequence, or the sequence
// is cut short by the end or by a byte that does not continue it.
std::optional<Character> characterAt(std::string_view bytes, std::size_t at);

// The length of the well-formed character at `at` (in its shortest form, a
// Unicode scalar value), or 0 when there is none.
std::size_t validLengthAt(std::string_view bytes, std::size_t at);

// Appends the UTF-8 of a code point.
void append(std::string& out, char32_t codePoint);

}  // namespace samdsk::utf8
