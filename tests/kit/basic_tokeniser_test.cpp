/*
 * Compares the bytes that BasicProgramBuilder stores with lines spelt out by hand. A listing goes
 * through linesOf, which builds a program and cuts the end marker off, and the expected text goes
 * through line, which adds number, length and 13. The case tables hold statements without a line
 * number; the loops put "5 " in front. The layout test looks at the whole body and its lengths
 * instead, and the last test shows what tokeniseBasic leaves as plain text.
 */
#include "basic_tokeniser.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "byte_string.hpp"

namespace samdsk::imaging {
namespace {

using testing::bytes;

// A stored line: number high first, length low first, the text and 13.
std::string line(int number, const std::string& text) {
  // The stored length counts the final 13, so it is added before the size is taken: a text of one
  // token byte gives length 2.
  const std::string body = text + "\r";
  return bytes({number >> 8, number & 0xff, static_cast<int>(body.size() & 0xff),
                static_cast<int>(body.size() >> 8)}) +
         body;
}

std::string linesOf(std::string_view listing) {
  // No variables are set, and programLength counts the end marker 255, so one byte less leaves
  // just the lines.
  const BasicProgram program = BasicProgramBuilder().lines(listing).build();
  return program.body.substr(0, program.programLength - 1);
}

constexpr int kLet = 156, kDefFn = 200, kDefProc = 202, kThen = 141, kPrint = 187, kRem = 183;
// FN is stored as two bytes, kPrefix and then kFn; the tokens above take one byte each.
constexpr int kPrefix = 255, kFn = 66;

const std::string kProcedureCall = bytes({14, 0xfd, 0xfd, 0xfd, 0, 0});
const std::string kFunctionCall = bytes({14, 0xfe, 0xfe, 0xfd, 0, 0});
const std::string kParameter = bytes({14, 0, 0, 0, 0, 0});

TEST(BasicProgramBuilder, NamesGetTheFormsOfProceduresFunctionsAndParameters) {
  struct Case {
    const char* text;
    std::string stored;
  };
  // A name at the start of a statement gets the call's form, but not where it is assigned to, as
  // in x=1, a(1)=2 and a$=b$. The six bytes stand straight after the name, before the space and
  // the argument of "deal 2".
  const std::vector<Case> cases = {
      {"title", "title" + kProcedureCall},
      {"x=1: deal 2", "x=1" + bytes({14, 0, 0, 1, 0, 0}) + ": deal" + kProcedureCall + " 2" +
                          bytes({14, 0, 0, 2, 0, 0})},
      // THEN makes the IF short (216) and an ELSE after it short (218); an
      // IF without THEN is long (215), and so is its ELSE (217).
      {"IF a THEN go", bytes({216}) + "a" + bytes({kThen}) + "go" + kProcedureCall},
      {"IF a THEN go ELSE PRINT",
       bytes({216}) + "a" + bytes({kThen}) + "go" + kProcedureCall + bytes({218, kPrint})},
      {"IF a: ELSE PRINT", bytes({215}) + "a:" + bytes({217, kPrint})},
      {"a(1)=2", "a(1" + bytes({14, 0, 0, 1, 0, 0}) + ")=2" + bytes({14, 0, 0, 2, 0, 0})},
      {"a$=b$", "a$=b$"},
      {"DEF PROC go n", bytes({kDefProc}) + "go n"},
      {"LET y=FN f(x)", bytes({kLet}) + "y=" + bytes({kPrefix, kFn}) + "f" + kFunctionCall + "(x)"},
      {"DEF FN f(x,s$)=x", bytes({kDefFn}) + "f(x" + kParameter + ",s$" + kParameter + ")=x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linesOf(std::string("5 ") + c.text), line(5, c.stored)) << c.text;
}

TEST(BasicProgramBuilder, WritesBytesAndHiddenValuesThatTextCannot) {
  struct Case {
    const char* text;
    std::string stored;
  };
  // {x} holds no number, so it stays as text. -2.5 is -0.625 * 2^2: the exponent byte is 128 + 2 =
  // 0x82, and 0.625 is 0xa0, whose top bit holds the sign, here 1.
  const std::vector<Case> cases = {
      {"PRINT \"{16}{2}A\"", bytes({kPrint}) + "\"" + bytes({16, 2}) + "A\""},
      {"REM {0}{255}", bytes({kRem, 0, 255})},
      {"{216}{x}", bytes({216}) + "{x}"},
      {"LET a=10[=20]", bytes({kLet}) + "a=10" + bytes({14, 0, 0, 20, 0, 0})},
      {"LET a=1[=-1]", bytes({kLet}) + "a=1" + bytes({14, 0, 0xff, 0xff, 0xff, 0})},
      {"LET a=1[=-2.5]", bytes({kLet}) + "a=1" + bytes({14, 0x82, 0xa0, 0, 0, 0})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linesOf(std::string("5 ") + c.text), line(5, c.stored)) << c.text;
  // A hidden value that is no number and a bracket left open are both refused.
  EXPECT_THROW(BasicProgramBuilder().lines("5 LET a=1[=x]"), std::invalid_argument);
  EXPECT_THROW(BasicProgramBuilder().lines("5 LET a=1[=2"), std::invalid_argument);
}

TEST(BasicProgramBuilder, WritesWholeNumbersAsSmallIntegersAndOthersFromItsTableOfForms) {
  struct Case {
    const char* number;  // as typed after "LET a="
    std::string form;    // the five bytes after 14
  };
  // 1.5 = 0.75 * 2^1 gives the exponent 0x81; 0.75 is 0xc0, and a 0 for plus in its top bit makes
  // that 0x40.
  const std::vector<Case> cases = {
      // The format's worked examples of floats.
      {"1.5", bytes({0x81, 0x40, 0, 0, 0})},
      {"100000", bytes({0x91, 0x43, 0x50, 0, 0})},
      {"0.5", bytes({0x80, 0, 0, 0, 0})},
      {"1[=-2.5]", bytes({0x82, 0xa0, 0, 0, 0})},
      // Small integers: 0, 0 or 255, then low and high, then 0.
      {"65535", bytes({0, 0, 0xff, 0xff, 0})},
      {"1E3", bytes({0, 0, 0xe8, 0x03, 0})},
      {"1[=-1]", bytes({0, 0xff, 0xff, 0xff, 0})},
      {"1[=-65535]", bytes({0, 0xff, 0x01, 0x00, 0})},  // 65536 - 65535 = 1
      // One past the small integers is a float: 2^16 = 0x80000000 * 2^(145 - 160).
      {"65536", bytes({0x91, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    // The line keeps the digits before the bracket as its text; without a bracket find gives npos
    // and substr takes the whole number.
    const std::string typed = std::string(c.number).substr(0, std::string(c.number).find('['));
    EXPECT_EQ(linesOf(std::string("5 LET a=") + c.number),
              line(5, bytes({kLet}) + "a=" + typed + bytes({14}) + c.form))
        << c.number;
  }
}

TEST(BasicProgramBuilder, RefusesANumberItHasNoFormFor) {
  struct Case {
    const char* listing;
    const char* number;  // as the refusal names it
  };
  // 0.50 is refused although 0.5 is known: the table is read letter for letter.
  const std::vector<Case> cases = {{"5 LET a=0.3", "0.3"},
                                   {"5 LET a=1[=0.3]", "0.3"},
                                   {"5 LET a=1[=-65536]", "-65536"},
                                   {"5 LET a=0.50", "0.50"}};
  for (const Case& c : cases) {
    try {
      // The message is checked as well as the type, so the exception is caught by hand;
      // ADD_FAILURE does not throw, and the remaining cases still run.
      BasicProgramBuilder().lines(c.listing);
      ADD_FAILURE() << c.listing << " was built";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(
          std::string(error.what()).find(std::string("no known five-byte form for ") + c.number),
          std::string::npos)
          << error.what();
    }
  }
}

TEST(BasicProgramBuilder, LaysOutLinesMarkerAndVariablesWithTheirLengths) {
  const BasicProgram program = BasicProgramBuilder()
                                   .lines("10 CLS")
                                   .lineWithLength(20, "CLS", 300)
                                   .numericVariables("NN")
                                   .gap("G")
                                   .stringVariables("SSS")
                                   .build();
  // 300 is stored as 44, 1 (44 + 256) although the text and its 13 take two bytes. Both lines are
  // 6 bytes long, so with the marker the program is 13, the numeric variables end at 15 and the
  // gap at 16.
  EXPECT_EQ(program.body, line(10, bytes({159})) + bytes({0, 20, 44, 1, 159, 13, 0xff}) + "NNGSSS");
  EXPECT_EQ(program.programLength, 13u);
  EXPECT_EQ(program.numericVariablesEnd, 15u);
  EXPECT_EQ(program.gapEnd, 16u);
}

TEST(BasicProgramBuilder, PlainTokeniserKeepsNamesAndNotationsAsText) {
  EXPECT_EQ(tokeniseBasic("5 title \"{16}\""), line(5, "title \"{16}\""));
}

}  // namespace
}  // namespace samdsk::imaging
