// libFuzzer target: the BASIC lister and the walk of a program's lines on
// arbitrary program bodies. The first three bytes are the recorded program
// length (low byte first), bit 0 of the fourth shows the hidden numbers, and
// the rest is the body (basic_input.hpp). A broken invariant aborts the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "basic_input.hpp"
#include "disk/basic_listing.hpp"
#include "disk/basic_program.hpp"

namespace {

// The listing's text is printable UTF-8: ASCII from 32 to 126 and the two
// characters of the SAM set that are not ASCII; every other byte went to {N}.
bool isListingText(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte >= 32 && byte < 127) continue;
    if (line.substr(at, 2) == "\u00A3" || line.substr(at, 2) == "\u00A9") {
      ++at;
      continue;
    }
    return false;
  }
  return true;
}

// "NNNNN " with the line number right-aligned, at most 0xFEFF.
bool hasLineNumber(std::string_view line) {
  if (line.size() < 6 || line[5] != ' ' || line[4] == ' ') return false;
  long number = 0;
  bool digits = false;
  for (char c : line.substr(0, 5)) {
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') return false;
    digits = true;
    number = number * 10 + (c - '0');
  }
  return number <= 0xFEFF;
}

[[noreturn]] void violated(const char* what, const std::string& line) {
  std::fprintf(stderr, "samdsk_basic_fuzzer: %s: \"%s\"\n", what, line.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const samdsk::fuzzing::BasicInput input = samdsk::fuzzing::decodeBasicInput({data, size});
  const samdsk::BasicListing listing = samdsk::listBasicProgram(
      input.body, input.programLength, {.showHiddenNumbers = input.showHiddenNumbers});
  for (const std::string& line : listing.lines) {
    if (!hasLineNumber(line)) violated("no line number", line);
    if (!isListingText(line)) violated("a byte that is not listing text", line);
  }
  // Every line takes at least its four header bytes.
  if (listing.lines.size() > input.body.size() / 4 + 1) violated("more lines than bytes", "");
  if (listing.structureBreak && listing.structureBreak->offset > input.body.size()) {
    violated("a break beyond the body", "");
  }
  // The listing lists the lines the walk found, and breaks where it breaks;
  // the walk's lines follow each other, the end marker after the last.
  const samdsk::BasicProgramWalk walk = samdsk::walkBasicProgram(input.body, input.programLength);
  if (walk.lines.size() != listing.lines.size() || walk.structureBreak != listing.structureBreak) {
    violated("the listing and the walk disagree", "");
  }
  std::size_t next = 0;
  for (const samdsk::BasicProgramLine& line : walk.lines) {
    if (line.offset != next) violated("a line where the last did not end", "");
    next = line.offset + 4 + line.text.size();
  }
  if (walk.endMarker &&
      (*walk.endMarker != next || static_cast<unsigned char>(input.body[next]) != 0xFF)) {
    violated("an end marker that is not the 255 after the last line", "");
  }
  using Kind = samdsk::BasicStructureBreak::Kind;
  const bool linesBroke =
      walk.structureBreak && (walk.structureBreak->kind == Kind::kNoEndMarker ||
                              walk.structureBreak->kind == Kind::kLineRunsPastBody);
  if (walk.endMarker.has_value() == linesBroke) violated("an end marker and broken lines", "");
  // The hidden numbers add to lines, never change the line structure.
  const samdsk::BasicListing other = samdsk::listBasicProgram(
      input.body, input.programLength, {.showHiddenNumbers = !input.showHiddenNumbers});
  if (other.lines.size() != listing.lines.size() ||
      other.structureBreak.has_value() != listing.structureBreak.has_value() ||
      (other.structureBreak && other.structureBreak->offset != listing.structureBreak->offset)) {
    violated("the hidden numbers changed the line structure", "");
  }
  return 0;
}
