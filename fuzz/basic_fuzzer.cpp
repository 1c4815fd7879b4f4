// libFuzzer target: the BASIC lister and the walk of a program's lines on
// arbitrary program bodies. The first three bytes are the recorded program
// length (low byte first), bit 0 of the fourth shows the hidden numbers, and
// the rest is the body (basic_input.hpp). The listing with the hidden
// numbers must read back as the lines it lists, byte for byte but for the
// slots after names, on every body a SAM could hold. A broken invariant
// aborts the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "basic_input.hpp"
#include "disk/basic/basic_listing.hpp"
#include "disk/basic/basic_program.hpp"
#include "disk/basic/basic_tokeniser.hpp"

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

// A body a SAM could hold: whole lines, each ending in 13; no 14 with fewer
// than five bytes after it in its line; no 255 before a byte that is no
// prefixed token's; nothing after the end marker.
bool isSamBody(const samdsk::BasicProgramWalk& walk, std::string_view body) {
  if (walk.structureBreak || !walk.endMarker || *walk.endMarker + 1 != body.size()) return false;
  for (const samdsk::BasicProgramLine& line : walk.lines) {
    const std::string_view text = line.text;
    if (text.empty() || text.back() != '\r') return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte == 0x0E && at + 5 >= text.size()) return false;
      if (byte == 0xFF) {
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (next < 38 || next > 132) return false;
      }
    }
  }
  return true;
}

// Where the tokeniser wrote a slot after a name, the stored line may hold
// any form: a run program's cache.
bool sameButForSlots(std::string_view stored, const samdsk::TokenisedLineText& again) {
  if (stored.size() != again.stored.size()) return false;
  std::size_t slot = 0;
  for (std::size_t at = 0; at < stored.size(); ++at) {
    if (slot < again.slots.size() && again.slots[slot] == at) {
      ++slot;
      if (stored[at] != 0x0E) return false;
      at += 5;
      continue;
    }
    if (stored[at] != again.stored[at]) return false;
  }
  return true;
}

// Each line of the listing with hidden numbers, its number and its text,
// tokenised again.
void checkReadsBack(const samdsk::BasicProgramWalk& walk, const samdsk::BasicListing& listing) {
  for (std::size_t i = 0; i < walk.lines.size(); ++i) {
    const std::string& line = listing.lines[i];
    if (std::stol(line.substr(0, 5)) != walk.lines[i].number) {
      violated("a line listed under another number", line);
    }
    const auto again = samdsk::tokeniseLineText(std::string_view(line).substr(6));
    const auto* text = std::get_if<samdsk::TokenisedLineText>(&again);
    if (text == nullptr) violated("a listed line that does not tokenise", line);
    if (!sameButForSlots(walk.lines[i].text, *text)) {
      violated("a listed line that does not read back as its bytes", line);
    }
  }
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
  if (input.showHiddenNumbers && isSamBody(walk, input.body)) checkReadsBack(walk, listing);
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
