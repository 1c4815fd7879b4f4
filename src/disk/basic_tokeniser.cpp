#include "disk/basic_tokeniser.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "disk/basic_keywords.hpp"
#include "disk/basic_numbers.hpp"
#include "disk/basic_text.hpp"

namespace samdsk {
namespace {

namespace text_byte = basic_text;
using basic_number::Form;
using basic_number::Literal;
using keywords::Token;

// Program layout.
constexpr long kLargestLineNumber = 0xFEFF;  // a high byte of 255 would end the program
constexpr std::size_t kLargestLineLength = 0xFFFF;
constexpr char kEndMarker = '\xff';
// The numeric variables' area of a program saved without variables.
constexpr std::size_t kNoVariablesFill = 46;  // bytes of 0xFF, then the bytes below
constexpr std::array<unsigned char, 46> kNoVariablesTail{
    0x19, 0x00, 0x03, 0x00, 0xff, 0xff, 0x02, 0x08, 0x00, 0x6f, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0xff, 0xff, 0x72, 0x67, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x02, 0x08, 0x00, 0x6f, 0x73, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0xff, 0x72, 0x67, 0x00, 0x00, 0x00, 0x01, 0x00};
constexpr std::size_t kGapBytes = 512;

// The slots after names: never run.
constexpr Form kProcedureSlot{'\xfd', '\xfd', '\xfd', '\0', '\0'};
constexpr Form kFunctionSlot{'\xfe', '\xfe', '\xfd', '\0', '\0'};
constexpr Form kParameterSlot{};

// Tokens the tokeniser treats apart.
constexpr unsigned char kThen = 141;
constexpr unsigned char kLongIf = 215;
constexpr unsigned char kShortIf = 216;
constexpr unsigned char kLongElse = 217;
constexpr unsigned char kShortElse = 218;
constexpr unsigned char kDefFn = 200;
constexpr Token kFn{true, 66};
constexpr Token kBin{true, text_byte::kBin};

constexpr unsigned char kPrintableEnd = 127;
constexpr std::size_t kLongestHiddenNumber = 64;  // characters of VALUE in [=VALUE]

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// What may not stand just before or after a keyword.
bool isWordCharacter(char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}
// What may not stand just before one: a "$" ends a string's name, "a$TO"
// too, which a blank before TO in its listing would part from it.
bool endsAWord(char c) {
  return isWordCharacter(c) || c == '$';
}
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// A fault of one line, with what the text has; the line's place is added
// where it is caught.
struct LineFault {
  BasicTextError::Kind kind;
  std::string written;
};

// One line's text after its number, to its stored bytes. The bytes written
// are followed as the listing reads them (its keyword-spacing flag, the last
// character it showed, whether BIN's digits come next, and whether it is in
// a string or a remark), so that each choice made from the text is the one
// the listing of the result shows.
class LineTokeniser {
 public:
  explicit LineTokeniser(std::string_view text) : text_(text) {}

  // The line's stored text, with the 13 that ends it. Throws LineFault.
  std::string run() {
    while (at_ < text_.size()) {
      if (operandsLeft_ > 0) {
        operand(unit());
      } else if (mode_ != Mode::kStatement) {
        plainByte(unit());
      } else {
        statementItem();
      }
    }
    writeBlanks(blanks_);
    // Where the text ends inside a control code's operands, the listing
    // showed the line's own end as the last of them.
    if (!(operandsLeft_ > 0 && lastWasLineEndOperand_))
      out_ += static_cast<char>(text_byte::kLineEnd);
    return out_;
  }

 private:
  enum class Mode {
    kStatement,  // tokens, numbers and names
    kString,     // from a quote to the next: every byte as typed
    kRemark,     // after REM, to the end of the line: every byte as typed
  };
  // What the next name is, after FN or DEF FN.
  enum class NextName { kPlain, kFunctionCall, kDefinedFunction };

  // ---- Reading the text.

  // One byte of the text as stored, read: {N}, "£", "©", or the byte itself.
  unsigned char unit() {
    const std::string_view rest = text_.substr(at_);
    if (rest.front() == text_byte::kCodeOpen) return code();
    if (rest.substr(0, text_byte::kPoundText.size()) == text_byte::kPoundText) {
      at_ += text_byte::kPoundText.size();
      return text_byte::kPound;
    }
    if (rest.substr(0, text_byte::kCopyrightText.size()) == text_byte::kCopyrightText) {
      at_ += text_byte::kCopyrightText.size();
      return text_byte::kCopyright;
    }
    ++at_;
    return static_cast<unsigned char>(rest.front());
  }

  // {N} at the reading place.
  unsigned char code() {
    std::size_t end = at_ + 1;
    long value = 0;
    while (end < text_.size() && isDigit(text_[end])) {
      value = std::min(value * 10 + (text_[end] - '0'), 1000L);
      ++end;
    }
    if (end == at_ + 1 || end == text_.size() || text_[end] != text_byte::kCodeClose ||
        value > 255) {
      // Said as far as its closing brace, when one is near.
      const std::size_t close = text_.find(text_byte::kCodeClose, at_);
      const std::size_t shown =
          close != std::string_view::npos && close - at_ < 16 ? close + 1 - at_ : 1;
      throw LineFault{BasicTextError::Kind::kNotAByte, std::string(text_.substr(at_, shown))};
    }
    at_ = end + 1;
    return static_cast<unsigned char>(value);
  }

  char at(std::size_t offset) const {
    return at_ + offset < text_.size() ? text_[at_ + offset] : '\0';
  }

  // The first character after blanks from `from` on.
  char nextNonBlank(std::size_t from) const {
    while (from < text_.size() && text_[from] == ' ') ++from;
    return from < text_.size() ? text_[from] : '\0';
  }

  // The character of the text before `at`, 0 at the start; a hidden
  // number's [=VALUE] stands for nothing there, as the listing without them
  // shows.
  char characterBefore(std::size_t at) const {
    if (at == hiddenNumberEnd_) return beforeHiddenNumber_;
    return at == 0 ? '\0' : text_[at - 1];
  }

  // Reads past the [=VALUE] at the reading place.
  void passHiddenNumber(std::size_t end) {
    beforeHiddenNumber_ = characterBefore(at_);
    hiddenNumberEnd_ = end;
    at_ = end;
  }

  // "[=VALUE]" at `from`: its value's text and where it ends.
  struct HiddenNumberText {
    std::string_view value;
    std::size_t end;
  };
  std::optional<HiddenNumberText> hiddenNumberAt(std::size_t from) const {
    if (text_.substr(from, text_byte::kHiddenNumberOpen.size()) != text_byte::kHiddenNumberOpen) {
      return std::nullopt;
    }
    const std::size_t valueAt = from + text_byte::kHiddenNumberOpen.size();
    // A number's text is short: a bracket far on is none of this one.
    const std::size_t close = text_.substr(0, valueAt + kLongestHiddenNumber)
                                  .find(text_byte::kHiddenNumberClose, valueAt);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = text_.substr(valueAt, close - valueAt);
    if (!basic_number::decimalValue(value)) return std::nullopt;
    return HiddenNumberText{value, close + 1};
  }

  // ---- A statement's text.

  void statementItem() {
    const char c = text_[at_];
    if (c == ' ') {
      ++blanks_;
      ++at_;
      return;
    }
    const bool wordStart = !endsAWord(characterBefore(at_));
    if ((isLetter(c) && wordStart) || c == '<' || c == '>') {
      if (const auto keyword = keywords::keywordAt(text_.substr(at_))) {
        typedKeyword(*keyword);
        return;
      }
    }
    writeBlanks(blanks_);
    if (number()) return;
    if (const auto hidden = hiddenNumberAt(at_); hidden && !text_byte::isNameCharacter(previous_)) {
      // A hidden form that follows no digits.
      writeForm(givenForm(hidden->value));
      passHiddenNumber(hidden->end);
      statementStart_ = false;
      return;
    }
    if (isLetter(c)) {
      name(wordStart);
      return;
    }
    statementByte(unit());
  }

  // The blanks before a keyword that the listing puts one before (where its
  // flag is 0) hold that one; any others are stored.
  void typedKeyword(const keywords::TypedKeyword& keyword) {
    const keywords::SpacedWord shape = keywords::spacedToken(keyword.token, false);
    const bool leads = shape.text.front() == ' ';
    writeBlanks(leads && blanks_ > 0 ? blanks_ - 1 : blanks_);
    at_ += keyword.length;
    Token token = keyword.token;
    if (!token.prefixed) {
      if (token.byte == kLongElse && shortIfOnLine_) token.byte = kShortElse;
      if (token.byte == kThen && !openIfs_.empty()) {
        out_[openIfs_.back()] = static_cast<char>(kShortIf);
        openIfs_.pop_back();
        shortIfOnLine_ = true;
      }
      if (token.byte == kLongIf) openIfs_.push_back(out_.size());
    }
    writeToken(token);
    // The blank after it is the keyword's own.
    if (shape.text.back() == ' ' && at(0) == ' ') ++at_;
  }

  // A number typed, with its hidden form; false when none starts here.
  bool number() {
    const char c = text_[at_];
    Literal literal = Literal::kDecimal;
    std::size_t end = at_;
    if (c == text_byte::kHexMark && isHexDigit(at(1))) {
      literal = Literal::kHex;
      end = at_ + 1;
      while (end < text_.size() && isHexDigit(text_[end])) ++end;
    } else if (binaryDigitsNext_ && isDigit(c)) {
      literal = Literal::kBinary;
      while (end < text_.size() && isDigit(text_[end])) ++end;
    } else if ((isDigit(c) || (c == '.' && isDigit(at(1)))) &&
               !text_byte::isNameCharacter(previous_) && previous_ != '.') {
      end = decimalEnd(at_);
    } else {
      return false;
    }
    const std::string_view digits = text_.substr(at_, end - at_);
    for (char d : digits) writeShown(static_cast<unsigned char>(d));
    at_ = end;
    std::optional<Form> form;
    if (const auto hidden = hiddenNumberAt(at_)) {
      const Form given = givenForm(hidden->value);
      const std::string_view givenBytes(given.data(), given.size());
      // A form the listing would not show beside these digits is theirs.
      if (!basic_number::agreesWithLiteral(digits, literal, givenBytes)) form = given;
      passHiddenNumber(hidden->end);
    }
    if (!form) {
      // Digits after BIN that are not binary mean their decimal value.
      std::optional<double> value = basic_number::literalValue(digits, literal);
      if (!value && literal == Literal::kBinary) value = basic_number::decimalValue(digits);
      form = value ? basic_number::formOf(*value) : std::nullopt;
      if (!form) throw LineFault{BasicTextError::Kind::kNumberTooLarge, std::string(digits)};
    }
    writeForm(*form);
    statementStart_ = false;
    return true;
  }

  // Where decimal digits with a point and an exponent that start at `from`
  // end.
  std::size_t decimalEnd(std::size_t from) const {
    auto digitsEnd = [this](std::size_t i) {
      while (i < text_.size() && isDigit(text_[i])) ++i;
      return i;
    };
    std::size_t end = digitsEnd(from);
    if (end < text_.size() && text_[end] == '.') end = digitsEnd(end + 1);
    if (end < text_.size() && (text_[end] == 'E' || text_[end] == 'e')) {
      std::size_t exponent = end + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) {
        ++exponent;
      }
      if (const std::size_t exponentEnd = digitsEnd(exponent); exponentEnd > exponent) {
        end = exponentEnd;
      }
    }
    return end;
  }

  // The form of a [=VALUE]'s value.
  static Form givenForm(std::string_view value) {
    const std::optional<Form> form = basic_number::formOf(*basic_number::decimalValue(value));
    if (!form) throw LineFault{BasicTextError::Kind::kNumberTooLarge, std::string(value)};
    return *form;
  }

  // A name, and the slot a SAM writes after it where it calls a procedure,
  // names a function after FN or is a parameter of DEF FN.
  void name(bool wordStart) {
    std::size_t end = at_;
    while (end < text_.size() && isWordCharacter(text_[end])) ++end;
    if (end < text_.size() && text_[end] == '$') ++end;
    const std::string_view name = text_.substr(at_, end - at_);
    for (char c : name) writeShown(static_cast<unsigned char>(c));
    at_ = end;
    if (!wordStart) {  // the rest of a word, after digits or a "$"
      statementStart_ = false;
      return;
    }
    const char next = nextNonBlank(end);
    if (statementStart_ && name.back() != '$' && next != '=' && next != '(') {
      writeForm(kProcedureSlot);
    } else if (nextName_ == NextName::kFunctionCall) {
      writeForm(kFunctionSlot);
    } else if (inParameters_) {
      writeForm(kParameterSlot);
    }
    if (nextName_ == NextName::kDefinedFunction && next == '(') inParameters_ = true;
    nextName_ = NextName::kPlain;
    statementStart_ = false;
  }

  // A byte of a statement that is no keyword, number or name typed.
  void statementByte(unsigned char byte) {
    if (const int operands = text_byte::controlOperands(byte)) {
      writeShown(byte);
      operandsLeft_ = operands;
      statementStart_ = false;
      return;
    }
    if (byte >= token::kFirstMain && byte <= token::kLastMain &&
        keywords::mainWord(byte - (token::kFirstMain - 1)) != keywords::kUnnamed) {
      writeToken(Token{false, byte});
      return;
    }
    writeShown(byte);
    if (byte == text_byte::kQuote) mode_ = Mode::kString;
    if (byte == ')') inParameters_ = false;
    statementStart_ = byte == ':';
  }

  // A byte of a string or a remark.
  void plainByte(unsigned char byte) {
    writeShown(byte);
    operandsLeft_ = text_byte::controlOperands(byte);
    if (mode_ == Mode::kString && byte == text_byte::kQuote) mode_ = Mode::kStatement;
  }

  void operand(unsigned char byte) {
    writeShown(byte);
    --operandsLeft_;
    lastWasLineEndOperand_ = byte == text_byte::kLineEnd;
  }

  // ---- Writing, and following what the listing makes of it.

  void writeBlanks(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) writeShown(' ');
    blanks_ = 0;
  }

  void writeShown(unsigned char byte) {
    out_ += static_cast<char>(byte);
    lastWasLineEndOperand_ = false;
    lineStart_ = false;
    const bool printable = byte >= text_byte::kFirstShown && byte <= kPrintableEnd &&
                           byte != static_cast<unsigned char>(text_byte::kCodeOpen);
    previous_ = printable ? static_cast<char>(byte) : '\0';
    if (byte != ' ') binaryDigitsNext_ = false;
  }

  void writeToken(Token token) {
    if (token.prefixed) out_ += static_cast<char>(token::kPrefix);
    out_ += static_cast<char>(token.byte);
    lastWasLineEndOperand_ = false;
    const keywords::SpacedWord word = keywords::spacedToken(token, lineStart_);
    if (word.setsLineStart) lineStart_ = true;
    previous_ = word.text.back();
    binaryDigitsNext_ = token == kBin;
    if (!token.prefixed && token.byte == text_byte::kRem) mode_ = Mode::kRemark;
    const bool isElse = !token.prefixed && (token.byte == kLongElse || token.byte == kShortElse);
    statementStart_ = (!token.prefixed && token.byte == kThen) || isElse;
    nextName_ = token == kFn                              ? NextName::kFunctionCall
                : !token.prefixed && token.byte == kDefFn ? NextName::kDefinedFunction
                                                          : NextName::kPlain;
  }

  void writeForm(const Form& form) {
    out_ += static_cast<char>(text_byte::kNumberMarker);
    out_.append(form.data(), form.size());
    lastWasLineEndOperand_ = false;
    previous_ = '\0';
    binaryDigitsNext_ = false;
  }

  std::string_view text_;
  std::size_t at_ = 0;                                    // the reading place in text_
  std::size_t blanks_ = 0;                                // blanks read and not yet written
  std::size_t hiddenNumberEnd_ = std::string_view::npos;  // where the last [=VALUE] ended
  char beforeHiddenNumber_ = '\0';                        // the character before it
  int operandsLeft_ = 0;                // operand bytes the last control code still takes
  bool lastWasLineEndOperand_ = false;  // the last byte written was a 13 as an operand
  std::string out_;
  // As the listing reads out_:
  Mode mode_ = Mode::kStatement;
  bool lineStart_ = true;          // the keyword-spacing flag
  char previous_ = '\0';           // the last character shown in out_, 0 after a code or a form
  bool binaryDigitsNext_ = false;  // BIN was the last keyword, blanks at most since
  // Statements:
  bool statementStart_ = true;  // nothing but blanks since the statement began
  NextName nextName_ = NextName::kPlain;
  bool inParameters_ = false;         // between DEF FN's brackets
  std::vector<std::size_t> openIfs_;  // where the IFs with no THEN yet stand in out_
  bool shortIfOnLine_ = false;
};

struct TextFault {
  BasicTextError error;
};

void appendLine(std::string& lines, long number, const std::string& text) {
  lines += static_cast<char>(number >> 8);
  lines += static_cast<char>(number & 0xFF);
  lines += static_cast<char>(text.size() & 0xFF);
  lines += static_cast<char>(text.size() >> 8);
  lines += text;
}

// The program line of one text line, appended to `lines`; nothing for a
// line of blanks. `previousNumber` is the number of the line before, -1 for
// none, and becomes this line's.
void tokeniseLine(std::string_view line, std::size_t textLine, long& previousNumber,
                  std::string& lines) {
  using Kind = BasicTextError::Kind;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at == line.size()) return;
  BasicTextError error;
  error.kind = Kind::kNoLineNumber;
  error.textLine = textLine;
  const std::size_t digitsAt = at;
  long number = 0;
  while (at < line.size() && isDigit(line[at])) {
    number = std::min(number * 10 + (line[at] - '0'), kLargestLineNumber + 1);
    ++at;
  }
  if (at == digitsAt) throw TextFault{error};
  error.lineNumber = number;
  error.previousLineNumber = previousNumber;
  if (number > kLargestLineNumber) {
    error.kind = Kind::kLineNumberTooLarge;
    error.written = std::string(line.substr(digitsAt, at - digitsAt));
    throw TextFault{error};
  }
  if (number <= previousNumber) {
    error.kind = number == previousNumber ? Kind::kLineNumberRepeated : Kind::kLineNumberOutOfOrder;
    throw TextFault{error};
  }
  if (at < line.size() && line[at] == ' ') ++at;  // the one blank after the number
  std::string text;
  try {
    text = LineTokeniser(line.substr(at)).run();
  } catch (const LineFault& fault) {
    error.kind = fault.kind;
    error.written = fault.written;
    throw TextFault{error};
  }
  if (text.size() > kLargestLineLength) {
    error.kind = Kind::kLineTooLong;
    error.length = text.size();
    throw TextFault{error};
  }
  appendLine(lines, number, text);
  previousNumber = number;
}

}  // namespace

TokeniseResult tokeniseBasicText(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  TokenisedProgram program;
  long previousNumber = -1;
  std::size_t textLine = 0;
  try {
    while (!text.empty()) {
      const std::size_t newline = text.find('\n');
      tokeniseLine(text.substr(0, newline), ++textLine, previousNumber, program.body);
      text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    }
  } catch (const TextFault& fault) {
    return fault.error;
  }
  program.body += kEndMarker;
  program.programLength = program.body.size();
  program.body.append(kNoVariablesFill, '\xff');
  program.body.append(kNoVariablesTail.begin(), kNoVariablesTail.end());
  program.numericVariablesEnd = program.body.size();
  program.body.append(kGapBytes, '\0');
  program.gapEnd = program.body.size();
  return program;
}

std::string describeTextError(const BasicTextError& error) {
  using Kind = BasicTextError::Kind;
  const std::string number = std::to_string(error.lineNumber);
  switch (error.kind) {
    case Kind::kNoLineNumber:
      return "no line number: each line starts with its number";
    case Kind::kLineNumberTooLarge:
      return "line number " + error.written + " is over " + std::to_string(kLargestLineNumber);
    case Kind::kLineNumberRepeated:
      return "line " + number + " is there twice";
    case Kind::kLineNumberOutOfOrder:
      return "line " + number + " comes after line " + std::to_string(error.previousLineNumber) +
             ": the numbers must go up";
    case Kind::kNotAByte:
      if (error.written.size() > 1) {
        return error.written + " is not a byte: {N} takes N from 0 to 255";
      }
      return "a { that starts no {N}: the character itself is {123}";
    case Kind::kNumberTooLarge:
      return "the number " + error.written + " is too large for SAM BASIC";
    case Kind::kLineTooLong:
      return "line " + number + " takes " + std::to_string(error.length) + " bytes, over the " +
             std::to_string(kLargestLineLength) + " a line can hold";
  }
  return "cannot be tokenised";
}

}  // namespace samdsk
