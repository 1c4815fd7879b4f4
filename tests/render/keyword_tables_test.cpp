/*
 * Feeds token bytes to the keyword tables and compares what reaches the screen, the printer and
 * the render state with the expected word and spacing. Each check builds its own harness, so flags
 * and cursor never carry over between cases. A token normally travels from the keyword call
 * through the mirrored output to the console and the fake port. A prefixed token needs two calls
 * in order: byte 255 first, then the byte that picks the word.
 */
#include "render/keyword_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "render_harness.hpp"
#include "screen_text.hpp"

namespace {

using samdsk::Failure;
using samdsk::KeywordTables;
using samdsk::testing::RenderHarness;
using samdsk::testing::rowText;

// What one token prints, on screen and printer, after a line break (no
// leading space).
struct Printed {
  std::string screen;
  std::string printer;
};
template <typename Call>
Printed printAfterLineBreak(Call call) {
  RenderHarness harness;
  harness.state.lineStartFlag = true;
  KeywordTables keywords(harness.output, harness.state);
  call(keywords);
  return {rowText(harness.console.screen(), 1), harness.port.received};
}

TEST(KeywordTables, EveryMainTokenPrintsTheWordOfItsEntry) {
  // Bytes 133 to 254 map to entries 1 to 122 (133 - 132 = 1, 254 - 132 = 122); 255 is left out
  // because it is the prefix.
  for (int byte = 133; byte <= 254; ++byte) {
    const std::string expected = std::string(samdsk::keywords::mainWord(byte - 132)) + " ";
    const Printed printed = printAfterLineBreak([&](KeywordTables& k) { k.mainKeyword(byte); });
    EXPECT_EQ(printed.printer, expected) << "byte " << byte;
    // The row text comes back without trailing blanks, so the word's closing space is put back
    // before comparing; the printer bytes above show that it was really sent.
    EXPECT_EQ(printed.screen + " ", expected) << "byte " << byte;
  }
}

TEST(KeywordTables, EveryPrefixedTokenPrintsTheWordOfItsEntry) {
  for (int byte = 38; byte <= 132; ++byte) {
    std::string expected(samdsk::keywords::prefixedWord(byte - 37));
    // Byte 128 is entry 91 (128 - 37), the last one with a closing space; entries 92 to 95 are
    // operators and print bare.
    if (byte <= 128) expected += " ";
    const Printed printed = printAfterLineBreak([&](KeywordTables& k) {
      k.mainKeyword(255);
      k.prefixedKeyword(byte);
    });
    EXPECT_EQ(printed.printer, expected) << "byte " << byte;
  }
}

struct SpacingCase {
  const char* name;
  bool prefixed;  // the byte follows a 255
  int byte;
  // When true, a word that would otherwise lead with a space drops it.
  bool lineStartBefore;
  const char* printed;
  // A word with a closing space leaves the flag set; an operator leaves it as it was before.
  bool lineStartAfter;
};

// GoogleTest finds this overload through the parameter's namespace and shows the case name in its
// messages instead of raw bytes.
void PrintTo(const SpacingCase& c, std::ostream* os) {
  *os << c.name;
}

class KeywordSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(KeywordSpacing, SpacesTheWordByItsListEntryAndTheLineStartFlag) {
  const SpacingCase& c = GetParam();
  RenderHarness harness;
  harness.state.lineStartFlag = c.lineStartBefore;
  KeywordTables keywords(harness.output, harness.state);
  if (c.prefixed) {
    keywords.mainKeyword(255);
    keywords.prefixedKeyword(c.byte);
  } else {
    keywords.mainKeyword(c.byte);
  }
  EXPECT_EQ(harness.port.received, c.printed);
  EXPECT_EQ(harness.state.lineStartFlag, c.lineStartAfter);
  EXPECT_FALSE(harness.state.prefixFlag);
}

// The cases sit on the edges of the spacing rules. After text, main entry 11 (143 - 132) still
// leads with a space while entry 12 (144 - 132) does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, KeywordSpacing,
    ::testing::Values(
        SpacingCase{"MainFirstEntryAfterText", false, 133, false, " USING ", true},
        SpacingCase{"MainFirstEntryAtLineStart", false, 133, true, "USING ", true},
        SpacingCase{"MainEleventhEntryAfterText", false, 143, false, " STEP ", true},
        SpacingCase{"MainTwelfthEntryNeverLeads", false, 144, false, "DIR ", true},
        SpacingCase{"MainTwelfthEntryAtLineStart", false, 144, true, "DIR ", true},
        SpacingCase{"MainLastEntry", false, 254, false, "xx ", true},
        SpacingCase{"MainXxEntry", false, 208, false, "xx ", true},
        SpacingCase{"MainInnerSpaceKept", false, 202, true, "DEF PROC ", true},
        SpacingCase{"PrefixedFirstEntryAfterText", true, 38, false, " EXIT PROC ", true},
        SpacingCase{"PrefixedFirstEntryAtLineStart", true, 38, true, "EXIT PROC ", true},
        SpacingCase{"PrefixedXxEntry", true, 42, false, " xx ", true},
        SpacingCase{"PrefixedEntry91AfterText", true, 128, false, " AND ", true},
        SpacingCase{"PrefixedOperatorAfterText", true, 129, false, "<>", false},
        SpacingCase{"PrefixedOperatorAtLineStart", true, 129, true, "<>", true},
        SpacingCase{"PrefixedLastOperator", true, 132, false, "-", false}),
    [](const ::testing::TestParamInfo<SpacingCase>& info) { return info.param.name; });

TEST(KeywordTables, PrefixByteOnlySetsThePrefixFlag) {
  RenderHarness harness;
  KeywordTables keywords(harness.output, harness.state);
  keywords.mainKeyword(255);
  EXPECT_TRUE(harness.state.prefixFlag);
  EXPECT_FALSE(harness.state.lineStartFlag);
  EXPECT_EQ(harness.port.received, "");
  EXPECT_EQ(rowText(harness.console.screen(), 1), "");
}

TEST(KeywordTables, ByteOutsideThePrefixedRangeClearsThePrefixAndPrintsNothing) {
  // 37 and 133 lie just outside 38 to 132. 133 and 200 would print words as main tokens, so they
  // also show that there is no fallback to the main list.
  for (int byte : {-1, 0, 13, 23, 27, 37, 133, 200, 255}) {
    // Both starting values are tried, since a call that forced the flag to one constant would pass
    // with the other alone.
    for (bool lineStart : {false, true}) {
      RenderHarness harness;
      harness.state.lineStartFlag = lineStart;
      KeywordTables keywords(harness.output, harness.state);
      keywords.mainKeyword(255);
      keywords.prefixedKeyword(byte);
      EXPECT_FALSE(harness.state.prefixFlag) << byte;
      EXPECT_EQ(harness.state.lineStartFlag, lineStart) << byte;
      EXPECT_EQ(harness.port.received, "") << byte;
      // A stray space would not show in the trimmed row text, but it would move the cursor.
      EXPECT_EQ(harness.console.cursor().column, 1) << byte;
    }
  }
}

TEST(KeywordTables, WordAndItsSpacesMoveToTheNextLineTogether) {
  RenderHarness harness;
  harness.startAtColumn(75);
  // Counted after the positioning, so that waits caused by the tab itself are not included.
  const std::size_t waitsBefore = harness.display.waits.size();
  KeywordTables keywords(harness.output, harness.state);
  keywords.mainKeyword(133);  // " USING " would end in column 81

  // Mirrored: one wait for the printer, before the one output of the word.
  EXPECT_EQ(harness.display.waits.size() - waitsBefore, 1u) << "one text for the word";
  EXPECT_EQ(rowText(harness.console.screen(), 1), "");
  EXPECT_EQ(rowText(harness.console.screen(), 2), " USING");
  // The leading space survives the move: seven characters from column 1 leave the cursor at column
  // 8.
  EXPECT_EQ(harness.console.cursor().column, 8);
  EXPECT_EQ(harness.port.received, "\r\n USING ");
}

TEST(KeywordTables, WordReachesTheScreenBeforeThePrinterFails) {
  RenderHarness harness;
  // The port fails on the very first byte, so the word can only be on the screen if that was
  // written first.
  harness.port.failAfter = 0;
  KeywordTables keywords(harness.output, harness.state);
  try {
    keywords.mainKeyword(144);
    FAIL() << "the printer failure was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber(), samdsk::error::kPrinterOutOfPaper);
  }
  EXPECT_EQ(rowText(harness.console.screen(), 1), "DIR");
}

TEST(KeywordTables, WithoutMirroringWordsGoOnlyToTheScreen) {
  for (samdsk::OutputSwitches switches : {samdsk::testing::kPaced, samdsk::testing::kScreenOnly}) {
    RenderHarness harness(switches);
    KeywordTables keywords(harness.output, harness.state);
    // The single space in the result is the closing one of the first word; the second adds none in
    // front.
    keywords.mainKeyword(215);
    keywords.mainKeyword(217);
    // Without the printer the words are gathered until they are sent.
    harness.output.send();
    EXPECT_EQ(rowText(harness.console.screen(), 1), "IF ELSE");
    EXPECT_EQ(harness.port.received, "");
  }
}

}  // namespace
