#include "disk/basic/basic_tokeniser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basic_tokeniser.hpp"
#include "disk/basic/basic_listing.hpp"
#include "fixture_disks.hpp"
#include "spaced_hex.hpp"

namespace {

using samdsk::BasicTextError;
using samdsk::TokenisedProgram;
using samdsk::imaging::BasicProgram;
using samdsk::imaging::BasicProgramBuilder;
using samdsk::testing::bytesOfSpacedHex;
using samdsk::testing::spacedHex;
using Kind = samdsk::BasicTextError::Kind;

// The listing of a body, one text line a program line, as `basic` prints it.
std::string listed(std::string_view body, bool showHiddenNumbers) {
  const samdsk::BasicListing listing =
      samdsk::listBasicProgram(body, std::nullopt, {.showHiddenNumbers = showHiddenNumbers});
  std::string text;
  for (const std::string& line : listing.lines) text += line + "\n";
  return text;
}

TokenisedProgram tokenised(std::string_view text) {
  const samdsk::TokeniseResult result = samdsk::tokeniseBasicText(text);
  if (const auto* error = std::get_if<BasicTextError>(&result)) {
    ADD_FAILURE() << "line " << error->textLine << ": " << samdsk::describeTextError(*error) << "\n"
                  << text;
    return {};
  }
  return std::get<TokenisedProgram>(result);
}

// A program's lines, without the 255 that ends them.
std::string linesOf(const TokenisedProgram& program) {
  return program.body.substr(0, program.programLength == 0 ? 0 : program.programLength - 1);
}
std::string linesOf(const BasicProgram& program) {
  return program.body.substr(0, program.programLength - 1);
}

// Programs built by the test builder, whose bytes are what the tokeniser
// must make of their listing again: keyword spacing, blanks stored next to
// keywords ({32}), codes, strings and remarks, hidden numbers and slots.
struct ByteCase {
  const char* name;
  const char* lines;  // in the builder's full forms
};

class TokenisedListing : public ::testing::TestWithParam<ByteCase> {};

TEST_P(TokenisedListing, GivesBackTheBytesItWasListedFrom) {
  const BasicProgram program = BasicProgramBuilder().lines(GetParam().lines).build();
  // --numbers shows every hidden number the digits do not say.
  const std::string numbered = listed(program.body, true);
  const TokenisedProgram again = tokenised(numbered);
  EXPECT_EQ(spacedHex(linesOf(again)), spacedHex(linesOf(program))) << numbered;
  EXPECT_EQ(listed(again.body, true), numbered);
  // Without --numbers the listing comes back as it was.
  const std::string plain = listed(program.body, false);
  EXPECT_EQ(listed(tokenised(plain).body, false), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TokenisedListing,
    ::testing::Values(
        ByteCase{"KeywordSpacing",
                 "1 FOR i=1 TO 10 STEP 2: NEXT i\n"
                 "2 TO 5 STEP 1\n"
                 "3 LET k$=INKEY$+CHR$ 7: LET r=(a<>b) AND NOT c OR x>=2\n"
                 "4 PRINT AT 1,2;TAB 8;USING \"##\";i\n"
                 "5 LET a{255}{129}{133}\n"
                 "65279 DEF PROC deal: LOCAL x: END PROC\n"},
        ByteCase{"BlanksStoredBesideKeywords",
                 "10 PRINT{32}{32}TAB 5;{32}a{32}: GOTO{32}10{32}{32}\n"
                 "20 {32}CLS{32}\n"
                 "30 LET a=b{32}AND c: PRINT{32}AT 1,2\n"
                 "40 {32}{32}TO 4\n"
                 "50 CLS{32}{32}\n"},
        ByteCase{"RemarksAndStrings",
                 "0 REM The Lost Caverns, 1993\n"
                 "10 REM {32}two blanks, {96}5 {127} {187}{14}{255} :PRINT\n"
                 "20 PRINT \"{16}{2}RED{17}{34}X\";PI: PRINT \"{123}[=1]{13}\"+\"\"\"\"\n"
                 "30 PRINT \"unclosed{187}\n"
                 "40 REM\n"},
        ByteCase{"CodesInAStatement",
                 "10 {22}{187}{34}PRINT 1\n"
                 "20 {208}{254}{255}{42}{255}{10}x{255}:{0}{128}{13}\n"
                 "30 PRINT 1{23}\n"
                 "40 PRINT {16}{13}\n"
                 "50 LET {96}=1: LET `x={127}\n"
                 "60 LET a{91}=1]: PRINT 1{91}=2]{123}\n"},
        ByteCase{"HiddenNumbers",
                 "10 GOTO 10[=20]: LET y=2[=1.5]: POKE 0[=-1]: PRINT {14}{0}{0}{20}{0}{0}\n"
                 "20 LET n=3[=1E30]: LET s=1[=0.000001]: LET t=1[=1E-7]\n"
                 "30 LET v=1.5: LET w=100000: LET e=1E3: LET p=.5: LET q=65535: LET r=65536\n"
                 "40 PRINT PEEK &4000[=16384]: POKE &FF{14}{0}{0}{254}{0}{0},BIN 101[=5]\n"
                 "50 PRINT BIN 12[=12]: PRINT 12E: PRINT .{14}{0}{0}{5}{0}{0}\n"},
        ByteCase{"Slots",
                 "10 showcard 5: title\n"
                 "20 LET x=FN f(2)+FN g$(\"a\")\n"
                 "30 DEF FN f(a,b$)=a*b$\n"
                 "40 IF a: rule 1\n"
                 "50 ELSE: LET c(1)=2: LET d$=\"x\"\n"
                 "60 END IF\n"
                 // A point and a name, not a number with an exponent.
                 "70 LET y=FN .e(1)+a.e\n"},
        ByteCase{"LineZeroAndEmptyLines", "0 REM title\n10\n20 {32}\n30 CLS\n"}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

// Every program our fixtures and samples hold lists as its tokenised listing
// lists, with and without --numbers.
TEST(BasicTokeniser, ListsAgainAsEveryFixtureProgramLists) {
  std::vector<std::pair<std::string, std::string>> bodies;
  for (const samdsk::imaging::SamFile& file : samdsk::imaging::cleanSamDiskFiles()) {
    if (file.type == 16) bodies.emplace_back(file.name, file.body);
  }
  for (const samdsk::imaging::RealDiskPattern& pattern : samdsk::imaging::realDiskPatterns()) {
    for (const samdsk::imaging::SamFile& file : pattern.files) {
      if (file.type == 16) bodies.emplace_back(pattern.name + " " + file.name, file.body);
    }
  }
  const std::filesystem::path samples = std::filesystem::path(SAMDSK_SOURCE_DIR) / "samples";
  for (const char* source : {"program.bas", "prog2.bas"}) {
    std::ifstream file(samples / source, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    bodies.emplace_back(source, BasicProgramBuilder().lines(text).build().body);
  }
  // What no typed text gives: a minus token, IF and THEN glued, a form
  // after blanks after digits, a line without its 13.
  bodies.emplace_back("Odd", BasicProgramBuilder()
                                 .lines("10 PRINT -1;{255}{132}2: {213}{215}x\n"
                                        "20 PRINT 1  {14}{0}{0}{9}{0}{0}: PRINT {80}RINT\n"
                                        "30 PRINT 1.2.3;&{14}{0}{0}{1}{0}{0}\n")
                                 .lineWithLength(40, "CLS", 1)
                                 .build()
                                 .body);
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    for (const bool numbers : {false, true}) {
      const std::string listing = listed(body, numbers);
      ASSERT_FALSE(listing.empty());
      EXPECT_EQ(listed(tokenised(listing).body, numbers), listing);
    }
  }
}

// Other text than the listing's: what it means, whose listing is the
// listing's form of it.
TEST(BasicTokeniser, OtherTextComesBackAsItsListing) {
  const struct {
    const char* text;
    const char* listing;
  } cases[] = {
      {"10 print at 1,2;\"print\"", "   10 PRINT AT 1,2;\"print\""},
      {"  20   let card=int(rnd*13)+1", "   20 LET card= INT ( RND *13)+1"},
      {"30 if k$<>\"y\"then goto 10", "   30 IF k$<>\"y\" THEN GOTO 10"},
      {"40 Print Chr$ 65;Inkey$;date$;a$;at$", "   40 PRINT CHR$ 65; INKEY$ ; DATE$ ;a$;at$"},
      // No blank typed beside a keyword is stored; others are.
      {"50 def proc   deal : local x : end proc", "   50 DEF PROC deal :LOCAL x :END PROC"},
      {"51 PRINT  \"a\" ;  TAB  5", "   51 PRINT \"a\" ; TAB 5"},
      {"60 ink 2:paper 0:cls ", "   60 PEN 2:PAPER 0:CLS"},
      {"70 goto10:for i=1to 9", "   70 goto10:FOR i=1to 9"},
      {"80 rem Print this", "   80 REM Print this"},
      {"90 print{32}\t\u00A3\u00A9`", "   90 PRINT {32}{9}\u00A3\u00A9\u00A3"},
      {"100PRINT 1 [=2]", "  100 PRINT 1 "},
      {"00110 loop  if x", "  110 LOOP IF x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listed(tokenised(c.text).body, false), std::string(c.listing) + "\n") << c.text;
  }
  // Blank lines are passed over, CR LF ends a line as LF does.
  EXPECT_EQ(listed(tokenised("\n10 CLS\r\n  \n\t\n20 STOP\r\n").body, false),
            "   10 CLS\n   20 STOP\n");
}

// Typed text whose listing parts or joins words otherwise than the text
// does must still tokenise to what it lists as: found by fuzzing.
TEST(BasicTokeniser, WordsStayAsTheTextPartedThemWhateverTheListingShows) {
  for (const char* text : {
           "1 inkey$TO",  // a blank before TO would make inkey$ a word of its own
           "2 fn.e",      // a point and a name, no exponent: FN's slot follows e
           "3 BIN 4IN",   // the [=4] shown after 4 does not part IN from it
           "4 LET a=1[=2]PRINT",
       }) {
    const TokenisedProgram program = tokenised(text);
    for (const bool numbers : {false, true}) {
      const std::string listing = listed(program.body, numbers);
      const TokenisedProgram again = tokenised(listing);
      EXPECT_EQ(listed(again.body, numbers), listing) << text;
      if (numbers) {
        EXPECT_EQ(spacedHex(again.body), spacedHex(program.body)) << text;
      }
    }
  }
}

TEST(BasicTokeniser, EndsTheBodyWithTheAreasOfAProgramSavedWithoutVariables) {
  const TokenisedProgram program = tokenised("10 CLS\n");
  // 10 CLS: number 00 0a, length 2, CLS (159), 13; then 255.
  const std::string lines = bytesOfSpacedHex("00 0a 02 00 9f 0d ff");
  const std::string variables =
      std::string(46, '\xff') +
      bytesOfSpacedHex(
          "19 00 03 00 ff ff 02 08 00 6f 73 00 00 00 00 00 02 ff ff 72 67 00 00 c0 00 00 02 08 "
          "00 6f 73 00 00 00 00 00 02 ff ff 72 67 00 00 00 01 00");
  ASSERT_EQ(variables.size(), 92u);
  EXPECT_EQ(spacedHex(program.body), spacedHex(lines + variables + std::string(512, '\0')));
  EXPECT_EQ(program.programLength, 7u);
  EXPECT_EQ(program.numericVariablesEnd, 99u);
  EXPECT_EQ(program.gapEnd, 611u);
  // A text of no lines is the end marker and the areas alone.
  const TokenisedProgram empty = tokenised("");
  EXPECT_EQ(empty.programLength, 1u);
  EXPECT_EQ(empty.body.substr(1), variables + std::string(512, '\0'));
}

TEST(BasicTokeniser, StoresEachNumbersValueAfterItsDigits) {
  // POKE 225, &4000 as 16384, BIN (255 67) 101 as 5, 1.5, 100000 and 0.5 as
  // floats, 65535 and 1E3 as small integers.
  const TokenisedProgram program =
      tokenised("10 POKE &4000,BIN 101:LET a=1.5:LET b=100000:LET c=0.5:LET d=65535:LET e=1E3");
  EXPECT_EQ(spacedHex(linesOf(program)),
            "00 0a 5f 00 "
            "e1 26 34 30 30 30 0e 00 00 00 40 00 2c ff 43 31 30 31 0e 00 00 05 00 00 3a "
            "9c 61 3d 31 2e 35 0e 81 40 00 00 00 3a "
            "9c 62 3d 31 30 30 30 30 30 0e 91 43 50 00 00 3a "
            "9c 63 3d 30 2e 35 0e 80 00 00 00 00 3a "
            "9c 64 3d 36 35 35 33 35 0e 00 00 ff ff 00 3a "
            "9c 65 3d 31 45 33 0e 00 00 e8 03 00 0d");
}

// Every spelling in use gives the token, and no blank typed beside a
// keyword is stored: the SAM's own listing form (line numbers right-aligned
// in five columns, a blank after each keyword and before one after text)
// reads as the program it lists.
TEST(BasicTokeniser, ReadsEverySpellingAndTheSamsOwnListing) {
  // GOTO 180, GOSUB 181, DEF PROC 202, END PROC 203, THEN 141, PAUSE 194.
  const std::string goTo = "00 14 0a 00 b4 31 30 0e 00 00 0a 00 00 0d";
  for (const char* text :
       {"20 GOTO 10", "20 GO TO 10", "20 go  to 10", "   20   GoTo 10", "20GOTO 10"}) {
    EXPECT_EQ(spacedHex(linesOf(tokenised(text))), goTo) << text;
  }
  for (const char* text :
       {"1 DEF PROC a: END PROC", "1 DEFPROC a:ENDPROC", "1 def   proc a :end proc"}) {
    const std::string spaced = std::string(text).find(" :") != std::string::npos ? " " : "";
    EXPECT_EQ(spacedHex(linesOf(tokenised(text))),
              spaced.empty() ? "00 01 05 00 ca 61 3a cb 0d" : "00 01 06 00 ca 61 20 3a cb 0d")
        << text;
  }
  EXPECT_EQ(spacedHex(linesOf(tokenised("   10 IF a=1 THEN GO SUB 20: PAUSE 0\r\n"))),
            "00 0a 1e 00 d8 61 3d 31 0e 00 00 01 00 00 8d b5 32 30 0e 00 00 14 00 00 3a c2 30 0e "
            "00 00 00 00 00 0d");
}

TEST(BasicTokeniser, WarnsOfAKeywordGluedToDigitsAndReadsAName) {
  const TokenisedProgram program = tokenised("10 PRINT 1\n20 GOTO10: LET a=b1\n30 then20\n");
  EXPECT_EQ(program.warnings,
            (std::vector<samdsk::BasicTextWarning>{{2, 20, "GOTO10"}, {3, 30, "then20"}}));
  EXPECT_EQ(samdsk::describeTextWarning(program.warnings.front()), "GOTO10 is read as a name");
  // A name at a statement's start: a procedure call, with its slot.
  EXPECT_EQ(spacedHex(linesOf(tokenised("20 GOTO10"))),
            "00 14 0d 00 47 4f 54 4f 31 30 0e fd fd fd 00 00 0d");
}

TEST(BasicTokeniser, GivesAShortIfAndItsElseTheirOwnBytes) {
  // IF (215 long, 216 short), THEN 141, ELSE (217 long, 218 short), END IF
  // 219; PRINT 187; typed INK is PEN 161. No blank beside a keyword is
  // stored.
  const TokenisedProgram program = tokenised(
      "10 IF a THEN INK 1 ELSE PRINT\n"
      "20 IF a\n"
      "30 ELSE\n"
      "40 END IF\n");
  EXPECT_EQ(spacedHex(linesOf(program)),
            "00 0a 0e 00 d8 61 8d a1 31 0e 00 00 01 00 00 da bb 0d "
            "00 14 03 00 d7 61 0d "
            "00 1e 02 00 d9 0d "
            "00 28 02 00 db 0d");
}

TEST(BasicTokeniser, SaysWhichLineCannotBeTokenisedAndWhy) {
  const struct {
    std::string text;
    BasicTextError expected;
    std::string reason;
  } cases[] = {
      {"10 CLS\nPRINT",
       {Kind::kNoLineNumber, 2, 0, 0, ""},
       "no line number: each line starts with its number"},
      {"65280 CLS",
       {Kind::kLineNumberTooLarge, 1, 65280, -1, "65280"},
       "line number 65280 is over 65279"},
      {"10 CLS\n10 STOP", {Kind::kLineNumberRepeated, 2, 10, 10, ""}, "line 10 is there twice"},
      {"20 CLS\n\n10 STOP",
       {Kind::kLineNumberOutOfOrder, 3, 10, 20, ""},
       "line 10 comes after line 20: the numbers must go up"},
      {"10 PRINT \"{256}\"",
       {Kind::kNotAByte, 1, 10, -1, "{256}"},
       "{256} is not a byte: {N} takes N from 0 to 255"},
      {"10 REM {x}",
       {Kind::kNotAByte, 1, 10, -1, "{x}"},
       "{x} is not a byte: {N} takes N from 0 to 255"},
      {"10 PRINT {",
       {Kind::kNotAByte, 1, 10, -1, "{"},
       "a { that starts no {N}: the character itself is {123}"},
      {"10 LET a=1E39",
       {Kind::kNumberTooLarge, 1, 10, -1, "1E39"},
       "the number 1E39 is too large for SAM BASIC"},
      {"10 LET a=1[=-1e40]",
       {Kind::kNumberTooLarge, 1, 10, -1, "-1e40"},
       "the number -1e40 is too large for SAM BASIC"},
      {"10 LET a=1[=x]",
       {Kind::kNotANumber, 1, 10, -1, "[=x]"},
       "[=x] is no number: [=VALUE] takes a decimal number"},
      {"10 LET a=1[=5",
       {Kind::kNotANumber, 1, 10, -1, "[="},
       "[= is no number: [=VALUE] takes a decimal number"},
      {"10 LET a=1[#12]",
       {Kind::kNotFormBytes, 1, 10, -1, "[#12]"},
       "[#12] is not a form: [#HEX] takes the form's 5 bytes as 10 hex digits"},
      {"10 LET a=1[#84200000zz]",
       {Kind::kNotFormBytes, 1, 10, -1, "[#84200000zz]"},
       "[#84200000zz] is not a form: [#HEX] takes the form's 5 bytes as 10 hex digits"},
      {"10 [=5]",
       {Kind::kMisplacedForm, 1, 10, -1, "[="},
       "a form [=...] where no number can stand: at the line's start or after a keyword"},
      {"10 PRINT  [#0000050000]",
       {Kind::kMisplacedForm, 1, 10, -1, "[#"},
       "a form [#...] where no number can stand: at the line's start or after a keyword"},
      {"10 REM " + std::string(65534, 'x'),
       {Kind::kLineTooLong, 1, 10, -1, "", 65536},
       "line 10 takes 65536 bytes, over the 65535 a line can hold"},
  };
  for (const auto& c : cases) {
    const samdsk::TokeniseResult result = samdsk::tokeniseBasicText(c.text);
    const auto* error = std::get_if<BasicTextError>(&result);
    ASSERT_NE(error, nullptr) << c.text.substr(0, 40);
    EXPECT_EQ(*error, c.expected) << c.text.substr(0, 40);
    EXPECT_EQ(samdsk::describeTextError(*error), c.reason);
  }
  // In strings and remarks a bracket is a bracket; after other characters
  // of a statement a form may stand.
  EXPECT_EQ(spacedHex(linesOf(tokenised("1 PRINT \"[=x\": REM [#"))),
            "00 01 0b 00 bb 22 5b 3d 78 22 3a b7 5b 23 0d");
  EXPECT_EQ(spacedHex(linesOf(tokenised("1 PRINT ([#0000050000]"))),
            "00 01 09 00 bb 28 0e 00 00 05 00 00 0d");
  // The longest line there can be, and the largest number.
  EXPECT_EQ(tokenised("65279 REM " + std::string(65533, 'x')).programLength, 65540u);
  EXPECT_EQ(spacedHex(linesOf(tokenised("1 LET a=1.7E38"))),
            "00 01 10 00 9c 61 3d 31 2e 37 45 33 38 0e ff 7f c9 9e 3c 0d");
}

}  // namespace
