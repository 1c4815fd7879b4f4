// Every byte's glyph against code page 437 written out as the characters
// themselves, sixteen to a row, so that a wrong entry in the program's table
// of code points cannot hide behind the same table.

#include "host/cp437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Byte 0x00 shows as a space, 0xFF as a no-break space.
constexpr std::string_view kRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// Splits UTF-8 text into its characters, each as its own bytes.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

TEST(CodePage437, EveryByteShowsItsOwnGlyph) {
  for (int row = 0; row < 16; ++row) {
    const std::vector<std::string> glyphs = characters(kRows[row]);
    ASSERT_EQ(glyphs.size(), 16u) << "row 0x" << std::hex << row * 16;
    for (int column = 0; column < 16; ++column) {
      const auto byte = static_cast<std::uint8_t>(row * 16 + column);
      EXPECT_EQ(samdsk::cp437::toUtf8(byte), glyphs[static_cast<std::size_t>(column)])
          << "byte 0x" << std::hex << int{byte};
    }
  }
}

TEST(CodePage437, EveryGlyphButTheBlankOfByteZeroTypesBackAsItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::vector<std::string> glyph =
        characters(samdsk::cp437::toUtf8(static_cast<std::uint8_t>(byte)));
    ASSERT_EQ(glyph.size(), 1u);
    char32_t codePoint = 0;
    const std::string& bytes = glyph.front();
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    codePoint = bytes.size() == 1 ? lead : bytes.size() == 2 ? lead & 0x1F : lead & 0x0F;
    for (std::size_t i = 1; i < bytes.size(); ++i)
      codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
    EXPECT_EQ(samdsk::cp437::fromUnicode(codePoint), byte) << "byte " << byte;
  }
  EXPECT_EQ(samdsk::cp437::fromUnicode(U' '), 0x20);
  EXPECT_EQ(samdsk::cp437::fromUnicode(U'€'), std::nullopt);
}

}  // namespace
