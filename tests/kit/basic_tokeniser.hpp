#pragma once
// SAM BASIC program text to the bytes a SAM keeps, for fixtures and samples.
// The rules and limits are listed beside the code in basic_tokeniser.cpp.
//
// Independent of src/ (of the program's tokeniser, lister and keyword
// tables): its programs are what the program's BASIC is checked against.
// Its keywords come from keyword_spellings.hpp, and its numbers that are not
// whole ones from 0 to 65535 from a table of five-byte forms worked out by
// hand, never from an encoder, so that the two sides cannot share a slip.

#include <cstddef>
#include <string>
#include <string_view>

namespace samdsk::imaging {

// Lines "10 PRINT "HELLO"" become number, length, tokens and a final 13;
// numbers get their hidden five-byte form. Throws std::invalid_argument for
// a line without a line number.
std::string tokeniseBasic(std::string_view listing);

// A program as SAVE leaves it in a file's body: its lines, the end marker
// 255, then the numeric variables, the gap and the string and array
// variables. The three lengths are the ones the directory records.
struct BasicProgram {
  std::string body;
  std::size_t programLength = 0;        // the lines and the end marker
  std::size_t numericVariablesEnd = 0;  // ... and the numeric variables
  std::size_t gapEnd = 0;               // ... and the gap
};

// Builds a program from lines in the full forms a SAM writes, which
// tokeniseBasic leaves out: a procedure called by name at the start of a
// statement is followed by 14 and the five bytes 253 253 253 0 0 (never
// run), a name after FN by 14 254 254 253 0 0, each DEF FN parameter by 14
// and five zeros. Two more notations write what text cannot: "{N}" is the
// byte N (0 to 255) anywhere, also in strings and remarks, and "10[=20]"
// stores the digits 10 with the hidden form of 20.
class BasicProgramBuilder {
 public:
  // Lines as tokeniseBasic reads them, in the full forms. Throws
  // std::invalid_argument as tokeniseBasic does.
  BasicProgramBuilder& lines(std::string_view listing);
  // One line whose stored length is `storedLength` whatever its text: a
  // broken line.
  BasicProgramBuilder& lineWithLength(int number, std::string_view text, std::size_t storedLength);
  // The bytes of the variables areas after the end marker.
  BasicProgramBuilder& numericVariables(std::string_view bytes);
  BasicProgramBuilder& gap(std::string_view bytes);
  BasicProgramBuilder& stringVariables(std::string_view bytes);
  // The variables areas as a SAM saves a program that has never run: the
  // 92 bytes of numeric variables every such program holds, then a gap of
  // 512 zeros, and no string variables.
  BasicProgramBuilder& savedWithNoVariables();

  BasicProgram build() const;

 private:
  std::string lines_;
  std::string numericVariables_;
  std::string gap_;
  std::string stringVariables_;
};

}  // namespace samdsk::imaging
