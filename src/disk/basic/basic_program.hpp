#pragma once
// The line structure of a SAM BASIC program: the one walk over a program's
// lines that both the listing and the damage check read it with.
//
// A program body is its lines, each the number (2 bytes, high first; line 0
// is a line like any other), the length of its text (2 bytes, low first),
// and the text, which ends in 13. Where a line would start, the byte 255
// ends the program; the variables follow it. The recorded program length
// (directory byte 221) counts the lines and the 255, but some real programs
// record 1,024 bytes more: whatever stands between the 255 and the recorded
// length is no line and no damage.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace samdsk {

// Where and how a program's line structure broke.
struct BasicStructureBreak {
  enum class Kind {
    kLineRunsPastBody,        // a line's number and length, or its text, run past the body
    kNoEndMarker,             // the lines fill the body and no 255 ends them
    kProgramLengthBeforeEnd,  // the recorded length does not reach the 255
    kProgramLengthPastBody,   // the recorded length runs past the body
  };
  Kind kind;
  // In the body: where the broken line starts; for kNoEndMarker the body's
  // end; for the two recorded-length kinds, the 255.
  std::size_t offset;
  std::optional<int> lineNumber;  // the broken line's number, when its two bytes are there

  bool operator==(const BasicStructureBreak&) const = default;
};

struct BasicProgramLine {
  int number;
  std::size_t offset;     // in the body, where the line's number starts
  std::string_view text;  // the bytes after its number and length; a broken line's stop at
                          // the body's end
};

struct BasicProgramWalk {
  std::vector<BasicProgramLine> lines;                // every line met, a broken one last
  std::optional<std::size_t> endMarker;               // where the 255 after the last line is
  std::optional<BasicStructureBreak> structureBreak;  // none when the program is whole
};

// Walks the lines of `body`, a file's data after its 9-byte header cut to
// the recorded file length, up to the 255 that ends them. With
// `programLength` (the recorded program length) the walk also checks that
// it ends at or after the 255 and within the body. A line's length field is
// all that says where it ends: a last byte other than 13 is no break. Never
// fails: a break is in the result, with the lines met before it.
BasicProgramWalk walkBasicProgram(std::string_view body, std::optional<std::size_t> programLength);

// The break as the check and the listing both say it, e.g. "the program's
// line 20 at byte 13 runs past the file's 27 bytes". `bodyBytes` and
// `programLength` are those the walk was given.
std::string describeBreak(const BasicStructureBreak& broken, std::size_t bodyBytes,
                          std::optional<std::size_t> programLength);

}  // namespace samdsk
