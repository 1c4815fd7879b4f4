#include "disk/basic/basic_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "basic_tokeniser.hpp"
#include "disk/basic/basic_tokeniser.hpp"

namespace {

using samdsk::BasicListing;
using samdsk::BasicStructureBreak;
using samdsk::listBasicProgram;
using samdsk::imaging::BasicProgram;
using samdsk::imaging::BasicProgramBuilder;
using Kind = samdsk::BasicStructureBreak::Kind;
using Lines = std::vector<std::string>;

BasicListing listing(const BasicProgram& program, bool showHiddenNumbers = false) {
  return listBasicProgram(program.body, program.programLength,
                          {.showHiddenNumbers = showHiddenNumbers});
}

// The lines of a whole program, which must not break.
Lines linesOf(std::string_view listingText, bool showHiddenNumbers = false) {
  const BasicListing listed =
      listing(BasicProgramBuilder().lines(listingText).build(), showHiddenNumbers);
  EXPECT_FALSE(listed.structureBreak.has_value()) << listingText;
  return listed.lines;
}

// A program with the usual kinds of statement, and variables after it whose
// bytes would read as more lines.
TEST(BasicListing, NumbersEachLineAndSpacesKeywordsFromTheLineStart) {
  const BasicProgram program = BasicProgramBuilder()
                                   .lines(
                                       "1 REM Higher or Lower\n"
                                       "20 FOR i=1 TO 10 STEP 2\n"
                                       "300 PRINT AT 1,2;\"HELLO\";TAB 8;i\n"
                                       "4000 IF a$<>\"x\" AND n>=4 THEN GOTO 60\n"
                                       "50000 LET k$=INKEY$+CHR$ 7\n"
                                       "65279 DEF PROC deal: LOCAL x: END PROC\n")
                                   .numericVariables(std::string("\x00\x0a\x04\x00\xbb\x0d", 6))
                                   .stringVariables("\x00\x14\x03\x00\xe4\x0d")
                                   .build();
  const BasicListing listed = listing(program);
  EXPECT_EQ(listed.lines, (Lines{
                              "    1 REM Higher or Lower",
                              "   20 FOR i=1 TO 10 STEP 2",
                              "  300 PRINT AT 1,2;\"HELLO\"; TAB 8;i",
                              " 4000 IF a$<>\"x\" AND n>=4 THEN GOTO 60",
                              "50000 LET k$= INKEY$ + CHR$ 7",
                              "65279 DEF PROC deal:LOCAL x:END PROC",
                          }));
  EXPECT_FALSE(listed.structureBreak.has_value());
}

TEST(BasicListing, KeywordSpacingStartsAfreshOnEachLine) {
  // Line 1 ends in a letter (line-start flag 0); TO and STEP take a leading
  // space only after text on their own line.
  EXPECT_EQ(linesOf("1 LET a=b\n2 TO 5 STEP 1\n"), (Lines{"    1 LET a=b", "    2 TO 5 STEP 1"}));
}

struct TextCase {
  const char* name;
  const char* text;      // one line's text, "{N}" for the byte N
  const char* expected;  // the listed line, after "   10 "
};

class BasicListingText : public ::testing::TestWithParam<TextCase> {};

TEST_P(BasicListingText, ShowsTheLineAsItsBytesSay) {
  const TextCase& c = GetParam();
  EXPECT_EQ(linesOf(std::string("10 ") + c.text), Lines{std::string("   10 ") + c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BasicListingText,
    ::testing::Values(
        // A control code takes its operands whatever they are: the quote
        // that is PAPER's colour does not end the string.
        TextCase{"ControlCodesInAString", "PRINT \"{16}{2}RED{17}{34}X\";PI",
                 "PRINT \"{16}{2}RED{17}\"X\"; PI"},
        TextCase{"RemarkIsPlainText", "REM {16}{200}cost {96}5 {127} {187}{14}{255}",
                 "REM {16}{200}cost \u00A35 \u00A9 {187}{14}{255}"},
        TextCase{"TokensInAStringStayBytes", "PRINT \"{187}{255}{59}\"+a$",
                 "PRINT \"{187}{255};\"+a$"},
        TextCase{"UnclosedStringRunsToTheLineEnd", "PRINT \"ab{13}GOTO", "PRINT \"ab{13}GOTO"},
        TextCase{"PoundAndCopyrightOutsideStrings", "LET {96}=1: LET {127}=2",
                 "LET \u00A3=1:LET \u00A9=2"},
        // AT's two operands are a token byte and a quote, neither taken as such.
        TextCase{"ControlCodeOutsideAString", "{22}{187}{34}PRINT", "{22}{187}\"PRINT"},
        TextCase{"ControlCodeCutByTheLineEnd", "PRINT 1{23}", "PRINT 1{23}{13}"},
        TextCase{"UnnamedTokens", "{208}{254}{255}{42}{255}{81}", "{208}{254}{255}{42}{255}{81}"},
        TextCase{"PrefixBeforeAByteOutsideItsList", "{255}{10}x{255}", "{255}{10}x{255}"},
        TextCase{"BytesAbove127ThatAreNoTokens", "{128}{132}", "{128}{132}"},
        // A short IF with no THEN after it, and so its ELSE, are not what
        // the tokeniser makes of IF and ELSE: they show as their bytes.
        TextCase{"LastMainTokensAndBothIfAndElse", "{216}a{218}b:{253}", "{216}a{218}b:EDIT"},
        TextCase{"LongIfAndElse", "{215}a{217}b", "IF a ELSE b"},
        TextCase{"OperatorIsBareAndKeepsTheFlag", "LET a{255}{129}{133}", "LET a<> USING"},
        TextCase{"LineEndInsideTheLine", "PRINT {13}1;{0}", "PRINT {13}1;{0}"},
        // "{" starts a code, "[=" a hidden number: as characters they show
        // as codes, the bracket where "=" is shown next to it.
        TextCase{"BraceAndBracketBeforeEquals",
                 "PRINT \"{123}[=\";a{91}=1;{91}x;{91}{14}{0}{0}{1}{0}{0}=;{123}",
                 "PRINT \"{123}[=\";a{91}=1;[x;{91}=;{123}"},
        TextCase{"EmptyLine", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Hidden forms: numbers after their digits, and the slots after procedure,
// function and parameter names.
const char* const kHiddenForms =
    "10 showcard 5: title\n"
    "20 LET x=FN f(2)\n"
    "30 DEF FN f(a,b$)=a*b$\n"
    "40 GOTO 10[=20]\n"
    "50 LET v=1.5: LET w=100000: LET z=0.1: LET e=1E3: LET p=.5\n"
    "60 LET y=2[=1.5]: POKE 0[=-1]\n"
    "70 PRINT {14}{0}{0}{20}{0}{0}\n"
    "80 LET n=3[=1E30]: LET m=1[=123456789]: LET s=1[=0.000001]: LET t=1[=1E-7]\n"
    "90 LET a={49}{14}{130}{160}{0}{0}{0}: LET b={50}{14}{125}{76}{204}{204}{205}\n";

TEST(BasicListing, LeavesHiddenFormsOut) {
  EXPECT_EQ(linesOf(kHiddenForms), (Lines{
                                       "   10 showcard 5: title",
                                       "   20 LET x= FN f(2)",
                                       "   30 DEF FN f(a,b$)=a*b$",
                                       "   40 GOTO 10",
                                       "   50 LET v=1.5:LET w=100000:LET z=0.1:LET e=1E3:LET p=.5",
                                       "   60 LET y=2:POKE 0",
                                       "   70 PRINT",
                                       "   80 LET n=3:LET m=1:LET s=1:LET t=1",
                                       "   90 LET a=1:LET b=2",
                                   }));
}

TEST(BasicListing, ShowsHiddenNumbersThatDifferFromTheirDigits) {
  EXPECT_EQ(linesOf(kHiddenForms, true),
            (Lines{
                "   10 showcard 5: title",
                "   20 LET x= FN f(2)",
                "   30 DEF FN f(a,b$)=a*b$",
                "   40 GOTO 10[=20]",
                "   50 LET v=1.5:LET w=100000:LET z=0.1:LET e=1E3:LET p=.5",
                "   60 LET y=2[=1.5]:POKE 0[=-1]",
                // A form straight after a keyword: no text stores one there.
                "   70 PRINT {14}{0}{0}{20}{0}{0}",
                "   80 LET n=3[=1e+30]:LET m=1[=123456789]:LET s=1[=0.000001]:LET t=1[=1e-7]",
                "   90 LET a=1[=-2.5]:LET b=2[=0.1]",
            }));
}

// A 14 with fewer than five bytes after it before the line's end is no
// form: its bytes show, and digits before it have no form of their own.
TEST(BasicListing, NumberFormCutByTheLineEndShowsAsItsBytes) {
  EXPECT_EQ(linesOf("10 GOTO {49}{14}{0}{0}", false), Lines{"   10 GOTO 1{14}{0}{0}"});
  EXPECT_EQ(linesOf("10 GOTO {49}{14}{0}{0}", true), Lines{"   10 GOTO {49}{14}{0}{0}"});
}

// "&" hex and BIN binary numbers are compared with what they mean. {N}
// writes digits that get no hidden form of their own.
TEST(BasicListing, ComparesHexAndBinaryNumbersWithTheirValues) {
  EXPECT_EQ(linesOf("10 PRINT PEEK &14003[=81923]: POKE &4000[=16384],&{49}f{14}{0}{0}{31}{0}{0}\n"
                    "20 PRINT &FF{14}{0}{0}{254}{0}{0}: PRINT &FF{14}{0}{0}{255}{0}{0}\n"
                    "30 PRINT BIN 101[=5]: PRINT BIN 101[=6]: PRINT BIN 12[=12]\n"
                    "40 PRINT &{14}{0}{0}{0}{0}{0}: PRINT BIN{32}{49}{49}{14}{0}{0}{3}{0}{0}\n",
                    true),
            (Lines{
                "   10 PRINT PEEK &14003:POKE &4000,&1f",
                "   20 PRINT &FF[=254]:PRINT &FF",
                // Digits after BIN that are not binary mean their decimal
                // value, as the tokeniser reads them.
                "   30 PRINT BIN 101:PRINT BIN 101[=6]:PRINT BIN 12",
                "   40 PRINT &[=0]:PRINT BIN {32}11",
            }));
}

// Blanks may stand between a number's digits and its hidden form: the form
// shows where it stands, past them, even where it holds the digits' value.
TEST(BasicListing, ShowsAHiddenNumberAfterBlanksWhereItStands) {
  EXPECT_EQ(linesOf("10 PRINT BIN {49}{48}{49}{48}{48}{48}{48}{48} {14}{0}{0}{160}{0}{0};"
                    "BIN {49}{49}  {14}{0}{0}{2}{0}{0}: GOTO {49}{48} {14}{0}{0}{10}{0}{0}\n",
                    true),
            Lines{"   10 PRINT BIN 10100000 [=160]; BIN 11  [=2]:GOTO 10 [=10]"});
}

// Bytes that no typing stores, a line of them as long as a line can be:
// the listing still reads back as the line, byte for byte, and soon.
TEST(BasicListing, ALineOfBytesNoTypingStoresReadsBackByteForByte) {
  std::string text;
  unsigned state = 12345;
  while (text.size() < 65'000) {
    state = state * 1103515245 + 12345;
    const auto byte = static_cast<char>(state >> 16);
    // No 255 but before a prefixed token's byte, no 13 to end it early.
    if (byte == '\xff' || byte == '\r') continue;
    text += byte;
  }
  text += '\r';
  std::string body = std::string("\x00\x0a", 2);
  body += static_cast<char>(text.size() & 0xFF);
  body += static_cast<char>(text.size() >> 8);
  body += text + '\xff';
  const BasicListing listed = listBasicProgram(body, body.size(), {.showHiddenNumbers = true});
  ASSERT_EQ(listed.lines.size(), 1u);
  const auto again = samdsk::tokeniseLineText(std::string_view(listed.lines[0]).substr(6));
  ASSERT_TRUE(std::holds_alternative<samdsk::TokenisedLineText>(again));
  const auto& line = std::get<samdsk::TokenisedLineText>(again);
  // Slots after names stand for whatever the line holds there.
  std::string expected = text;
  for (std::size_t slot : line.slots) {
    ASSERT_EQ(expected.at(slot), '\x0e');
    expected.replace(slot, 6, line.stored.substr(slot, 6));
  }
  EXPECT_EQ(line.stored, expected);
}

std::string firstLines() {
  return "10 CLS\n20 PRINT \"A\"\n";  // 4 + 2 bytes, then 4 + 5 bytes
}

struct BreakCase {
  const char* name;
  BasicProgram program;
  Lines lines;
  std::optional<BasicStructureBreak> expected;
};

BasicProgram withProgramLength(BasicProgram program, std::size_t length) {
  program.programLength = length;
  return program;
}
BasicProgram cutTo(BasicProgram program, std::size_t length) {
  program.body.resize(length);
  return program;
}

std::vector<BreakCase> breakCases() {
  const BasicProgram whole = BasicProgramBuilder().lines(firstLines()).build();  // 15 + 1 bytes
  const Lines both{"   10 CLS", "   20 PRINT \"A\""};
  return {
      {"WholeProgram", whole, both, std::nullopt},
      {"RecordedLengthPastTheBody", withProgramLength(whole, 40), both,
       BasicStructureBreak{Kind::kProgramLengthPastBody, 15, std::nullopt}},
      // The cut line shows as far as the body goes, the end marker with it.
      {"LineLengthPastTheEnd",
       BasicProgramBuilder().lines(firstLines()).lineWithLength(30, "PRINT 1", 200).build(),
       {"   10 CLS", "   20 PRINT \"A\"", "   30 PRINT 1{13}{255}"},
       BasicStructureBreak{Kind::kLineRunsPastBody, 15, 30}},
      {"BodyCutInsideALine",
       cutTo(whole, 12),
       {"   10 CLS", "   20 PRINT \""},
       BasicStructureBreak{Kind::kLineRunsPastBody, 6, 20}},
      {"BodyCutInsideALineNumber",
       cutTo(whole, 7),
       {"   10 CLS"},
       BasicStructureBreak{Kind::kLineRunsPastBody, 6, std::nullopt}},
      {"BodyCutInsideALineLength",
       cutTo(whole, 9),
       {"   10 CLS"},
       BasicStructureBreak{Kind::kLineRunsPastBody, 6, 20}},
      {"BodyCutBetweenLines",
       cutTo(whole, 6),
       {"   10 CLS"},
       BasicStructureBreak{Kind::kNoEndMarker, 6, std::nullopt}},
      // The end marker, not the recorded length, ends the lines.
      {"RecordedLengthBeforeTheEndMarker", withProgramLength(whole, 7), both,
       BasicStructureBreak{Kind::kProgramLengthBeforeEnd, 15, std::nullopt}},
      {"NothingRecorded", withProgramLength(whole, 0), both,
       BasicStructureBreak{Kind::kProgramLengthBeforeEnd, 15, std::nullopt}},
      // The length, not the 13, says where a line ends.
      {"LineWithoutItsLineEnd",
       BasicProgram{std::string("\x00\x0a\x01\x00\x9f\xff", 6), 6},
       {"   10 CLS"},
       std::nullopt},
  };
}

class BasicStructure : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BasicStructure, ListsWhatItCanAndSaysWhereTheLinesBroke) {
  const BreakCase& c = GetParam();
  const BasicListing listed = listing(c.program);
  EXPECT_EQ(listed.lines, c.lines);
  ASSERT_EQ(listed.structureBreak.has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(listed.structureBreak->kind, c.expected->kind);
    EXPECT_EQ(listed.structureBreak->offset, c.expected->offset);
    EXPECT_EQ(listed.structureBreak->lineNumber, c.expected->lineNumber);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BasicStructure, ::testing::ValuesIn(breakCases()),
                         [](const ::testing::TestParamInfo<BreakCase>& info) {
                           return info.param.name;
                         });

}  // namespace
