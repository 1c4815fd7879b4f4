#pragma once
// Code page 437, the PC's glyph set: every screen cell's byte is shown as its
// glyph, and typed characters become these bytes. Byte 0x00 has no glyph of
// its own and is shown as a space.

#include <cstdint>
#include <optional>
#include <string_view>

namespace samdsk::cp437 {

// The byte whose glyph is `codePoint`, if there is one. ASCII maps to itself;
// U+0020 gives 0x20, never 0x00.
std::optional<std::uint8_t> fromUnicode(char32_t codePoint);

// The UTF-8 of a byte's glyph, ready to write (1 to 3 bytes).
std::string_view toUtf8(std::uint8_t byte);

}  // namespace samdsk::cp437
