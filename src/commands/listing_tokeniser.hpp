#pragma once
// What `put --basic` turns a text listing into: a SAM BASIC program as SAVE
// writes one that has no variables.
//
// The tokeniser itself (text to program lines) is reached through one
// replaceable function, listingTokeniser(): put asks it for the lines and
// lays them out as SAVE does around them.

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "common/byte_string.hpp"

namespace samdsk::commands {

// A listing, the form `samdsk basic` prints (with or without --numbers), to
// the program's lines as a SAM keeps them (each its number, the length of
// its text, the text ending in 13), followed by the 0xFF that ends them; or
// why it cannot be made one.
struct ListingRefusal {
  std::string reason;  // e.g. "line 3: no line number"
};
using ListingTokeniser =
    std::function<std::variant<ByteString, ListingRefusal>(std::string_view listing)>;

// The tokeniser `put --basic` uses. Assigning to it plugs in another, as
// tests do; until the disk library's tokeniser is plugged in here, it
// refuses every listing.
ListingTokeniser& listingTokeniser();

// A program as SAVE writes one with no variables: its lines and their 0xFF
// (T1 bytes), the numeric-variables area of 92 bytes a fresh SAM BASIC
// holds (T2), then a gap of 512 zero bytes (T3, the body's length).
struct SavedProgram {
  ByteString body;
  long t1 = 0, t2 = 0, t3 = 0;
};
SavedProgram savedProgram(ByteString lines);

}  // namespace samdsk::commands
