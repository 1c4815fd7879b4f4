#include "commands/listing_tokeniser.hpp"

#include <array>

namespace samdsk::commands {
namespace {

// The numeric variables SAM BASIC saves with a program that made none of
// its own: 46 bytes of 0xFF, then the system's own entries.
constexpr std::array<unsigned char, 46> kSystemNumericVariables = {
    0x19, 0x00, 0x03, 0x00, 0xff, 0xff, 0x02, 0x08, 0x00, 0x6f, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0xff, 0xff, 0x72, 0x67, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x02, 0x08, 0x00, 0x6f, 0x73, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0xff, 0x72, 0x67, 0x00, 0x00, 0x00, 0x01, 0x00};
constexpr std::size_t kEmptyHashBytes = 46;  // the 0xFF bytes before them
constexpr std::size_t kGapBytes = 512;

// ---- The tokeniser's seam.
// The tokeniser of text listings belongs in the disk library, beside the
// lister it inverts. Plug it in here, as the one initial value below, and
// `put --basic` uses it; nothing else changes.
std::variant<ByteString, ListingRefusal> noTokeniser(std::string_view) {
  return ListingRefusal{"this samdsk cannot tokenise BASIC listings yet"};
}

}  // namespace

ListingTokeniser& listingTokeniser() {
  static ListingTokeniser tokeniser = noTokeniser;
  return tokeniser;
}

SavedProgram savedProgram(ByteString lines) {
  SavedProgram program;
  program.t1 = static_cast<long>(lines.size());
  program.body = std::move(lines);
  program.body.append(kEmptyHashBytes, '\xff');
  program.body.append(kSystemNumericVariables.begin(), kSystemNumericVariables.end());
  program.t2 = static_cast<long>(program.body.size());
  program.body.append(kGapBytes, '\0');
  program.t3 = static_cast<long>(program.body.size());
  return program;
}

}  // namespace samdsk::commands
