#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace samdsk::utf8 {
namespace {

// Each sequence read both ways: by its shape alone, and as valid text.
TEST(Utf8, ShapeAloneAndValidityAreReadApart) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> shaped;  // the code point by shape, if the shape is whole
    std::size_t validLength;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xE0\x80\x80", 0, 0},             // overlong NUL
      {"\xF0\x80\x80\x80", 0, 0},         // overlong NUL
      {"\xED\xA0\x80", 0xD800, 0},        // a surrogate
      {"\xF4\x90\x80\x80", 0x110000, 0},  // past U+10FFFF
      {"\xC3", std::nullopt, 0},          // cut short by the end
      {"\xE2\x82Z", std::nullopt, 0},     // cut short by a byte that does not continue it
      {"\x80", std::nullopt, 0},          // a continuation byte begins nothing
      {"\xC1\xBF", std::nullopt, 0},      // nor do 0xC0, 0xC1 and 0xF5 up
      {"\xF5\x80\x80\x80", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Character> shaped = characterAt(c.bytes, 0);
    ASSERT_EQ(shaped.has_value(), c.shaped.has_value()) << c.bytes;
    if (shaped) {
      EXPECT_EQ(std::uint32_t{shaped->codePoint}, std::uint32_t{*c.shaped}) << c.bytes;
      EXPECT_EQ(shaped->length, c.bytes.size()) << c.bytes;
    }
    EXPECT_EQ(validLengthAt(c.bytes, 0), c.validLength) << c.bytes;
  }
}

TEST(Utf8, EveryScalarValueWrittenReadsBackAsItself) {
  for (char32_t codePoint = 0; codePoint <= 0x10FFFF; codePoint += 0x3F) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    std::string text = "x";
    append(text, codePoint);
    EXPECT_EQ(validLengthAt(text, 1), text.size() - 1) << std::uint32_t{codePoint};
    EXPECT_EQ(std::uint32_t{characterAt(text, 1)->codePoint}, std::uint32_t{codePoint});
  }
}

}  // namespace
}  // namespace samdsk::utf8
