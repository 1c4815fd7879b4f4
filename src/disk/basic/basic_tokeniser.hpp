#pragma once
// A SAM BASIC program from text: the inverse of the numbered listing
// (basic_listing.hpp), and the reader of listings as the SAM itself lists
// them or as people type them in.
//
// Each text line is "NUMBER TEXT": blanks before and after the number are
// the line's own and not stored. Lines of nothing but blanks are passed
// over; a line may end in CR LF. In TEXT:
// - Outside strings and after no REM, a keyword in any letter case, as a
//   whole word (no letter, digit, "_" or "$" just before it, nor a {N} of
//   one; no letter, digit or "_" just after it, nor "$" after one that ends
//   in a letter: "a$TO" and "AT$" are names), becomes its token: spelled as
//   the keyword lists spell it, with any run of blanks or none between the
//   words of a keyword of two ("DEF PROC", "DEFPROC"), or as the SAM lists
//   GOTO and GOSUB ("GO TO", "GO SUB"); "<>", "<=" and ">=" wherever they
//   stand; typed INK is PEN's. A keyword glued to digits ("GOTO10") is a
//   name, with a warning.
// - No blank typed beside a keyword that the listing spaces is stored (the
//   SAM's LIST and ours put their own there); any other blank is. {32}
//   stores a blank anywhere.
// - Each number typed (decimal digits, "&" and hex digits, BIN and its
//   digits) is followed by its hidden form: a small integer for a whole
//   number from 0 to 65535, else the float nearest it; digits after BIN
//   that are not binary mean their decimal value. A form given after the
//   digits, past any blanks, is stored instead, where it stands: "[=VALUE]"
//   the form of VALUE, "[#HEX]" the five bytes HEX spells. Given right
//   after a name's characters ("d1[=1]"), it follows the name; given after
//   anything else of a statement but a keyword, it stands alone.
// - A procedure's name called at the start of a statement (at the line's
//   start, after ":", THEN or ELSE; not followed by "=" or "(", not ending
//   in "$") is followed by the slot 14 253 253 253 0 0 (never run), a name
//   after FN by 14 254 254 253 0 0, each parameter of DEF FN by 14 and five
//   zeros (basic_slots.hpp).
// - {N} is the byte N (0 to 255), a token's too, anywhere, and nothing
//   more; "£" is 0x60 and "©" 0x7F. Control codes take their operands from
//   the characters after them, as the listing shows them; where the line
//   ends among them, the last {13} is its end. Any other byte is stored as
//   it stands.
// - IF with THEN after it on its line (a short IF) and ELSE after one get
//   the bytes of the short forms; any other IF and ELSE the long ones.
// Each line is stored as its number (high byte first), its length (low
// byte first, counting the text and the 13 that ends it), the text, 13.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace samdsk {

// A name the text spells as a keyword glued to digits ("GOTO10"): a name,
// as the whole-word rule says, though its writer may have meant a keyword.
struct BasicTextWarning {
  std::size_t textLine = 0;  // the line of the text, from 1
  long lineNumber = 0;       // the program line's number
  std::string name;          // "GOTO10"

  bool operator==(const BasicTextWarning&) const = default;
};

// A program as SAVE leaves a BASIC file's body when the program has no
// variables: its lines, the end marker 255, the numeric variables' area of
// 92 bytes a program saved without variables holds, then 512 zero bytes of
// gap. The three lengths are the ones the directory records.
struct TokenisedProgram {
  std::string body;
  std::size_t programLength = 0;           // the lines and the end marker
  std::size_t numericVariablesEnd = 0;     // ... and the numeric variables
  std::size_t gapEnd = 0;                  // ... and the gap: the body's length
  std::vector<BasicTextWarning> warnings;  // in text order
};

// Why a text did not tokenise, and where.
struct BasicTextError {
  enum class Kind {
    kNoLineNumber,          // the line does not start with a number
    kLineNumberTooLarge,    // the number is over 65279
    kLineNumberRepeated,    // the number is the one of the line before
    kLineNumberOutOfOrder,  // the number is below the one of the line before
    kNotAByte,              // a {N} whose N is not digits or is over 255
    kNumberTooLarge,        // a number beyond SAM BASIC's largest
    kNotANumber,            // a [=VALUE] whose VALUE is no decimal number
    kNotFormBytes,          // a [#HEX] whose HEX is not 10 hex digits
    kMisplacedForm,         // a form at the line's start or right after a keyword
    kLineTooLong,           // the stored line would be over 65535 bytes
  };
  Kind kind = Kind::kNoLineNumber;
  std::size_t textLine = 0;     // the line of the text, from 1
  long lineNumber = 0;          // the program line's number, where there is one
  long previousLineNumber = 0;  // for kLineNumberRepeated and kLineNumberOutOfOrder
  std::string written;          // for kNotAByte ... kMisplacedForm: what the text has
  std::size_t length = 0;       // for kLineTooLong: the bytes the line would take

  bool operator==(const BasicTextError&) const = default;
};

using TokeniseResult = std::variant<TokenisedProgram, BasicTextError>;

// Tokenises a whole text; the first error stops it.
TokeniseResult tokeniseBasicText(std::string_view text);

// One line's text, the part after its number, as it is stored, with where
// the tokeniser wrote forms of its own; the listing reads its lines back
// through it to see that they give back their bytes.
struct TokenisedLineText {
  std::string stored;                           // with the 13 that ends it
  std::vector<std::size_t> forms;               // where each 14 of a form written stands
  std::vector<std::size_t> slots;               // those of them that are slots after names
  std::vector<std::string> namesGluedToDigits;  // as in BasicTextWarning
};
// Why one line's text did not tokenise, and where in it.
struct LineFault {
  BasicTextError::Kind kind;
  std::string written;
  std::size_t at = 0;  // in the line's text
};
std::variant<TokenisedLineText, LineFault> tokeniseLineText(std::string_view text);
// The same into `into`, whose room is used again; the fault, if any.
std::optional<LineFault> tokeniseLineText(std::string_view text, TokenisedLineText& into);

// The warning as a person reads it, without the line of the text: "GOTO10
// is read as a name".
std::string describeTextWarning(const BasicTextWarning& warning);

// The error as a person reads it, without the line of the text: "line 20
// comes after line 30".
std::string describeTextError(const BasicTextError& error);

}  // namespace samdsk
