/*
 * Checks the two directions between a SAM name's stored bytes and the text a user sees and types:
 * samText shows bytes, typedSamName turns typed text back into them. strayNameCharacter finds a
 * typed character that stands for no byte of a name.
 */
#include "disk/record/sam_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace samdsk::disk {
namespace {

TEST(SamText, NamesAreShownSoThatTheyCanBeTypedBack) {
  struct Case {
    std::string stored, shown;
  };
  for (const Case& c :
       std::vector<Case>{{"GAME      ", "GAME"},
                         {" LEAD", " LEAD"},
                         {"`1\x7f", "\u00A31\u00A9"},
                         {"A\\B", "A\\x5CB"},
                         {std::string("\x00\x1b\x80\xff", 4), "\\x00\\x1B\\x80\\xFF"}}) {
    EXPECT_EQ(samText(c.stored), c.shown);
  }
  // Every byte but a trailing blank comes back from what is shown of it.
  for (int byte = 0; byte < 256; ++byte) {
    // The X keeps byte 32 from being a trailing blank, which samText drops: " X" comes back whole,
    // a lone " " would not.
    const std::string name = std::string(1, static_cast<char>(byte)) + "X";
    EXPECT_EQ(typedSamName(samText(name)), name) << byte;
  }
}

TEST(SamText, TypedEscapesTakeEitherCaseAndOthersStandForThemselves) {
  // The expected text is in two pieces because "\x7fA" would be read as a single hex escape.
  EXPECT_EQ(typedSamName("\\x7f\\X41"),
            "\x7f"
            "A");
  EXPECT_EQ(typedSamName("\\x4"), "\\x4");    // cut short
  EXPECT_EQ(typedSamName("\\xG1"), "\\xG1");  // no hex digit
  EXPECT_EQ(typedSamName("\u00A9\u00A3"), "\x7f`");
  EXPECT_EQ(typedSamName("caf\xc3\xa9"), "caf\xc3\xa9");  // other UTF-8 as its bytes
}

TEST(SamText, APatternsEscapesTypeItsOwnCharacters) {
  EXPECT_EQ(typedSamName("\\*a\\?\\["), "*a?[");
  EXPECT_EQ(typedSamName("a\\b\\"), "a\\b\\");  // any other backslash is itself
}

TEST(SamText, ACharacterNoNameHasIsFound) {
  struct Case {
    std::string typed;
    std::optional<std::string> stray;
  };
  for (const Case& c : std::vector<Case>{
           {"GAME 1~", std::nullopt},
           {"\u00A3\u00A9\\x00\\xFF", std::nullopt},
           {"A\u00C4B", "\u00C4"},
           {"A\tB", "\t"},
           {"A\x7F", "\x7F"},
           {"\xC3", "\xC3"},  // a sequence cut short
           {"\xE2\x82\xAC", "\u20AC"},
       }) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(strayNameCharacter(c.typed), c.stray);
  }
  EXPECT_EQ(strayCharacterReason("\t"),
            "\\x09 is no character a SAM name has (ASCII 32-126, \u00A3, \u00A9, or \\xNN for "
            "any byte)");
}

}  // namespace
}  // namespace samdsk::disk
