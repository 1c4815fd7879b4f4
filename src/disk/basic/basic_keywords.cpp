#include "disk/basic/basic_keywords.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/ascii.hpp"
#include "disk/basic/basic_text.hpp"

namespace samdsk::keywords {
namespace {

using basic_text::isLetter;
using basic_text::isWordCharacter;

// Entry i serves the byte 132 + i. "IF" and "ELSE" stand twice, each copy under
// a byte of its own; "xx" marks bytes that name no keyword and is printed as
// it stands.
// clang-format off
constexpr std::array<std::string_view, token::kMainEntries> kMainWords{
    // entries 1-10, bytes 133-142
    "USING", "WRITE", "AT", "TAB", "OFF", "WHILE", "UNTIL", "LINE", "THEN", "TO",
    // entries 11-20, bytes 143-152
    "STEP", "DIR", "FORMAT", "ERASE", "MOVE", "SAVE", "LOAD", "MERGE", "VERIFY", "OPEN",
    // entries 21-30, bytes 153-162
    "CLOSE", "CIRCLE", "PLOT", "LET", "BLITZ", "BORDER", "CLS", "PALETTE", "PEN", "PAPER",
    // entries 31-40, bytes 163-172
    "FLASH", "BRIGHT", "INVERSE", "OVER", "FATPIX", "CSIZE", "BLOCKS", "MODE", "GRAB", "PUT",
    // entries 41-50, bytes 173-182
    "BEEP", "SOUND", "NEW", "RUN", "STOP", "CONTINUE", "CLEAR", "GOTO", "GOSUB", "RETURN",
    // entries 51-60, bytes 183-192
    "REM", "READ", "DATA", "RESTORE", "PRINT", "LPRINT", "LIST", "LLIST", "DUMP", "FOR",
    // entries 61-70, bytes 193-202
    "NEXT", "PAUSE", "DRAW", "DEFAULT", "DIM", "INPUT", "RANDOMIZE", "DEF FN", "DEF KEYCODE",
    "DEF PROC",
    // entries 71-80, bytes 203-212
    "END PROC", "RENUM", "DELETE", "REF", "COPY", "xx", "KEYIN", "LOCAL", "LOOP IF", "DO",
    // entries 81-90, bytes 213-222
    "LOOP", "EXIT IF", "IF", "IF", "ELSE", "ELSE", "END IF", "KEY", "ON ERROR", "ON",
    // entries 91-100, bytes 223-232
    "GET", "OUT", "POKE", "DPOKE", "RENAME", "CALL", "ROLL", "SCROLL", "SCREEN", "DISPLAY",
    // entries 101-110, bytes 233-242
    "BOOT", "LABEL", "FILL", "WINDOW", "AUTO", "POP", "RECORD", "DEVICE", "PROTECT", "HIDE",
    // entries 111-120, bytes 243-252
    "ZAP", "POW", "BOOM", "ZOOM", "BACKUP", "TIME", "DATE", "ALTER", "SORT", "JOIN",
    // entries 121-122, bytes 253-254
    "EDIT", "xx",
};
// clang-format on

// Entry j serves the byte 37 + j after the prefix 255.
// clang-format off
constexpr std::array<std::string_view, token::kPrefixedEntries> kPrefixedWords{
    // entries 1-10, bytes 38-47
    "EXIT PROC", "EXIT DO", "EXIT FOR", "LOCN", "xx", "EQU", "TICS", "SHIFT$", "SVAL$", "USING$",
    // entries 11-20, bytes 48-57
    "TIME$", "DATE$", "INP$", "DIR$", "FSTAT", "DSTAT", "FPAGES", "SCRAD", "INARRAY", "xx",
    // entries 21-30, bytes 58-67
    "xx", "PI", "RND", "POINT", "FREE", "LENGTH", "ITEM", "ATTR", "FN", "BIN",
    // entries 31-40, bytes 68-77
    "XMOUSE", "YMOUSE", "XPEN", "YPEN", "RAMTOP", "xx", "INSTR", "INKEY$", "SCREEN$", "MEM$",
    // entries 41-50, bytes 78-87
    "xx", "PATH$", "STRING$", "xx", "xx", "SIN", "COS", "TAN", "ASN", "ACS",
    // entries 51-60, bytes 88-97
    "ATN", "LN", "EXP", "ABS", "SGN", "SQR", "INT", "USR", "IN", "PEEK",
    // entries 61-70, bytes 98-107
    "DPEEK", "DVAR", "SVAR", "BUTTON", "EOF", "PTR", "XVAR", "UDG", "NVAL", "LEN",
    // entries 71-80, bytes 108-117
    "CODE", "VAL$", "VAL", "TRUNC$", "CHR$", "STR$", "BIN$", "HEX$", "USR$", "xx",
    // entries 81-90, bytes 118-127
    "NOT", "xx", "xx", "xx", "MOD", "DIV", "BOR", "xx", "BAND", "OR",
    // entries 91-95, bytes 128-132
    "AND", "<>", "<=", ">=", "-",
};
// clang-format on

// Room for the longest word with a space on either side.
constexpr std::size_t longestWord(std::span<const std::string_view> words) {
  std::size_t longest = 0;
  for (std::string_view word : words) longest = word.size() > longest ? word.size() : longest;
  return longest;
}
constexpr std::size_t kSpacedWordLength =
    2 + std::max(longestWord(kMainWords), longestWord(kPrefixedWords));

// A word with a space on either side, made once at compile time: a keyword
// is shown as a slice of it, with or without either space, and costs no
// string building.
struct SpacedWordBytes {
  std::array<char, kSpacedWordLength> bytes{};
  std::size_t wordLength = 0;

  std::string_view slice(bool leadingSpace, bool trailingSpace) const {
    return {bytes.data() + (leadingSpace ? 0 : 1),
            wordLength + (leadingSpace ? 1 : 0) + (trailingSpace ? 1 : 0)};
  }
};

template <std::size_t N>
constexpr std::array<SpacedWordBytes, N> spaced(const std::array<std::string_view, N>& words) {
  std::array<SpacedWordBytes, N> spacedWords{};
  for (std::size_t i = 0; i < N; ++i) {
    SpacedWordBytes& word = spacedWords[i];
    word.wordLength = words[i].size();
    word.bytes[0] = ' ';
    std::copy(words[i].begin(), words[i].end(), word.bytes.begin() + 1);
    word.bytes[word.wordLength + 1] = ' ';
  }
  return spacedWords;
}

constexpr std::array<SpacedWordBytes, token::kMainEntries> kSpacedMainWords = spaced(kMainWords);
constexpr std::array<SpacedWordBytes, token::kPrefixedEntries> kSpacedPrefixedWords =
    spaced(kPrefixedWords);

// Typed words that the lists do not spell: INK is stored as PEN.
constexpr std::string_view kTypedInk = "INK";
constexpr int kPenEntry = 29;
// How the SAM lists GOTO and GOSUB: "GO TO", "GO SUB".
constexpr std::string_view kSamGoTo = "GO TO";
// The prefixed entry of "-": minus is typed as the character.
constexpr int kMinusEntry = 95;

// A word's letters in upper case, without blanks, in room of its own: no
// keyword has more than kLongestSpelling letters.
class UpperLetters {
 public:
  static constexpr std::size_t kLongestSpelling = 15;

  explicit UpperLetters(std::string_view spelling) {
    for (char c : spelling) {
      if (c == ' ') continue;
      if (length_ == kLongestSpelling) {
        tooLong_ = true;
        return;
      }
      letters_[length_++] = ascii::toUpper(c);
    }
  }
  UpperLetters& append(std::string_view more) {
    for (char c : more) {
      if (tooLong_ || length_ == kLongestSpelling) {
        tooLong_ = true;
        break;
      }
      letters_[length_++] = ascii::toUpper(c);
    }
    return *this;
  }
  // None where the letters are more than any keyword has.
  std::optional<std::string_view> view() const {
    if (tooLong_) return std::nullopt;
    return std::string_view(letters_.data(), length_);
  }

 private:
  std::array<char, kLongestSpelling> letters_{};
  std::size_t length_ = 0;
  bool tooLong_ = false;
};

// Every keyword's spelling, in upper case, with its token: the reverse of
// the two lists, made once. A keyword of two words is also spelled as one
// ("DEFPROC"), and GOTO and GOSUB as the SAM itself lists them, in two
// ("GO TO"); both are kept without their blank, as the letters of a word
// and the letters after the blanks after it are looked up together.
const std::unordered_map<std::string_view, Token>& tokensBySpelling() {
  static const std::deque<std::string> spellings = [] {
    std::deque<std::string> all;
    auto spell = [&all](std::string_view word) {
      std::string letters;
      for (char c : word) {
        if (c != ' ') letters += c;
      }
      all.push_back(std::move(letters));
    };
    for (std::string_view word : kMainWords) spell(word);
    for (std::string_view word : kPrefixedWords) spell(word);
    spell(kTypedInk);
    return all;
  }();
  static const std::unordered_map<std::string_view, Token> tokens = [] {
    std::unordered_map<std::string_view, Token> spelled;
    // emplace keeps the first of two entries of one word: the first IF and
    // the first ELSE.
    for (int entry = 1; entry <= token::kMainEntries; ++entry) {
      const std::size_t at = static_cast<std::size_t>(entry - 1);
      if (kMainWords[at] == kUnnamed) continue;
      spelled.emplace(spellings[at],
                      Token{false, static_cast<unsigned char>(token::kFirstMain - 1 + entry)});
    }
    for (int entry = 1; entry <= token::kPrefixedEntries; ++entry) {
      const std::size_t at = static_cast<std::size_t>(entry - 1);
      if (kPrefixedWords[at] == kUnnamed || entry == kMinusEntry) continue;
      spelled.emplace(spellings[kMainWords.size() + at],
                      Token{true, static_cast<unsigned char>(token::kFirstPrefixed - 1 + entry)});
    }
    spelled.emplace(spellings.back(),
                    Token{false, static_cast<unsigned char>(token::kFirstMain - 1 + kPenEntry)});
    return spelled;
  }();
  return tokens;
}

// The first words of the keywords of two, in upper case: after one of
// them, the word after the blanks may be its second.
bool isFirstWord(std::string_view letters) {
  static const std::unordered_set<std::string_view> firstWords = [] {
    std::unordered_set<std::string_view> words;
    auto add = [&words](std::string_view word) {
      if (const std::size_t blank = word.find(' '); blank != std::string_view::npos) {
        words.emplace(word.substr(0, blank));
      }
    };
    for (std::string_view word : kMainWords) add(word);
    for (std::string_view word : kPrefixedWords) add(word);
    add(kSamGoTo);
    return words;
  }();
  const UpperLetters upper(letters);
  const std::optional<std::string_view> spelling = upper.view();
  return spelling && firstWords.contains(*spelling);
}

std::size_t lettersEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && isLetter(text[at])) ++at;
  return at;
}

bool followsAsWord(std::string_view text, std::size_t length) {
  if (length >= text.size()) return true;
  const char next = text[length];
  return !(isWordCharacter(next) || (next == '$' && isLetter(text[length - 1])));
}

// The token the letters spell, in any case.
std::optional<Token> tokenSpelled(const UpperLetters& letters) {
  const std::optional<std::string_view> spelling = letters.view();
  if (!spelling) return std::nullopt;
  const auto& tokens = tokensBySpelling();
  const auto found = tokens.find(*spelling);
  if (found == tokens.end()) return std::nullopt;
  return found->second;
}

// The token of `text`'s first `length` characters, when they spell a
// keyword that ends a word there.
std::optional<TypedKeyword> spelledKeyword(std::string_view text, std::size_t length) {
  if (length == 0 || !followsAsWord(text, length)) return std::nullopt;
  const std::optional<Token> token = tokenSpelled(UpperLetters(text.substr(0, length)));
  if (!token) return std::nullopt;
  return TypedKeyword{*token, length};
}

}  // namespace

std::string_view mainWord(int entry) {
  if (entry < 1 || entry > token::kMainEntries) return {};
  return kMainWords[static_cast<std::size_t>(entry - 1)];
}

std::string_view prefixedWord(int entry) {
  if (entry < 1 || entry > token::kPrefixedEntries) return {};
  return kPrefixedWords[static_cast<std::size_t>(entry - 1)];
}

SpacedWord spacedMain(int byte, bool lineStartFlag) {
  const int entry = byte - (token::kFirstMain - 1);
  if (entry < 1 || entry > token::kMainEntries) return {};
  const bool leadingSpace = entry <= token::kLastMainEntryWithLeadingSpace && !lineStartFlag;
  return {kSpacedMainWords[static_cast<std::size_t>(entry - 1)].slice(leadingSpace, true), true};
}

SpacedWord spacedPrefixed(int byte, bool lineStartFlag) {
  if (byte < token::kFirstPrefixed || byte > token::kLastPrefixed) return {};
  const int entry = byte - (token::kFirstPrefixed - 1);
  const SpacedWordBytes& word = kSpacedPrefixedWords[static_cast<std::size_t>(entry - 1)];
  if (entry <= token::kLastSpacedPrefixedEntry) return {word.slice(!lineStartFlag, true), true};
  return {word.slice(false, false), false};
}

std::optional<TypedKeyword> keywordAt(std::string_view text) {
  // The operators of two characters.
  for (int entry = token::kLastSpacedPrefixedEntry + 1; entry < kMinusEntry; ++entry) {
    const std::string_view word = kPrefixedWords[static_cast<std::size_t>(entry - 1)];
    if (text.substr(0, word.size()) == word) {
      return TypedKeyword{
          Token{true, static_cast<unsigned char>(token::kFirstPrefixed - 1 + entry)}, word.size()};
    }
  }
  const std::size_t first = lettersEnd(text, 0);
  if (first == 0) return std::nullopt;
  // Longest first: two words with blanks between, then one with "$", then
  // one without (which may be two words glued).
  if (isFirstWord(text.substr(0, first))) {
    std::size_t second = first;
    while (second < text.size() && text[second] == ' ') ++second;
    if (second > first) {
      const std::size_t end = lettersEnd(text, second);
      if (end > second && followsAsWord(text, end)) {
        UpperLetters spelling(text.substr(0, first));
        spelling.append(text.substr(second, end - second));
        if (const std::optional<Token> token = tokenSpelled(spelling)) {
          return TypedKeyword{*token, end};
        }
      }
    }
  }
  if (first < text.size() && text[first] == '$') {
    if (auto dollar = spelledKeyword(text, first + 1)) return dollar;
  }
  return spelledKeyword(text, first);
}

bool spellsKeyword(std::string_view letters) {
  return tokenSpelled(UpperLetters(letters)).has_value();
}

SpacedWord spacedToken(Token token, bool lineStartFlag) {
  return token.prefixed ? spacedPrefixed(token.byte, lineStartFlag)
                        : spacedMain(token.byte, lineStartFlag);
}

}  // namespace samdsk::keywords
