#include "disk/basic_listing.hpp"

#include <algorithm>
#include <cstdio>

#include "disk/basic_keywords.hpp"
#include "disk/basic_numbers.hpp"
#include "disk/basic_text.hpp"
#include "disk/sam_text.hpp"

namespace samdsk {
namespace {

constexpr int kLineNumberColumns = 5;

namespace text_byte = basic_text;
constexpr std::size_t kNumberFormBytes = basic_number::kFormBytes;
constexpr unsigned char kOpenBracket = '[';

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

using basic_number::Literal;

// ---------------------------------------------------------------------------
// One line's text.

using basic_text::isNameCharacter;

class LineWriter {
 public:
  LineWriter(std::string& out, bool showHiddenNumbers)
      : out_(out), showHiddenNumbers_(showHiddenNumbers) {}

  // Writes the text of a line whose bytes after its number and length are
  // `text`. A 13 as the last byte ends the line and is not shown.
  void write(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte == text_byte::kLineEnd && at + 1 == text.size()) break;
      if (text_byte::controlOperands(byte) > 0) {
        at = controlCode(text, at);
        continue;
      }
      if (mode_ == Mode::kStatement) {
        at = statementByte(text, at);
        continue;
      }
      shownByte(byte);
      if (mode_ == Mode::kString && byte == text_byte::kQuote) mode_ = Mode::kStatement;
      ++at;
    }
    // The space that the keyword rules put after a line's last word.
    if (out_.size() == keywordSpaceEnd_) out_.pop_back();
  }

 private:
  enum class Mode {
    kStatement,  // tokens, hidden numbers and names
    kString,     // from a quote to the next: every byte as typed
    kRemark,     // after REM, to the end of the line: every byte as typed
  };

  // The byte at `at` in a statement; returns where the next one starts.
  std::size_t statementByte(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == text_byte::kNumberMarker) {
      const std::string_view form = text.substr(at + 1, kNumberFormBytes);
      hiddenNumber(form);
      return at + 1 + form.size();
    }
    if (byte == token::kPrefix && at + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[at + 1]);
      if (next >= token::kFirstPrefixed && next <= token::kLastPrefixed) {
        if (keywords::prefixedWord(next - (token::kFirstPrefixed - 1)) == keywords::kUnnamed) {
          // A token with no word: both its bytes as codes, even where the
          // second is printable.
          shownCode(byte);
          shownCode(next);
        } else {
          keyword(keywords::spacedPrefixed(next, lineStart_));
          binaryDigitsNext_ = next == text_byte::kBin;
        }
        return at + 2;
      }
    }
    if (byte >= token::kFirstMain && byte <= token::kLastMain &&
        keywords::mainWord(byte - (token::kFirstMain - 1)) != keywords::kUnnamed) {
      keyword(keywords::spacedMain(byte, lineStart_));
      if (byte == text_byte::kRem) mode_ = Mode::kRemark;
      return at + 1;
    }
    if (byte == kOpenBracket && equalsShownNext(text, at + 1)) {
      // "[=" is how a hidden number shows: a bracket that would read as one
      // shows as a code.
      shownCode(byte);
      return at + 1;
    }
    shownByte(byte);
    if (byte == text_byte::kQuote) mode_ = Mode::kString;
    return at + 1;
  }

  // Whether the next character shown after `at` (hidden forms are not) is
  // "=".
  static bool equalsShownNext(std::string_view text, std::size_t at) {
    while (at < text.size() && static_cast<unsigned char>(text[at]) == text_byte::kNumberMarker) {
      at += 1 + kNumberFormBytes;
    }
    return at < text.size() && text[at] == '=';
  }

  // A control code and its operand bytes, as far as the text goes; returns
  // where the next byte starts.
  std::size_t controlCode(std::string_view text, std::size_t at) {
    const auto code = static_cast<unsigned char>(text[at]);
    const auto operands = static_cast<std::size_t>(text_byte::controlOperands(code));
    const std::size_t end = std::min(text.size(), at + 1 + operands);
    for (std::size_t i = at; i < end; ++i) shownByte(static_cast<unsigned char>(text[i]));
    return end;
  }

  // A five-byte form after 14 (fewer where the line ends first).
  void hiddenNumber(std::string_view form) {
    if (showHiddenNumbers_ && form.size() == kNumberFormBytes) {
      // After a name it is the slot of a procedure, a function or a
      // parameter, never shown; after anything else it is a number.
      const bool differs = number_.empty()
                               ? !isNameCharacter(previous_)
                               : !basic_number::agreesWithLiteral(number_, literal_, form);
      if (differs) {
        const std::string shown = std::string(text_byte::kHiddenNumberOpen) +
                                  basic_number::textOf(form) + text_byte::kHiddenNumberClose;
        if (number_.empty()) {
          out_ += shown;
        } else {
          out_.insert(numberEnd_, shown);  // before any blanks after the digits
        }
      }
    }
    forgetNumber();
    previous_ = 0;
  }

  void keyword(keywords::SpacedWord word) {
    out_ += word.text;
    if (word.setsLineStart) lineStart_ = true;
    if (word.text.back() == ' ') keywordSpaceEnd_ = out_.size();
    forgetNumber();
    previous_ = word.text.back();
  }

  // One byte as text: itself, "£", "©", or {N} below 32 and above 127 and
  // for "{", which starts a code.
  void shownByte(unsigned char byte) {
    if (byte < text_byte::kFirstShown || byte > text_byte::kLastShown ||
        byte == static_cast<unsigned char>(text_byte::kCodeOpen)) {
      shownCode(byte);
      return;
    }
    lineStart_ = false;
    if (const auto symbol = disk::samSymbol(byte)) {
      out_ += *symbol;
    } else {
      out_ += static_cast<char>(byte);
    }
    if (showHiddenNumbers_ && mode_ == Mode::kStatement) followNumber(static_cast<char>(byte));
    previous_ = static_cast<char>(byte);
  }

  // One byte as {N}, N in decimal.
  void shownCode(unsigned char byte) {
    lineStart_ = false;
    out_ += text_byte::kCodeOpen + std::to_string(byte) + text_byte::kCodeClose;
    forgetNumber();
    previous_ = 0;
  }

  // Keeps the text of the number being typed, written just before `c`. A
  // decimal one starts at a digit or a point that does not go on a name and
  // runs on through digits, points and an exponent; a hex one starts at "&"
  // and runs on through hex digits; after BIN, digits (past any blanks) are
  // a binary one. Blanks may stand between a number and its hidden form.
  void followNumber(char c) {
    if (!number_.empty()) {
      if (c == ' ') {
        blanksAfterNumber_ = true;
        return;
      }
      if (!blanksAfterNumber_ && goesOnNumber(c)) {
        number_ += c;
        numberEnd_ = out_.size();
        return;
      }
      forgetNumber();
    }
    const bool binary = binaryDigitsNext_;
    if (c != ' ') binaryDigitsNext_ = false;
    if (c == text_byte::kHexMark) {
      startNumber(c, Literal::kHex);
    } else if (binary && isDigit(c)) {
      startNumber(c, Literal::kBinary);
    } else if ((isDigit(c) || c == '.') && !isNameCharacter(previous_) && previous_ != '.') {
      startNumber(c, Literal::kDecimal);
    }
  }

  bool goesOnNumber(char c) const {
    switch (literal_) {
      case Literal::kHex:
        return isHexDigit(c);
      case Literal::kBinary:
        return isDigit(c);  // a digit other than 0 and 1 makes it no binary number
      case Literal::kDecimal:
        break;
    }
    // One exponent, after digits: ".e" is a point and a name.
    const char last = number_.back();
    const bool exponentMayStart = number_.find_first_of("Ee") == std::string::npos &&
                                  number_.find_first_of("0123456789") != std::string::npos;
    return isDigit(c) || c == '.' || ((c == 'E' || c == 'e') && exponentMayStart) ||
           ((c == '+' || c == '-') && (last == 'E' || last == 'e'));
  }

  void startNumber(char c, Literal literal) {
    number_ = c;
    literal_ = literal;
    numberEnd_ = out_.size();
  }

  void forgetNumber() {
    number_.clear();
    blanksAfterNumber_ = false;
    binaryDigitsNext_ = false;
  }

  std::string& out_;
  bool showHiddenNumbers_;
  Mode mode_ = Mode::kStatement;
  // The keyword spacing counts from the start of each line, as after a line
  // break in the dialogue.
  bool lineStart_ = true;
  std::size_t keywordSpaceEnd_ = std::string::npos;  // where a keyword's trailing space ends
  std::string number_;  // the visible text of the number being typed ("12", "&FF", "101")
  Literal literal_ = Literal::kDecimal;  // how number_ is typed
  std::size_t numberEnd_ = 0;            // where number_ ends in out_
  bool blanksAfterNumber_ = false;       // blanks have followed number_: it can only end
  bool binaryDigitsNext_ = false;        // BIN was the last keyword: its digits are binary
  char previous_ = 0;  // the last character shown in a statement, 0 after other output
};

std::string numberedLine(int number, std::string_view text, bool showHiddenNumbers) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%*d ", kLineNumberColumns, number);
  std::string line = prefix;
  LineWriter(line, showHiddenNumbers).write(text);
  return line;
}

}  // namespace

BasicListing listBasicProgram(std::string_view body, std::optional<std::size_t> programLength,
                              BasicListingOptions options) {
  const BasicProgramWalk walk = walkBasicProgram(body, programLength);
  BasicListing listing;
  listing.lines.reserve(walk.lines.size());
  for (const BasicProgramLine& line : walk.lines) {
    listing.lines.push_back(numberedLine(line.number, line.text, options.showHiddenNumbers));
  }
  listing.structureBreak = walk.structureBreak;
  return listing;
}

}  // namespace samdsk
