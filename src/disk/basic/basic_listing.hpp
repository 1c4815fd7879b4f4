#pragma once
// A SAM BASIC program as a numbered listing: one text line per program line,
// the line number right-aligned in five columns, a space, then the line's
// text with its keywords as words, spaced as the dialogue spaces them.
//
// In the text, outside strings and remarks, 14 and five bytes is the hidden
// form of the number just typed, or a slot after a procedure or function
// name; it is left out. Every byte below 32 or above 127 that is no keyword,
// and "{" itself, shows as {N}, N in decimal (basic_text.hpp), in strings,
// remarks and control codes (16 to 21 with one operand byte, 22 and 23 with
// two) and their operands too; the SAM character set's 0x60 shows as "£" and
// 0x7F as "©" everywhere. The text is UTF-8, and tokeniseBasicText
// (basic_tokeniser.hpp) reads it back as the lines it lists, but for the
// hidden forms, which it makes again from the digits.
//
// So that it does, the text departs from the dialogue's where the bytes
// would read back as others: a keyword straight after a name's characters
// gets a blank ("trim REF"); a stored blank beside a keyword the dialogue
// spaces, or at the start of a line's text, shows as {32}, as the
// tokeniser stores no typed blank there; a keyword that would read as the
// second word of a keyword of two with the word before it ("go" then TO)
// shows as {N}; a "[" before "=" or "#" shows as {91}, as "[=" and "[#"
// open a form. Each line is read back as it is listed, and a piece of it
// that still reads as other bytes (a short IF with no THEN, which the
// tokeniser writes as the long one) shows as its bytes in {N}.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/basic/basic_program.hpp"

namespace samdsk {

struct BasicListingOptions {
  // Shows every form the tokeniser would not write from the text, where it
  // stands: "10[=20]" where it writes those five bytes for the value shown,
  // "10[#8420000000]" (the bytes in hex) where it writes others for it,
  // "d1[=1]" after a name's characters, and {N} for each of its bytes where
  // no form can be given (at a line's start, right after a keyword); {N}
  // for the first character of digits that hold no form, and of a name the
  // tokeniser would give a slot the line does not hold. Tokenised again,
  // such a listing gives back the lines byte for byte, but for the slots
  // after names, which come back as a program that never ran holds them.
  bool showHiddenNumbers = false;
};

struct BasicListing {
  std::vector<std::string> lines;                     // without line ends
  std::optional<BasicStructureBreak> structureBreak;  // none when the program is whole
};

// Lists the program in `body` (the file's data without its 9-byte header,
// cut to the recorded file length) line by line as walkBasicProgram finds
// the lines, with its recorded program length `programLength` checked when
// given. When the structure breaks, the listing holds every line met before
// the break, then what there is of a line cut short, and says where it
// broke. Never fails.
BasicListing listBasicProgram(std::string_view body, std::optional<std::size_t> programLength,
                              BasicListingOptions options = {});

}  // namespace samdsk
