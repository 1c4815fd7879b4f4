#pragma once
// A SAM BASIC program as a numbered listing: one text line per program line,
// the line number right-aligned in five columns, a space, then the line's
// text with its keywords as words, spaced as the dialogue spaces them.
//
// A program body is its lines, each the number (2 bytes, high first), the
// length of the rest (2 bytes, low first) and that many bytes ending in 13;
// then the byte 255; then the variables, which the listing leaves out. The
// recorded program length counts the lines and the 255.
//
// In the text, outside strings and remarks, 14 and five bytes is the hidden
// form of the number just typed, or a slot after a procedure or function
// name; it is left out. Strings, remarks, control codes (16 to 21 with one
// operand byte, 22 and 23 with two) and their operands show every byte below
// 32 or above 127 as {N}, N in decimal; the SAM character set's 0x60 shows
// as "£" and 0x7F as "©" everywhere. The text is UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace samdsk {

// Where the line structure of a program ended before its recorded length.
struct BasicStructureBreak {
  enum class Kind {
    kEndMarkerEarly,  // the byte 255 that ends the lines stands before the recorded end
    kLineHeaderCut,   // fewer than the four bytes of a line's number and length are left
    kLineCut,         // a line's length runs past the end of the program
  };
  Kind kind;
  std::size_t offset;             // in the body: where the broken line or the early 255 starts
  std::optional<int> lineNumber;  // the broken line's number, when its two bytes are there
};

struct BasicListingOptions {
  // Shows each hidden number whose value differs from the digits before it
  // (or that has no digits before it) right after them, as "10[=20]".
  bool showHiddenNumbers = false;
};

struct BasicListing {
  std::vector<std::string> lines;                     // without line ends
  std::optional<BasicStructureBreak> structureBreak;  // none when the lines reach the end
};

// Lists the program in `body` (the file's data without its 9-byte header),
// whose recorded length (lines and end marker) is `programLength`. The lines
// must end where the recorded length puts the end marker; when they break
// before it, the listing holds every whole line before the break, then what
// there is of a line cut short, and says where it broke. Never fails.
BasicListing listBasicProgram(std::string_view body, std::size_t programLength,
                              BasicListingOptions options = {});

// A length or address in the three-byte page form of the directory (the
// program length at byte 221): page * 16384 + (offset & 0x3FFF).
std::size_t pageFormValue(std::uint8_t page, std::uint8_t offsetLow, std::uint8_t offsetHigh);

}  // namespace samdsk
