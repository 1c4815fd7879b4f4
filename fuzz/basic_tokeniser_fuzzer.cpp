// libFuzzer target: the BASIC tokeniser on arbitrary text. Whatever it
// tokenises must be a whole program that our listing reads, and its listing,
// with and without the hidden numbers shown, must tokenise again. For text
// that is typed (printable ASCII, so no {N} and no token bytes as they
// stand), listing what it tokenises to and tokenising that gives a program
// that lists the same; with the hidden numbers shown and no form given
// ("[=N]", "[#HEX]": one given after a procedure's name is its cache, which
// comes back as never run), the very body it gave. A broken invariant
// aborts the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "disk/basic/basic_listing.hpp"
#include "disk/basic/basic_program.hpp"
#include "disk/basic/basic_tokeniser.hpp"

namespace {

[[noreturn]] void violated(const char* what, std::string_view text) {
  std::fprintf(stderr, "samdsk_basic_tokeniser_fuzzer: %s:\n%.*s\n", what,
               static_cast<int>(text.size()), text.data());
  std::abort();
}

std::string listed(const samdsk::TokenisedProgram& program, bool showHiddenNumbers) {
  const samdsk::BasicListing listing = samdsk::listBasicProgram(
      program.body, program.programLength, {.showHiddenNumbers = showHiddenNumbers});
  if (listing.structureBreak) violated("a tokenised program that breaks", program.body);
  std::string text;
  for (const std::string& line : listing.lines) text += line + "\n";
  return text;
}

// Digits that {N} wrote without a hidden form of their own become a number
// when their listing is read: one too large for SAM BASIC, or one whose form
// makes its line too long. Any other fault of a listing is the tokeniser's.
bool mayFailAgain(const samdsk::BasicTextError& error) {
  using Kind = samdsk::BasicTextError::Kind;
  return error.kind == Kind::kNumberTooLarge || error.kind == Kind::kLineTooLong;
}

// Text typed at a keyboard: printable ASCII, no {N}.
bool isTyped(std::string_view text) {
  for (char c : text) {
    if (c != '\n' && (c < ' ' || c > '~' || c == '{')) return false;
  }
  return true;
}

void checkShape(const samdsk::TokenisedProgram& program) {
  const std::string_view body = program.body;
  if (program.gapEnd != body.size() || program.numericVariablesEnd + 512 != program.gapEnd ||
      program.programLength + 92 != program.numericVariablesEnd || program.programLength == 0) {
    violated("areas that do not add up", body);
  }
  if (body.find_first_not_of('\0', program.numericVariablesEnd) != std::string_view::npos) {
    violated("a gap that is not zeros", body);
  }
  const samdsk::BasicProgramWalk walk = samdsk::walkBasicProgram(body, program.programLength);
  if (walk.structureBreak || walk.endMarker != program.programLength - 1) {
    violated("lines that do not end at the end marker", body);
  }
  for (const samdsk::BasicProgramLine& line : walk.lines) {
    if (line.text.empty() || line.text.back() != '\r') violated("a line without its 13", body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const samdsk::TokeniseResult first = samdsk::tokeniseBasicText(text);
  const auto* program = std::get_if<samdsk::TokenisedProgram>(&first);
  if (program == nullptr) {
    if (samdsk::describeTextError(std::get<samdsk::BasicTextError>(first)).empty()) {
      violated("an error without words", text);
    }
    return 0;
  }
  checkShape(*program);
  const bool typed = isTyped(text);
  for (const bool numbers : {false, true}) {
    const std::string listing = listed(*program, numbers);
    const samdsk::TokeniseResult second = samdsk::tokeniseBasicText(listing);
    if (const auto* error = std::get_if<samdsk::BasicTextError>(&second)) {
      if (mayFailAgain(*error)) continue;
      violated("a listing that does not tokenise", listing);
    }
    const auto& again = std::get<samdsk::TokenisedProgram>(second);
    checkShape(again);
    if (!typed) continue;
    if (listed(again, numbers) != listing) {
      violated("a listing whose program lists otherwise", listing);
    }
    if (numbers && text.find('[') == std::string_view::npos && again.body != program->body) {
      violated("typed text whose body does not come back from its listing", listing);
    }
  }
  return 0;
}
