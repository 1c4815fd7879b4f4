#pragma once
// SAM BASIC keyword tokens and their words. In a program's text a byte from
// 133 to 254 stands for a keyword of the main list, and the byte 255 is a
// prefix that makes the next byte (38 to 132) a keyword of the prefixed list
// (mostly functions and operators). KeywordTables turns such a byte into its
// word, puts spaces around it by the line-start flag and prints it.

#include <string_view>

#include "render/mirrored_output.hpp"
#include "render/render_state.hpp"

namespace samdsk {

// Token bytes and the spacing rules of the two lists.
namespace token {
inline constexpr int kFirstMain = 133;  // main entry i serves byte 132 + i
inline constexpr int kLastMain = 254;
inline constexpr int kPrefix = 255;
inline constexpr int kFirstPrefixed = 38;  // prefixed entry j serves byte 37 + j
inline constexpr int kLastPrefixed = 132;
inline constexpr int kMainEntries = kLastMain - kFirstMain + 1;              // 122
inline constexpr int kPrefixedEntries = kLastPrefixed - kFirstPrefixed + 1;  // 95
inline constexpr int kLastMainEntryWithLeadingSpace = 11;                    // "STEP"
inline constexpr int kLastSpacedPrefixedEntry = 91;  // "AND"; the operators after it are bare
}  // namespace token

class KeywordTables {
 public:
  // Main-list entry i (1..122), or an empty word outside that range.
  static std::string_view mainWord(int entry);
  // Prefixed-list entry j (1..95), or an empty word outside that range.
  static std::string_view prefixedWord(int entry);

  // The keywords print through `output` and read and set the prefix and
  // line-start flags of `state`.
  KeywordTables(MirroredOutput& output, RenderState& state) : output_(output), state_(state) {}

  // For a byte of 133 to 254: its main-list word with a trailing space, and a
  // leading one for entries 1 to 11 when the line-start flag is 0; the flag
  // becomes 1. For 255: only the prefix flag becomes 1. Printer failures are
  // raised through.
  void mainKeyword(int byte);

  // For the byte after a prefix (any value): clears the prefix flag; for 38
  // to 132 prints the prefixed word, spaced like a main-list word of entries
  // 1 to 11 for entries 1 to 91, bare and leaving the flag alone for the four
  // operators. Other bytes print nothing.
  void prefixedKeyword(int byte);

 private:
  MirroredOutput& output_;
  RenderState& state_;
};

}  // namespace samdsk
