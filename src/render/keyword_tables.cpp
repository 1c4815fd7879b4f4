#include "render/keyword_tables.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace samdsk {
namespace {

// Entry i serves the byte 132 + i. "IF" and "ELSE" stand twice, each copy under
// a byte of its own; "xx" marks bytes that name no keyword and is printed as
// it stands.
constexpr std::array<std::string_view, token::kMainEntries> kMainWords{
    "USING",    "WRITE",   "AT",        "TAB",     "OFF",         "WHILE",    "UNTIL",    "LINE",
    "THEN",     "TO",      "STEP",      "DIR",     "FORMAT",      "ERASE",    "MOVE",     "SAVE",
    "LOAD",     "MERGE",   "VERIFY",    "OPEN",    "CLOSE",       "CIRCLE",   "PLOT",     "LET",
    "BLITZ",    "BORDER",  "CLS",       "PALETTE", "PEN",         "PAPER",    "FLASH",    "BRIGHT",
    "INVERSE",  "OVER",    "FATPIX",    "CSIZE",   "BLOCKS",      "MODE",     "GRAB",     "PUT",
    "BEEP",     "SOUND",   "NEW",       "RUN",     "STOP",        "CONTINUE", "CLEAR",    "GOTO",
    "GOSUB",    "RETURN",  "REM",       "READ",    "DATA",        "RESTORE",  "PRINT",    "LPRINT",
    "LIST",     "LLIST",   "DUMP",      "FOR",     "NEXT",        "PAUSE",    "DRAW",     "DEFAULT",
    "DIM",      "INPUT",   "RANDOMIZE", "DEF FN",  "DEF KEYCODE", "DEF PROC", "END PROC", "RENUM",
    "DELETE",   "REF",     "COPY",      "xx",      "KEYIN",       "LOCAL",    "LOOP IF",  "DO",
    "LOOP",     "EXIT IF", "IF",        "IF",      "ELSE",        "ELSE",     "END IF",   "KEY",
    "ON ERROR", "ON",      "GET",       "OUT",     "POKE",        "DPOKE",    "RENAME",   "CALL",
    "ROLL",     "SCROLL",  "SCREEN",    "DISPLAY", "BOOT",        "LABEL",    "FILL",     "WINDOW",
    "AUTO",     "POP",     "RECORD",    "DEVICE",  "PROTECT",     "HIDE",     "ZAP",      "POW",
    "BOOM",     "ZOOM",    "BACKUP",    "TIME",    "DATE",        "ALTER",    "SORT",     "JOIN",
    "EDIT",     "xx",
};

// Entry j serves the byte 37 + j after the prefix 255.
constexpr std::array<std::string_view, token::kPrefixedEntries> kPrefixedWords{
    "EXIT PROC", "EXIT DO", "EXIT FOR", "LOCN",   "xx",     "EQU",   "TICS",    "SHIFT$", "SVAL$",
    "USING$",    "TIME$",   "DATE$",    "INP$",   "DIR$",   "FSTAT", "DSTAT",   "FPAGES", "SCRAD",
    "INARRAY",   "xx",      "xx",       "PI",     "RND",    "POINT", "FREE",    "LENGTH", "ITEM",
    "ATTR",      "FN",      "BIN",      "XMOUSE", "YMOUSE", "XPEN",  "YPEN",    "RAMTOP", "xx",
    "INSTR",     "INKEY$",  "SCREEN$",  "MEM$",   "xx",     "PATH$", "STRING$", "xx",     "xx",
    "SIN",       "COS",     "TAN",      "ASN",    "ACS",    "ATN",   "LN",      "EXP",    "ABS",
    "SGN",       "SQR",     "INT",      "USR",    "IN",     "PEEK",  "DPEEK",   "DVAR",   "SVAR",
    "BUTTON",    "EOF",     "PTR",      "XVAR",   "UDG",    "NVAL",  "LEN",     "CODE",   "VAL$",
    "VAL",       "TRUNC$",  "CHR$",     "STR$",   "BIN$",   "HEX$",  "USR$",    "xx",     "NOT",
    "xx",        "xx",      "xx",       "MOD",    "DIV",    "BOR",   "xx",      "BAND",   "OR",
    "AND",       "<>",      "<=",       ">=",     "-",
};

// Room for the longest word with a space on either side.
constexpr std::size_t longestWord(std::span<const std::string_view> words) {
  std::size_t longest = 0;
  for (std::string_view word : words) longest = word.size() > longest ? word.size() : longest;
  return longest;
}
constexpr std::size_t kSpacedWordBytes =
    2 + std::max(longestWord(kMainWords), longestWord(kPrefixedWords));

}  // namespace

std::string_view KeywordTables::mainWord(int entry) {
  if (entry < 1 || entry > token::kMainEntries) return {};
  return kMainWords[static_cast<std::size_t>(entry - 1)];
}

std::string_view KeywordTables::prefixedWord(int entry) {
  if (entry < 1 || entry > token::kPrefixedEntries) return {};
  return kPrefixedWords[static_cast<std::size_t>(entry - 1)];
}

void KeywordTables::mainKeyword(int byte) {
  if (byte == token::kPrefix) {
    state_.prefixFlag = true;
    return;
  }
  const int entry = byte - (token::kFirstMain - 1);
  if (entry < 1 || entry > token::kMainEntries) return;  // the renderer hands over 133..255 only
  const bool leadingSpace = entry <= token::kLastMainEntryWithLeadingSpace && !state_.lineStartFlag;
  printSpaced(mainWord(entry), leadingSpace, true);
  state_.lineStartFlag = true;
}

void KeywordTables::prefixedKeyword(int byte) {
  state_.prefixFlag = false;
  if (byte < token::kFirstPrefixed || byte > token::kLastPrefixed) return;
  const int entry = byte - (token::kFirstPrefixed - 1);
  if (entry <= token::kLastSpacedPrefixedEntry) {
    printSpaced(prefixedWord(entry), !state_.lineStartFlag, true);
    state_.lineStartFlag = true;
  } else {
    printSpaced(prefixedWord(entry), false, false);
  }
}

void KeywordTables::printSpaced(std::string_view word, bool leadingSpace, bool trailingSpace) {
  std::array<char, kSpacedWordBytes> spaced;
  std::size_t length = 0;
  if (leadingSpace) spaced[length++] = ' ';
  for (char c : word) spaced[length++] = c;
  if (trailingSpace) spaced[length++] = ' ';
  output_.text(std::string_view(spaced.data(), length));
}

}  // namespace samdsk
