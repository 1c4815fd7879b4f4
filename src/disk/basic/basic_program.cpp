/*
 * Splits a program body into lines by following each line's length field, and puts into words how
 * that structure broke. walkBasicProgram steps from header to header until the end marker or the
 * first line that does not fit, then checks the marker's place against the recorded length.
 * describeBreak needs the same body size and recorded length to word the break.
 */
#include "disk/basic/basic_program.hpp"

namespace samdsk {
namespace {

// Program layout.
constexpr std::size_t kLineNumberBytes = 2;  // high byte first
constexpr std::size_t kLineHeaderBytes = 4;  // the number, then the text's length, low byte first
constexpr unsigned char kEndMarker = 0xFF;   // where a line would start; no line number has
                                             // it as its high byte

unsigned byteAt(std::string_view body, std::size_t at) {
  return static_cast<unsigned char>(body[at]);
}

std::string bytesWord(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

BasicProgramWalk walkBasicProgram(std::string_view body, std::optional<std::size_t> programLength) {
  using Kind = BasicStructureBreak::Kind;
  BasicProgramWalk walk;
  std::size_t at = 0;
  while (true) {
    // A line that runs past the end returns below, so `at` never exceeds the body's size and
    // equality is enough. An empty body stops here.
    if (at == body.size()) {
      walk.structureBreak = BasicStructureBreak{Kind::kNoEndMarker, at, std::nullopt};
      return walk;
    }
    if (byteAt(body, at) == kEndMarker) break;
    std::optional<int> number;
    if (at + kLineNumberBytes <= body.size()) {
      number = static_cast<int>(byteAt(body, at) << 8 | byteAt(body, at + 1));
    }
    if (at + kLineHeaderBytes > body.size()) {
      walk.structureBreak = BasicStructureBreak{Kind::kLineRunsPastBody, at, number};
      return walk;
    }
    const std::size_t length = byteAt(body, at + 2) | byteAt(body, at + 3) << 8;
    const std::size_t textAt = at + kLineHeaderBytes;
    // substr cuts the text at the body's end, so an overlong line is still listed before the check
    // below reports it.
    walk.lines.push_back({*number, at, body.substr(textAt, length)});
    if (length > body.size() - textAt) {
      walk.structureBreak = BasicStructureBreak{Kind::kLineRunsPastBody, at, number};
      return walk;
    }
    at = textAt + length;
  }
  walk.endMarker = at;
  // `at` is an index, so lines and marker take at + 1 bytes: one line with 5 bytes of text puts
  // the marker at 9 and needs a length of at least 10.
  if (programLength && *programLength < at + 1) {
    walk.structureBreak = BasicStructureBreak{Kind::kProgramLengthBeforeEnd, at, std::nullopt};
  } else if (programLength && *programLength > body.size()) {
    walk.structureBreak = BasicStructureBreak{Kind::kProgramLengthPastBody, at, std::nullopt};
  }
  return walk;
}

std::string describeBreak(const BasicStructureBreak& broken, std::size_t bodyBytes,
                          std::optional<std::size_t> programLength) {
  using Kind = BasicStructureBreak::Kind;
  const std::string file = "the file's " + bytesWord(bodyBytes);
  // Used just for the two recorded-length breaks, which the walk sets only when it was given a
  // length.
  const std::string recorded =
      "the program's recorded length of " + bytesWord(programLength.value_or(0));
  switch (broken.kind) {
    case Kind::kLineRunsPastBody:
      return (broken.lineNumber ? "the program's line " + std::to_string(*broken.lineNumber)
                                : std::string("a line of the program")) +
             " at byte " + std::to_string(broken.offset) + " runs past " + file;
    case Kind::kNoEndMarker:
      return "the program's lines fill " + file + " with no end marker (255) after them";
    case Kind::kProgramLengthBeforeEnd:
      return recorded + " ends before its end marker at byte " + std::to_string(broken.offset);
    case Kind::kProgramLengthPastBody:
      return recorded + " runs past " + file;
  }
  return "the program's lines break at byte " + std::to_string(broken.offset);
}

}  // namespace samdsk
