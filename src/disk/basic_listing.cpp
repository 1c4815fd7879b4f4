#include "disk/basic_listing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "disk/basic_keywords.hpp"
#include "disk/sam_text.hpp"

namespace samdsk {
namespace {

constexpr int kLineNumberColumns = 5;

// Bytes of a line's text.
namespace text_byte {
constexpr unsigned char kLineEnd = 0x0D;
constexpr unsigned char kNumberMarker = 0x0E;  // then the five bytes of a number form
constexpr std::size_t kNumberFormBytes = 5;
constexpr unsigned char kFirstControl = 0x10;  // 0x10-0x15 (PEN ... OVER): one operand
constexpr unsigned char kLastOneOperand = 0x15;
constexpr unsigned char kLastControl = 0x17;  // 0x16 AT, 0x17 TAB: two operands
constexpr unsigned char kQuote = '"';
constexpr unsigned char kRem = 183;  // everything after it is plain text
constexpr unsigned char kBin = 67;   // after the prefix 255: BIN, before binary digits
constexpr char kHexMark = '&';       // before hex digits
constexpr unsigned char kFirstShown = 32;
constexpr unsigned char kLastShown = 127;
}  // namespace text_byte

// ---------------------------------------------------------------------------
// The five-byte number form: 0, sign (0 or 0xFF), low, high, 0 for a small
// integer; otherwise an exponent e and four mantissa bytes whose top bit is
// the sign, worth (mantissa with its top bit set) * 2^(e - 160).

struct FloatForm {
  int exponent;            // 1..255
  std::uint32_t mantissa;  // top bit always set
  bool negative;
};

FloatForm floatFormOf(std::string_view form) {
  auto byte = [form](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(form[i]));
  };
  return {static_cast<int>(byte(0)),
          ((byte(1) | 0x80) << 24) | (byte(2) << 16) | (byte(3) << 8) | byte(4),
          (byte(1) & 0x80) != 0};
}

bool isSmallInteger(std::string_view form) {
  return form[0] == 0;
}

long smallIntegerValue(std::string_view form) {
  const long magnitude = static_cast<unsigned char>(form[2]) | static_cast<unsigned char>(form[3])
                                                                   << 8;
  // The sign byte is 0 for plus; a negative value is stored as 65536 - |v|.
  return form[1] == 0 ? magnitude : magnitude - 65536;
}

double floatValue(const FloatForm& form) {
  const double value = std::ldexp(static_cast<double>(form.mantissa), form.exponent - 160);
  return form.negative ? -value : value;
}

double numberValue(std::string_view form) {
  return isSmallInteger(form) ? static_cast<double>(smallIntegerValue(form))
                              : floatValue(floatFormOf(form));
}

// `value` rounded to the nearest float form, as SAM BASIC would store it.
std::optional<FloatForm> nearestFloatForm(double value) {
  if (value == 0 || !std::isfinite(value)) return std::nullopt;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
  auto mantissa = static_cast<unsigned long long>(std::llround(std::ldexp(fraction, 32)));
  if (mantissa >> 32 != 0) {  // rounded up to 1.0
    mantissa >>= 1;
    ++exponent;
  }
  if (exponent + 128 < 1 || exponent + 128 > 255) return std::nullopt;
  return FloatForm{exponent + 128, static_cast<std::uint32_t>(mantissa), value < 0};
}

// Significant digits and the power of ten of the first one.
struct Decimal {
  std::string digits;
  int pointPosition;  // the value is 0.digits * 10^pointPosition
};

// The shortest decimal that stores back as the same float form.
Decimal shortestDecimal(const FloatForm& form) {
  const double value = std::fabs(floatValue(form));
  char text[64];
  for (int precision = 1;; ++precision) {
    const std::to_chars_result written = std::to_chars(
        text, text + sizeof text, value, std::chars_format::scientific, precision - 1);
    double readBack = 0;
    std::from_chars(text, written.ptr, readBack);
    const std::optional<FloatForm> stored = nearestFloatForm(readBack);
    // A double holds every float form exactly, so 17 digits always read back.
    if (precision < 17 &&
        (!stored || stored->exponent != form.exponent || stored->mantissa != form.mantissa)) {
      continue;
    }
    const std::string_view scientific(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t exponentAt = scientific.find('e');
    Decimal decimal;
    for (char c : scientific.substr(0, exponentAt)) {
      if (c != '.') decimal.digits += c;
    }
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    // from_chars reads a minus sign but no plus sign.
    std::string_view exponent = scientific.substr(exponentAt + 1);
    if (exponent.front() == '+') exponent.remove_prefix(1);
    int powerOfTen = 0;
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), powerOfTen);
    decimal.pointPosition = powerOfTen + 1;
    return decimal;
  }
}

// Digits laid out as a person reads them: plain digits from 1e-7 up to 1e21,
// an exponent outside that range ("1.5e+25", "2e-9").
std::string decimalText(const Decimal& decimal, bool negative) {
  const std::string_view digits = decimal.digits;
  const int count = static_cast<int>(digits.size());
  const int point = decimal.pointPosition;
  std::string text = negative ? "-" : "";
  if (count <= point && point <= 21) {
    text.append(digits).append(static_cast<std::size_t>(point - count), '0');
  } else if (0 < point && point <= 21) {
    const auto whole = static_cast<std::size_t>(point);
    text.append(digits.substr(0, whole)).append(".").append(digits.substr(whole));
  } else if (-6 < point && point <= 0) {
    text.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else {
    text.append(digits.substr(0, 1));
    if (count > 1) text.append(".").append(digits.substr(1));
    text.append(point - 1 < 0 ? "e-" : "e+").append(std::to_string(std::abs(point - 1)));
  }
  return text;
}

std::string numberText(std::string_view form) {
  if (isSmallInteger(form)) return std::to_string(smallIntegerValue(form));
  const FloatForm floatForm = floatFormOf(form);
  return decimalText(shortestDecimal(floatForm), floatForm.negative);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// 0-9, then 10-15 for A-F and a-f; -1 for any other character.
int hexDigitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The ways a number is typed: decimal digits ("12.5E3"), hex digits after
// "&" ("&4000"), binary digits after the keyword BIN ("BIN 101").
enum class Literal { kDecimal, kHex, kBinary };

// The value a literal's text means, or none when it is no whole literal.
std::optional<double> literalValue(std::string_view text, Literal literal) {
  if (literal == Literal::kDecimal) {
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
    return value;
  }
  const int base = literal == Literal::kHex ? 16 : 2;
  if (literal == Literal::kHex) text.remove_prefix(1);  // the "&"
  if (text.empty()) return std::nullopt;
  double value = 0;
  for (char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// Whether the hidden form holds the number its visible literal means. The
// digits went through SAM BASIC's own decimal conversion, which need not
// round as exactly as ours: values within 2^-30 of each other (a few steps of
// the four-byte mantissa) agree.
bool agreesWithLiteral(std::string_view text, Literal literal, std::string_view form) {
  const std::optional<double> visible = literalValue(text, literal);
  if (!visible) return false;
  const double hidden = numberValue(form);
  return std::fabs(hidden - *visible) <= std::ldexp(std::fabs(*visible), -30);
}

// ---------------------------------------------------------------------------
// One line's text.

// Characters of a variable, procedure or function name.
bool isNameCharacter(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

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
      if (byte >= text_byte::kFirstControl && byte <= text_byte::kLastControl) {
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
      const std::string_view form = text.substr(at + 1, text_byte::kNumberFormBytes);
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
    shownByte(byte);
    if (byte == text_byte::kQuote) mode_ = Mode::kString;
    return at + 1;
  }

  // A control code and its operand bytes, as far as the text goes; returns
  // where the next byte starts.
  std::size_t controlCode(std::string_view text, std::size_t at) {
    const auto code = static_cast<unsigned char>(text[at]);
    const std::size_t operands = code <= text_byte::kLastOneOperand ? 1 : 2;
    const std::size_t end = std::min(text.size(), at + 1 + operands);
    for (std::size_t i = at; i < end; ++i) shownByte(static_cast<unsigned char>(text[i]));
    return end;
  }

  // A five-byte form after 14 (fewer where the line ends first).
  void hiddenNumber(std::string_view form) {
    if (showHiddenNumbers_ && form.size() == text_byte::kNumberFormBytes) {
      // After a name it is the slot of a procedure, a function or a
      // parameter, never shown; after anything else it is a number.
      const bool differs = number_.empty() ? !isNameCharacter(previous_)
                                           : !agreesWithLiteral(number_, literal_, form);
      if (differs) {
        const std::string shown = "[=" + numberText(form) + "]";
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

  // One byte as text: itself, "£", "©", or {N} below 32 and above 127.
  void shownByte(unsigned char byte) {
    if (byte < text_byte::kFirstShown || byte > text_byte::kLastShown) {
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
    out_ += '{' + std::to_string(byte) + '}';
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
        return hexDigitValue(c) >= 0;
      case Literal::kBinary:
        return isDigit(c);  // a digit other than 0 and 1 makes it no binary number
      case Literal::kDecimal:
        break;
    }
    const char last = number_.back();
    return isDigit(c) || c == '.' || ((c == 'E' || c == 'e') && last != 'E' && last != 'e') ||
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
