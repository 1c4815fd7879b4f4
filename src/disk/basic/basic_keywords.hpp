#pragma once
// The SAM BASIC keyword tokens. In a program's text a byte from 133 to 254
// stands for a keyword of the main list, and the byte 255 is a prefix that
// makes the next byte (38 to 132) a keyword of the prefixed list (mostly
// functions and operators). This is the one copy of both lists and of the rule
// that spaces their words; the dialogue prints through it and the BASIC
// listing writes through it, so both show a keyword alike; the tokeniser
// reads typed words back into tokens through it.

#include <cstddef>
#include <optional>
#include <string_view>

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

namespace keywords {

// The word of the entries that name no keyword; the dialogue prints it as it
// stands.
inline constexpr std::string_view kUnnamed = "xx";

// Main-list entry i (1..122), or an empty word outside that range.
std::string_view mainWord(int entry);
// Prefixed-list entry j (1..95), or an empty word outside that range.
std::string_view prefixedWord(int entry);

// A keyword as it is shown: its word with the spaces the rule gives it, as
// one string, and whether showing it sets the line-start flag to 1 (when it
// does not, the flag stays as it was).
struct SpacedWord {
  std::string_view text;
  bool setsLineStart = false;
};

// For a main token byte (133 to 254): the word with a trailing space, and a
// leading one for entries 1 to 11 when the line-start flag is 0; it sets the
// flag. Any other byte: an empty text that leaves the flag alone.
SpacedWord spacedMain(int byte, bool lineStartFlag);

// For the byte after a prefix (38 to 132): entries 1 to 91 spaced like main
// entries 1 to 11, setting the flag; the four operators after them bare,
// leaving it alone. Any other byte: an empty text that leaves the flag alone.
SpacedWord spacedPrefixed(int byte, bool lineStartFlag);

// A keyword's token: a main byte (133 to 254), or the prefix 255 and the
// byte after it (38 to 132).
struct Token {
  bool prefixed = false;
  unsigned char byte = 0;

  bool operator==(const Token&) const = default;
};

// A keyword typed in text: its token and how many characters spell it.
struct TypedKeyword {
  Token token;
  std::size_t length = 0;
};

// The keyword `text` starts with, in any letter case, as a whole word: the
// longest one that no letter, digit or "_" follows, nor "$" when it ends in
// a letter ("AT$" is a name). It is spelled as the lists spell it, with any
// run of blanks, or none, between the words of a keyword of two ("DEF
// PROC", "DEF   PROC", "DEFPROC"), or as the SAM lists GOTO and GOSUB ("GO
// TO", "GO SUB"). Typed "INK" is the token of PEN. The operators "<>", "<="
// and ">=" stand anywhere; "-" is always the character. Where "IF" and
// "ELSE" have two bytes, the first. Whether a letter or digit stands just
// before `text` is the caller's to see. None when no keyword starts `text`.
std::optional<TypedKeyword> keywordAt(std::string_view text);

// Whether `letters` spell a keyword, in any case ("goto", "DefProc"), as a
// word of their own would.
bool spellsKeyword(std::string_view letters);

// The spaced word of a token, as spacedMain and spacedPrefixed give it.
SpacedWord spacedToken(Token token, bool lineStartFlag);

}  // namespace keywords
}  // namespace samdsk
