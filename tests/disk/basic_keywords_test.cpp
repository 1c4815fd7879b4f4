#include "disk/basic/basic_keywords.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

using samdsk::keywords::keywordAt;
using samdsk::keywords::mainWord;
using samdsk::keywords::prefixedWord;
using samdsk::keywords::Token;

// The two lists as SAM BASIC numbers them, written out here on their own so
// that a slip in the program's tables shows as a difference.
constexpr std::array<std::string_view, 122> kExpectedMain{
    // 1-10, bytes 133-142
    "USING", "WRITE", "AT", "TAB", "OFF", "WHILE", "UNTIL", "LINE", "THEN", "TO",
    // 11-20, bytes 143-152
    "STEP", "DIR", "FORMAT", "ERASE", "MOVE", "SAVE", "LOAD", "MERGE", "VERIFY", "OPEN",
    // 21-30, bytes 153-162
    "CLOSE", "CIRCLE", "PLOT", "LET", "BLITZ", "BORDER", "CLS", "PALETTE", "PEN", "PAPER",
    // 31-40, bytes 163-172
    "FLASH", "BRIGHT", "INVERSE", "OVER", "FATPIX", "CSIZE", "BLOCKS", "MODE", "GRAB", "PUT",
    // 41-50, bytes 173-182
    "BEEP", "SOUND", "NEW", "RUN", "STOP", "CONTINUE", "CLEAR", "GOTO", "GOSUB", "RETURN",
    // 51-60, bytes 183-192
    "REM", "READ", "DATA", "RESTORE", "PRINT", "LPRINT", "LIST", "LLIST", "DUMP", "FOR",
    // 61-70, bytes 193-202
    "NEXT", "PAUSE", "DRAW", "DEFAULT", "DIM", "INPUT", "RANDOMIZE", "DEF FN", "DEF KEYCODE",
    "DEF PROC",
    // 71-80, bytes 203-212
    "END PROC", "RENUM", "DELETE", "REF", "COPY", "xx", "KEYIN", "LOCAL", "LOOP IF", "DO",
    // 81-90, bytes 213-222
    "LOOP", "EXIT IF", "IF", "IF", "ELSE", "ELSE", "END IF", "KEY", "ON ERROR", "ON",
    // 91-100, bytes 223-232
    "GET", "OUT", "POKE", "DPOKE", "RENAME", "CALL", "ROLL", "SCROLL", "SCREEN", "DISPLAY",
    // 101-110, bytes 233-242
    "BOOT", "LABEL", "FILL", "WINDOW", "AUTO", "POP", "RECORD", "DEVICE", "PROTECT", "HIDE",
    // 111-120, bytes 243-252
    "ZAP", "POW", "BOOM", "ZOOM", "BACKUP", "TIME", "DATE", "ALTER", "SORT", "JOIN",
    // 121-122, bytes 253-254
    "EDIT", "xx"};

// In a program these bytes follow a 255. Without it, bytes such as 38 to 126 would read as
// ordinary characters.
constexpr std::array<std::string_view, 95> kExpectedPrefixed{
    // 1-10, bytes 38-47
    "EXIT PROC", "EXIT DO", "EXIT FOR", "LOCN", "xx", "EQU", "TICS", "SHIFT$", "SVAL$", "USING$",
    // 11-20, bytes 48-57
    "TIME$", "DATE$", "INP$", "DIR$", "FSTAT", "DSTAT", "FPAGES", "SCRAD", "INARRAY", "xx",
    // 21-30, bytes 58-67
    "xx", "PI", "RND", "POINT", "FREE", "LENGTH", "ITEM", "ATTR", "FN", "BIN",
    // 31-40, bytes 68-77
    "XMOUSE", "YMOUSE", "XPEN", "YPEN", "RAMTOP", "xx", "INSTR", "INKEY$", "SCREEN$", "MEM$",
    // 41-50, bytes 78-87
    "xx", "PATH$", "STRING$", "xx", "xx", "SIN", "COS", "TAN", "ASN", "ACS",
    // 51-60, bytes 88-97
    "ATN", "LN", "EXP", "ABS", "SGN", "SQR", "INT", "USR", "IN", "PEEK",
    // 61-70, bytes 98-107
    "DPEEK", "DVAR", "SVAR", "BUTTON", "EOF", "PTR", "XVAR", "UDG", "NVAL", "LEN",
    // 71-80, bytes 108-117
    "CODE", "VAL$", "VAL", "TRUNC$", "CHR$", "STR$", "BIN$", "HEX$", "USR$", "xx",
    // 81-90, bytes 118-127
    "NOT", "xx", "xx", "xx", "MOD", "DIV", "BOR", "xx", "BAND", "OR",
    // 91-95, bytes 128-132
    "AND", "<>", "<=", ">=", "-"};

// Entries count from 1. The numbers just outside the list, 0 and 123, must give an empty word
// rather than read beyond the table.
TEST(BasicKeywords, MainListMatchesSamBasicEntryByEntry) {
  for (int entry = 1; entry <= 122; ++entry) {
    EXPECT_EQ(mainWord(entry), kExpectedMain[entry - 1]) << "entry " << entry;
  }
  EXPECT_EQ(mainWord(0), "");
  EXPECT_EQ(mainWord(123), "");
}

TEST(BasicKeywords, PrefixedListMatchesSamBasicEntryByEntry) {
  for (int entry = 1; entry <= 95; ++entry) {
    EXPECT_EQ(prefixedWord(entry), kExpectedPrefixed[entry - 1]) << "entry " << entry;
  }
  EXPECT_EQ(prefixedWord(0), "");
  EXPECT_EQ(prefixedWord(96), "");
}

// The reverse lookup: every word of the lists, as typed in either case,
// finds its own token (the first of the two IFs and ELSEs).
TEST(BasicKeywords, EveryWordTypedFindsItsToken) {
  auto lower = [](std::string_view word) {
    std::string text(word);
    // Changes only A to Z, leaving the blanks, dollars and comparison signs in the words as they
    // are.
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
  };
  for (int entry = 1; entry <= 122; ++entry) {
    const std::string_view word = kExpectedMain[entry - 1];
    // "xx" fills entries without a keyword, so there is nothing to find. Entries 84 and 86 are the
    // second IF and ELSE, which a lookup by text cannot reach: IF gives 215 (entry 83), never 216.
    if (word == "xx" || entry == 84 || entry == 86) continue;
    for (const std::string& typed : {std::string(word), lower(word)}) {
      // The colon ends the word without being part of it, so the length must still equal the
      // word's own.
      const auto found = keywordAt(typed + ":");
      // Stops here on a miss, since the next lines dereference the result.
      ASSERT_TRUE(found.has_value()) << typed;
      EXPECT_EQ(found->token, (Token{false, static_cast<unsigned char>(132 + entry)})) << typed;
      EXPECT_EQ(found->length, word.size()) << typed;
    }
  }
  // Stops at 94 because entry 95 is the minus sign, which is not turned into a token when typed.
  for (int entry = 1; entry <= 94; ++entry) {
    const std::string_view word = kExpectedPrefixed[entry - 1];
    if (word == "xx") continue;
    const auto found = keywordAt(lower(word) + " ");
    ASSERT_TRUE(found.has_value()) << word;
    EXPECT_EQ(found->token, (Token{true, static_cast<unsigned char>(37 + entry)})) << word;
    EXPECT_EQ(found->length, word.size()) << word;
  }
}

TEST(BasicKeywords, TypedWordsMatchWholeAndLongestFirst) {
  const struct {
    const char* text;
    std::optional<Token> token;  // none: no keyword
    std::size_t length = 0;
  } cases[] = {
      {"PRINTER", std::nullopt},
      {"GOTO10", std::nullopt},
      {"TO_", std::nullopt},
      {"AT$", std::nullopt},  // a string's name
      {"CHR$(", Token{true, 112}, 4},
      {"SCREEN$ 1", Token{true, 76}, 7},
      {"SCREEN 1", Token{false, 231}, 6},
      {"ON ERROR GOTO", Token{false, 221}, 8},
      {"ON ERRORS", Token{false, 222}, 2},
      {"Loop If", Token{false, 211}, 7},
      {"def proc", Token{false, 202}, 8},
      // Every spelling in use: the SAM's own GO TO and GO SUB, and the
      // words of two with several blanks or none between them.
      {"GO TO 10", Token{false, 180}, 5},
      {"go  sub 20", Token{false, 181}, 7},
      {"GOTO 10", Token{false, 180}, 4},
      {"DEFPROC x", Token{false, 202}, 7},
      {"def   proc", Token{false, 202}, 10},
      {"ON  ERROR", Token{false, 221}, 9},
      {"endif", Token{false, 219}, 5},
      {"EXIT  FOR", Token{true, 40}, 9},
      {"DefKeyCode", Token{false, 201}, 10},
      {"GO", std::nullopt},
      {"GO TO10", std::nullopt},  // TO glued to digits is no word, and GO alone none
      {"GO TOTAL", std::nullopt},
      {"DEF", std::nullopt},
      {"ink 2", Token{false, 161}, 3},  // typed INK is PEN
      {"<>1", Token{true, 129}, 2},
      {">=", Token{true, 131}, 2},
      {"<", std::nullopt},
      {"-1", std::nullopt},  // minus is the character
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = keywordAt(c.text);
    ASSERT_EQ(found.has_value(), c.token.has_value()) << c.text;
    if (!found) continue;
    EXPECT_EQ(found->token, *c.token) << c.text;
    EXPECT_EQ(found->length, c.length) << c.text;
  }
}

}  // namespace
