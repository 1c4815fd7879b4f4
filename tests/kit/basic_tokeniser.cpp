#include "basic_tokeniser.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "keyword_spellings.hpp"

namespace samdsk::imaging {

// Each line of the listing is "NUMBER TEXT". It is stored as the line number
// (two bytes, high first), the length of what follows (two bytes, low first),
// the tokenised text and a final 13. Within the text:
// - Keywords of the main list become one byte 133..254, keywords of the
//   prefixed list the byte 255 and one byte 38..132. The longest keyword that
//   matches wins ("SCREEN$" before "SCREEN", "DEF PROC" before "DEF").
//   Alphabetic keywords match only as whole upper-case words: not inside
//   "TOTAL", not "PRINT" in "PRINTER", not "TIME" in "TIME$"; inner spaces
//   ("LOOP IF") must be exactly one blank.
// - Blanks next to a keyword are dropped, since the keyword word brings its
//   own spacing when listed; blanks around the operators <>, <= and >= are
//   kept, since those are listed without any.
// - A number (digits, an optional fraction and exponent) not glued to a name
//   keeps its digits and is followed by 14 and its five-byte form: 0, 0, low,
//   high, 0 for whole numbers up to 65535; for any other number the form
//   kKnownForms below gives for its text, and none other (see there).
// - Text inside double quotes and everything after REM is kept as typed.
// In the full forms of BasicProgramBuilder, besides:
// - A name at the start of a statement (the line's start, after ":", THEN
//   or ELSE) that is not followed by "=", "(" or "$" is a procedure call and
//   gets 14 and 253 253 253 0 0; a name after FN gets 14 and 254 254 253 0 0;
//   the names between the brackets after DEF FN's name each get 14 and five
//   zeros.
// - "{N}" writes the byte N (0 to 255), in strings and remarks too;
//   "10[=20]" writes the digits 10 and the hidden form of 20, which may be
//   negative (0, 255, then 65536 - |v|, for whole numbers down to -65535).
// - IF with THEN after it on its line is the short IF (216), any other the
//   long one (215); ELSE after a short IF is the short ELSE (218), any
//   other the long one (217).
// Limits: keywords typed in small letters stay text; "-" is never made a
// token; hex and binary literals, line-number ranges and the file
// header of a saved program are not handled.
//
// This builder is the test kit's own reading of the format: it includes
// nothing of the program's and shares none of its code, so that a fixture
// it builds checks the program's lister and tokeniser instead of repeating
// them. A slip the two shared would pass every test. That is why it does
// not encode floats either: every number that is not a whole one from 0 to
// 65535 takes its five bytes from kKnownForms, each worked out by hand, and
// a number missing there is refused. A fixture that needs a new number adds
// its form here, derived the same way.

namespace {

// A float's five bytes are e m1 m2 m3 m4: the value is M * 2^(e - 160),
// where M is the 32-bit number (m1 | 0x80) m2 m3 m4, high byte first, and
// bit 7 of m1 is the sign (set for minus). So e is the one that puts M, the
// value * 2^(160 - e), between 2^31 and 2^32 - 1, and M is that product
// rounded to the nearest whole number; m1 is M's top byte with bit 7 made
// the sign. The text is the number as typed, letter for letter.
struct KnownForm {
  std::string_view text;
  unsigned char bytes[5];
};

constexpr KnownForm kKnownForms[] = {
    // 0.5 = 2^31 * 2^-32: e = 128, M = 0x80000000.
    {"0.5", {0x80, 0x00, 0x00, 0x00, 0x00}},
    {".5", {0x80, 0x00, 0x00, 0x00, 0x00}},
    // 1.5 = 0xC0000000 * 2^-31: e = 129; bit 7 of 0xC0 cleared for plus.
    {"1.5", {0x81, 0x40, 0x00, 0x00, 0x00}},
    // 2.5 = 0xA0000000 * 2^-30: e = 130; bit 7 of 0xA0 stays set for minus.
    {"-2.5", {0x82, 0xA0, 0x00, 0x00, 0x00}},
    // 1.2 * 2^31 = 2576980377.6, nearest 2576980378 = 0x9999999A: e = 129.
    {"1.2", {0x81, 0x19, 0x99, 0x99, 0x9A}},
    // 0.1 * 2^35 = 3435973836.8, nearest 0xCCCCCCCD: e = 125.
    {"0.1", {0x7D, 0x4C, 0xCC, 0xCC, 0xCD}},
    // 0.0015 * 2^41 = 3298534883.328, nearest 0xC49BA5E3: e = 119.
    {"1.5E-3", {0x77, 0x44, 0x9B, 0xA5, 0xE3}},
    // 0.000001 * 2^51 = 2251799813.685..., nearest 0x8637BD06: e = 109.
    {"0.000001", {0x6D, 0x06, 0x37, 0xBD, 0x06}},
    // 10^-7 * 2^55 = 3602879701.896..., nearest 0xD6BF94D6: e = 105.
    {"1E-7", {0x69, 0x56, 0xBF, 0x94, 0xD6}},
    // 10^30 * 2^-68 = 3388131789.017..., nearest 0xC9F2C9CD: e = 228.
    {"1E30", {0xE4, 0x49, 0xF2, 0xC9, 0xCD}},
    // Whole numbers past 65535 are floats too, and exact: 17 bits shifted
    // left by 15 (e = 160 - 15 = 145), 27 bits by 5 (e = 155).
    // 65536 = 0x10000: M = 0x80000000.
    {"65536", {0x91, 0x00, 0x00, 0x00, 0x00}},
    // 70000 = 0x11170: M = 0x88B80000.
    {"70000", {0x91, 0x08, 0xB8, 0x00, 0x00}},
    // 81923 = 0x14003: M = 0xA0018000.
    {"81923", {0x91, 0x20, 0x01, 0x80, 0x00}},
    // 100000 = 0x186A0: M = 0xC3500000.
    {"100000", {0x91, 0x43, 0x50, 0x00, 0x00}},
    // 123456789 = 0x75BCD15: M = 0xEB79A2A0.
    {"123456789", {0x9B, 0x6B, 0x79, 0xA2, 0xA0}},
};

constexpr char kLineEnd = 13;
constexpr unsigned char kShortIf = 216;
constexpr unsigned char kShortElse = 218;
constexpr char kNumberMarker = 14;

struct Keyword {
  std::string_view word;
  std::string bytes;
  bool isOperator;  // listed without spaces, so the blanks around it stay
};

std::vector<Keyword> keywordsLongestFirst() {
  std::vector<Keyword> keywords;
  auto add = [&keywords](std::string_view word, std::string bytes) {
    if (word == "xx" || word == "-") return;
    const bool known = std::any_of(keywords.begin(), keywords.end(),
                                   [word](const Keyword& k) { return k.word == word; });
    if (known) return;
    const bool isOperator = !std::isalpha(static_cast<unsigned char>(word.front()));
    keywords.push_back({word, std::move(bytes), isOperator});
  };
  for (std::size_t i = 0; i < kMainKeywords.size(); ++i) {
    add(kMainKeywords[i], std::string(1, static_cast<char>(kFirstMainToken + i)));
  }
  for (std::size_t j = 0; j < kPrefixedKeywords.size(); ++j) {
    std::string bytes(1, static_cast<char>(kPrefixToken));
    bytes += static_cast<char>(kFirstPrefixedToken + j);
    add(kPrefixedKeywords[j], std::move(bytes));
  }
  std::stable_sort(keywords.begin(), keywords.end(), [](const Keyword& a, const Keyword& b) {
    return a.word.size() > b.word.size();
  });
  return keywords;
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

const Keyword* keywordAt(std::string_view text, std::size_t at) {
  static const std::vector<Keyword> keywords = keywordsLongestFirst();
  for (const Keyword& keyword : keywords) {
    const std::string_view word = keyword.word;
    if (text.substr(at, word.size()) != word) continue;
    if (!keyword.isOperator) {
      if (at > 0 && isNameChar(text[at - 1])) continue;
      const std::size_t end = at + word.size();
      const bool endsInLetter = std::isalpha(static_cast<unsigned char>(word.back())) != 0;
      if (endsInLetter && end < text.size() && (isNameChar(text[end]) || text[end] == '$')) {
        continue;
      }
    }
    return &keyword;
  }
  return nullptr;
}

std::size_t numberLength(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && isDigit(text[end])) ++end;
  }
  if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && isDigit(text[exponent])) {
      end = exponent;
      while (end < text.size() && isDigit(text[end])) ++end;
    }
  }
  return end - at;
}

// The five-byte form of the number written `text`. A whole number from
// -65535 to 65535 (a minus comes only from "[=V]") takes the small-integer
// form: 0; 0, or 255 for minus; the number, or 65536 less its size, low
// byte first; 0. Any other takes the form kKnownForms holds for its text.
std::string fiveByteForm(std::string_view text) {
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  std::string form(5, '\0');
  if (value == std::floor(value) && value >= -65535 && value <= 65535) {
    const auto whole = static_cast<unsigned>(value < 0 ? 65536 + value : value);
    if (value < 0) form[1] = '\xff';
    form[2] = static_cast<char>(whole & 0xff);
    form[3] = static_cast<char>(whole >> 8);
    return form;
  }
  for (const KnownForm& known : kKnownForms) {
    if (known.text != text) continue;
    for (int i = 0; i < 5; ++i) form[i] = static_cast<char>(known.bytes[i]);
    return form;
  }
  throw std::invalid_argument("no known five-byte form for " + std::string(text));
}

// The five bytes after 14 that mark a name rather than a number.
const std::string kProcedureCallForm("\xfd\xfd\xfd\x00\x00", 5);
const std::string kFunctionCallForm("\xfe\xfe\xfd\x00\x00", 5);
const std::string kParameterForm(5, '\0');

// Whether the listing is read in the full forms of BasicProgramBuilder.
enum class Forms { kPlain, kFull };

// "{N}" at `at`: the byte N and the length of the notation, or nothing.
std::optional<std::pair<char, std::size_t>> byteNotationAt(std::string_view text, std::size_t at) {
  if (text.substr(at, 1) != "{") return std::nullopt;
  const std::size_t close = text.find('}', at);
  if (close == std::string_view::npos || close == at + 1 || close > at + 4) return std::nullopt;
  const std::string_view digits = text.substr(at + 1, close - at - 1);
  if (!std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
  const int value = std::stoi(std::string(digits));
  if (value > 255) return std::nullopt;
  return std::pair{static_cast<char>(value), close + 1 - at};
}

// Text kept as typed (a string, a remark), with "{N}" in the full forms.
void appendTyped(std::string& out, std::string_view text, Forms forms) {
  for (std::size_t at = 0; at < text.size();) {
    if (forms == Forms::kFull) {
      if (const auto notation = byteNotationAt(text, at)) {
        out += notation->first;
        at += notation->second;
        continue;
      }
    }
    out += text[at++];
  }
}

std::size_t nameLength(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isNameChar(text[end])) ++end;
  if (end < text.size() && text[end] == '$') ++end;
  return end - at;
}

char nextNonBlank(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at < text.size() ? text[at] : '\0';
}

std::string tokeniseLineText(std::string_view text, Forms forms) {
  const bool full = forms == Forms::kFull;
  std::string out;
  std::size_t pendingBlanks = 0;
  bool afterKeyword = false;
  // Full forms: where a statement starts, and what a name met now is.
  bool statementStart = true;
  enum class NameRole { kPlain, kFunctionCall, kDefinedFunction, kParameter };
  NameRole nextName = NameRole::kPlain;
  bool inParameters = false;
  std::vector<std::size_t> ifsWithoutThen;  // where each IF with no THEN yet stands in out
  bool shortIfOnLine = false;
  std::size_t at = 0;
  auto flushBlanks = [&](bool drop) {
    if (!drop) out.append(pendingBlanks, ' ');
    pendingBlanks = 0;
  };
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ') {
      ++pendingBlanks;
      ++at;
      continue;
    }
    if (full) {
      if (const auto notation = byteNotationAt(text, at)) {
        flushBlanks(afterKeyword);
        out += notation->first;
        at += notation->second;
        afterKeyword = false;
        statementStart = false;
        continue;
      }
    }
    if (c == '"') {
      flushBlanks(afterKeyword);
      const std::size_t close = text.find('"', at + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
      appendTyped(out, text.substr(at, end - at), forms);
      at = end;
      afterKeyword = false;
      statementStart = false;
      continue;
    }
    if (const Keyword* keyword = keywordAt(text, at)) {
      flushBlanks(afterKeyword || !keyword->isOperator);
      // IF with THEN after it on its line is the short IF, and an ELSE
      // after a short IF the short ELSE: a SAM keeps the long ones for IF
      // blocks that END IF closes.
      if (keyword->word == "THEN" && !ifsWithoutThen.empty()) {
        out[ifsWithoutThen.back()] = static_cast<char>(kShortIf);
        ifsWithoutThen.pop_back();
        shortIfOnLine = true;
      }
      if (keyword->word == "IF") ifsWithoutThen.push_back(out.size());
      if (keyword->word == "ELSE" && shortIfOnLine) {
        out += static_cast<char>(kShortElse);
        at += keyword->word.size();
        afterKeyword = true;
        statementStart = true;
        continue;
      }
      out += keyword->bytes;
      at += keyword->word.size();
      afterKeyword = !keyword->isOperator;
      statementStart = keyword->word == "THEN" || keyword->word == "ELSE";
      if (keyword->word == "FN") nextName = NameRole::kFunctionCall;
      if (keyword->word == "DEF FN") nextName = NameRole::kDefinedFunction;
      if (keyword->word == "REM") {
        while (at < text.size() && text[at] == ' ') ++at;
        appendTyped(out, text.substr(at), forms);
        return out;
      }
      continue;
    }
    flushBlanks(afterKeyword);
    afterKeyword = false;
    const bool startsNumber =
        (isDigit(c) || (c == '.' && at + 1 < text.size() && isDigit(text[at + 1]))) &&
        (at == 0 || !(isNameChar(text[at - 1]) || text[at - 1] == '.' || text[at - 1] == '$'));
    if (startsNumber) {
      const std::size_t length = numberLength(text, at);
      std::string_view number = text.substr(at, length);
      out += number;
      out += kNumberMarker;
      at += length;
      if (full && text.substr(at, 2) == "[=") {
        const std::size_t close = text.find(']', at);
        if (close == std::string_view::npos) throw std::invalid_argument("\"[=\" without \"]\"");
        const std::string hidden(text.substr(at + 2, close - at - 2));
        char* end = nullptr;
        std::strtod(hidden.c_str(), &end);
        if (hidden.empty() || *end != '\0') {
          throw std::invalid_argument("\"" + hidden + "\" is not a number");
        }
        number = text.substr(at + 2, close - at - 2);
        at = close + 1;
      }
      out += fiveByteForm(number);
      statementStart = false;
      continue;
    }
    if (full && std::isalpha(static_cast<unsigned char>(c)) != 0) {
      const std::size_t length = nameLength(text, at);
      out += text.substr(at, length);
      at += length;
      const char next = nextNonBlank(text, at);
      if (statementStart && next != '=' && next != '(' && text[at - 1] != '$') {
        out += kNumberMarker + kProcedureCallForm;
      } else if (nextName == NameRole::kFunctionCall) {
        out += kNumberMarker + kFunctionCallForm;
      } else if (inParameters) {
        out += kNumberMarker + kParameterForm;
      }
      inParameters = inParameters || (nextName == NameRole::kDefinedFunction && next == '(');
      nextName = NameRole::kPlain;
      statementStart = false;
      continue;
    }
    if (c == ')') inParameters = false;
    statementStart = c == ':';
    out += c;
    ++at;
  }
  return out;
}

std::string numberedLine(unsigned number, const std::string& body, std::size_t storedLength) {
  std::string line;
  line += static_cast<char>(number >> 8);
  line += static_cast<char>(number & 0xff);
  line += static_cast<char>(storedLength & 0xff);
  line += static_cast<char>((storedLength >> 8) & 0xff);
  return line + body;
}

std::string tokeniseListing(std::string_view listing, Forms forms) {
  std::string program;
  std::size_t lineNumberInListing = 0;
  while (!listing.empty()) {
    const std::size_t newline = listing.find('\n');
    std::string_view line = listing.substr(0, newline);
    listing = newline == std::string_view::npos ? std::string_view{} : listing.substr(newline + 1);
    ++lineNumberInListing;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos) continue;
    const std::size_t digitsEnd = line.find_first_not_of("0123456789", at);
    const std::string digits(line.substr(at, digitsEnd - at));
    if (digits.empty() || digits.size() > 5 || std::stoul(digits) > 65535) {
      throw std::invalid_argument("listing line " + std::to_string(lineNumberInListing) +
                                  ": no line number from 0 to 65535");
    }
    const auto number = static_cast<unsigned>(std::stoul(digits));
    at = digitsEnd == std::string_view::npos ? line.size() : digitsEnd;
    while (at < line.size() && line[at] == ' ') ++at;
    std::string body;
    try {
      body = tokeniseLineText(line.substr(at), forms);
    } catch (const std::invalid_argument& error) {
      throw std::invalid_argument("listing line " + std::to_string(lineNumberInListing) + ": " +
                                  error.what());
    }
    body += kLineEnd;
    program += numberedLine(number, body, body.size());
  }
  return program;
}

}  // namespace

std::string tokeniseBasic(std::string_view listing) {
  return tokeniseListing(listing, Forms::kPlain);
}

BasicProgramBuilder& BasicProgramBuilder::lines(std::string_view listing) {
  lines_ += tokeniseListing(listing, Forms::kFull);
  return *this;
}

BasicProgramBuilder& BasicProgramBuilder::lineWithLength(int number, std::string_view text,
                                                         std::size_t storedLength) {
  lines_ += numberedLine(static_cast<unsigned>(number),
                         tokeniseLineText(text, Forms::kFull) + kLineEnd, storedLength);
  return *this;
}

BasicProgramBuilder& BasicProgramBuilder::numericVariables(std::string_view bytes) {
  numericVariables_ = bytes;
  return *this;
}

BasicProgramBuilder& BasicProgramBuilder::gap(std::string_view bytes) {
  gap_ = bytes;
  return *this;
}

BasicProgramBuilder& BasicProgramBuilder::stringVariables(std::string_view bytes) {
  stringVariables_ = bytes;
  return *this;
}

BasicProgramBuilder& BasicProgramBuilder::savedWithNoVariables() {
  // 46 bytes of 0xFF, then the interpreter's own entries, as 13 of 20 real
  // programs saved with no variables hold them.
  static const std::string kNumericVariables =
      std::string(46, '\xff') +
      std::string(
          "\x19\x00\x03\x00\xff\xff\x02\x08\x00\x6f\x73\x00\x00\x00\x00\x00"
          "\x02\xff\xff\x72\x67\x00\x00\xc0\x00\x00\x02\x08\x00\x6f\x73\x00"
          "\x00\x00\x00\x00\x02\xff\xff\x72\x67\x00\x00\x00\x01\x00",
          46);
  numericVariables_ = kNumericVariables;
  gap_ = std::string(512, '\0');
  stringVariables_.clear();
  return *this;
}

BasicProgram BasicProgramBuilder::build() const {
  BasicProgram program;
  program.body = lines_ + '\xff' + numericVariables_ + gap_ + stringVariables_;
  program.programLength = lines_.size() + 1;
  program.numericVariablesEnd = program.programLength + numericVariables_.size();
  program.gapEnd = program.numericVariablesEnd + gap_.size();
  return program;
}

}  // namespace samdsk::imaging
