#pragma once
// A SAM BASIC program from text: the inverse of the numbered listing
// (basic_listing.hpp). Text in the listing's own form comes back as the
// program it was listed from, so that listing it again gives the same text;
// other text (keywords in small letters, other spacing) comes back as the
// program it means, whose listing is that text in the listing's form.
//
// Each text line is "NUMBER TEXT": blanks may stand before the number (the
// listing right-aligns it in five columns), and one blank after it belongs
// to it. Lines of nothing but blanks are passed over; a line may end in
// CR LF. In TEXT:
// - Outside strings and after no REM, a keyword spelled as the listing
//   spells it, in any letter case, as a whole word (no letter, digit, "_"
//   or "$" just before it; no letter, digit or "_" just after it, nor "$"
//   after one that ends in a letter: "a$TO" and "AT$" are names) becomes its
//   token; "<>", "<=" and ">=" wherever they stand; typed INK is PEN's. The
//   spaces the listing puts around a keyword are not stored: the blank
//   after it, and one blank before one that the listing puts a blank
//   before. Any other blank is stored.
// - Each number typed (decimal digits, "&" and hex digits, BIN and its
//   digits) is followed by its hidden form: a small integer for a whole
//   number from 0 to 65535, else the float nearest it; digits after BIN
//   that are not binary mean their decimal value. "10[=20]", as `basic
//   --numbers` shows a hidden number that differs from its digits, stores
//   the digits 10 with the form of 20, unless the listing would not show 20
//   beside 10 (then 10's own form); "[=20]" where no name stands just
//   before it stores the form alone. A [=VALUE] parts no words.
// - A procedure's name called at the start of a statement (at the line's
//   start, after ":", THEN or ELSE; not followed by "=" or "(", not ending
//   in "$") is followed by the slot 14 253 253 253 0 0 (never run), a name
//   after FN by 14 254 254 253 0 0, each parameter of DEF FN by 14 and five
//   zeros.
// - {N} is the byte N (0 to 255), a token's too, anywhere; "£" is 0x60 and
//   "©" 0x7F. Control codes take their operands from the characters after
//   them, as the listing shows them; where the line ends among them, the
//   last {13} is its end. Any other byte is stored as it stands.
// - IF with THEN after it on its line (a short IF) and ELSE after one get
//   the bytes of the short forms; any other IF and ELSE the long ones.
// Each line is stored as its number (high byte first), its length (low
// byte first, counting the text and the 13 that ends it), the text, 13.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace samdsk {

// A program as SAVE leaves a BASIC file's body when the program has no
// variables: its lines, the end marker 255, the numeric variables' area of
// 92 bytes a program saved without variables holds, then 512 zero bytes of
// gap. The three lengths are the ones the directory records.
struct TokenisedProgram {
  std::string body;
  std::size_t programLength = 0;        // the lines and the end marker
  std::size_t numericVariablesEnd = 0;  // ... and the numeric variables
  std::size_t gapEnd = 0;               // ... and the gap: the body's length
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
    kLineTooLong,           // the stored line would be over 65535 bytes
  };
  Kind kind = Kind::kNoLineNumber;
  std::size_t textLine = 0;     // the line of the text, from 1
  long lineNumber = 0;          // the program line's number, where there is one
  long previousLineNumber = 0;  // for kLineNumberRepeated and kLineNumberOutOfOrder
  std::string written;          // for kNotAByte and kNumberTooLarge: what the text has
  std::size_t length = 0;       // for kLineTooLong: the bytes the line would take

  bool operator==(const BasicTextError&) const = default;
};

using TokeniseResult = std::variant<TokenisedProgram, BasicTextError>;

// Tokenises a whole text; the first error stops it.
TokeniseResult tokeniseBasicText(std::string_view text);

// The error as a person reads it, without the line of the text: "line 20
// comes after line 30".
std::string describeTextError(const BasicTextError& error);

}  // namespace samdsk
