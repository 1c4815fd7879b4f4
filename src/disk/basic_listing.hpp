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
// 0x7F as "©" everywhere. A "[" that a statement shows just before "=" shows
// as {91}, since "[=" is how a hidden number shows. The text is UTF-8, and
// tokeniseBasicText (basic_tokeniser.hpp) reads it back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/basic_program.hpp"

namespace samdsk {

struct BasicListingOptions {
  // Shows each hidden number whose value differs from what the number typed
  // before it means (decimal digits, "&" and hex digits, BIN and binary
  // digits), or that has no number before it, right after the number, as
  // "10[=20]".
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
