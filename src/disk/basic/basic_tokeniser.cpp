#include "disk/basic/basic_tokeniser.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/hex.hpp"
#include "disk/basic/basic_keywords.hpp"
#include "disk/basic/basic_numbers.hpp"
#include "disk/basic/basic_slots.hpp"
#include "disk/basic/basic_text.hpp"

namespace samdsk {
namespace {

using basic_text::isDigit;
using basic_text::isLetter;
using basic_text::isWordCharacter;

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

// Tokens the tokeniser treats apart.
using text_byte::kLongElse;
using text_byte::kLongIf;
using text_byte::kShortElse;
using text_byte::kShortIf;
using text_byte::kThen;
constexpr Token kBin{true, text_byte::kBin};

constexpr std::size_t kLongestGivenForm = 64;  // characters between "[=" and "]"

// What may not stand just before one: a "$" ends a string's name, "a$TO"
// too, which a blank before TO in its listing would part from it.
bool endsAWord(char c) {
  return isWordCharacter(c) || c == '$';
}
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// One line's text after its number, to its stored bytes. The bytes are
// followed as a SAM reads them (in a string or a remark or neither, the
// operands of a control code, whether BIN's digits come next, where a
// statement starts), so that each byte of text means what it means there.
class LineTokeniser {
 public:
  // Tokenises into `line`, whose room is used again.
  LineTokeniser(std::string_view text, TokenisedLineText& line) : text_(text), line_(line) {
    line_.stored.clear();
    line_.forms.clear();
    line_.slots.clear();
    line_.namesGluedToDigits.clear();
  }

  // The line's stored text, with the 13 that ends it. Throws LineFault.
  void run() {
    while (at_ < text_.size()) {
      if (operandsLeft_ > 0) {
        operand(unit());
      } else if (mode_ == Mode::kStatement) {
        statementItem();
      } else if (afterSpacedKeyword_ && text_[at_] == ' ') {
        ++at_;  // the blanks after REM
      } else {
        afterSpacedKeyword_ = false;
        plainByte(unit());
      }
    }
    flushBlanks();
    // Where the text ends inside a control code's operands, the listing
    // showed the line's own end as the last of them.
    if (!(operandsLeft_ > 0 && lastWasLineEndOperand_))
      line_.stored += static_cast<char>(text_byte::kLineEnd);
  }

 private:
  enum class Mode {
    kStatement,  // tokens, numbers and names
    kString,     // from a quote to the next: every byte as typed
    kRemark,     // after REM, to the end of the line: every byte as typed
  };
  // What the last thing stored was, for where a form of its own may stand.
  enum class Stored { kNothing, kKeyword, kOther };

  [[noreturn]] void fault(BasicTextError::Kind kind, std::string written) const {
    throw LineFault{kind, std::move(written), at_};
  }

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
      fault(BasicTextError::Kind::kNotAByte, std::string(text_.substr(at_, shown)));
    }
    at_ = end + 1;
    codeEnd_ = at_;
    codeByte_ = static_cast<char>(value);
    return static_cast<unsigned char>(value);
  }

  // Whether a word may start at `at`: no letter, digit, "_" or "$" just
  // before it, nor a {N} of one, which stands for its byte as typed.
  bool wordStartsAt(std::size_t at) const {
    if (at == 0) return true;
    return !endsAWord(at == codeEnd_ ? codeByte_ : text_[at - 1]);
  }

  // The first character after blanks from `from` on.
  char nextNonBlank(std::size_t from) const {
    while (from < text_.size() && text_[from] == ' ') ++from;
    return from < text_.size() ? text_[from] : '\0';
  }

  bool formGivenAt(std::size_t at) const {
    const std::string_view rest = text_.substr(at);
    return rest.starts_with(text_byte::kHiddenNumberOpen) ||
           rest.starts_with(text_byte::kFormBytesOpen);
  }

  // The form given at the reading place, "[=VALUE]" or "[#HEX]", read.
  Form givenForm() {
    const bool hex = text_.substr(at_).starts_with(text_byte::kFormBytesOpen);
    const std::size_t valueAt = at_ + 2;
    const std::size_t close =
        text_.substr(0, valueAt + kLongestGivenForm).find(text_byte::kHiddenNumberClose, valueAt);
    const std::string_view written =
        text_.substr(at_, close == std::string_view::npos ? 2 : close + 1 - at_);
    const std::string_view value = close == std::string_view::npos
                                       ? std::string_view{}
                                       : text_.substr(valueAt, close - valueAt);
    Form form{};
    if (hex) {
      const std::optional<std::string> bytes =
          value.size() == 2 * form.size() ? bytesOfHex(value) : std::nullopt;
      if (!bytes) fault(BasicTextError::Kind::kNotFormBytes, std::string(written));
      std::copy(bytes->begin(), bytes->end(), form.begin());
    } else {
      const std::optional<double> number =
          close == std::string_view::npos ? std::nullopt : basic_number::decimalValue(value);
      if (!number) fault(BasicTextError::Kind::kNotANumber, std::string(written));
      const std::optional<Form> stored = basic_number::formOf(*number);
      if (!stored) fault(BasicTextError::Kind::kNumberTooLarge, std::string(value));
      form = *stored;
    }
    at_ += written.size();
    return form;
  }

  // ---- A statement's text.

  void statementItem() {
    const char c = text_[at_];
    if (c == ' ') {
      ++blanks_;
      ++at_;
      return;
    }
    const bool wordStart = wordStartsAt(at_);
    if ((isLetter(c) && wordStart) || c == '<' || c == '>') {
      if (const auto keyword = keywords::keywordAt(text_.substr(at_))) {
        typedKeyword(*keyword);
        return;
      }
    }
    if (formGivenAt(at_)) {
      // A form of its own stands after something stored that a number may
      // follow.
      if (stored_ != Stored::kOther) {
        fault(BasicTextError::Kind::kMisplacedForm,
              std::string(text_.substr(at_, std::min<std::size_t>(2, text_.size() - at_))));
      }
      flushBlanks();
      writeForm(givenForm());
      slots_.other();
      return;
    }
    flushBlanks();
    if (number()) return;
    if (isLetter(c)) {
      name(wordStart);
      return;
    }
    statementByte(unit());
  }

  // No blank typed beside a keyword the listing spaces is stored: it gives
  // them its own.
  void typedKeyword(const keywords::TypedKeyword& keyword) {
    const bool spaced = keywords::spacedToken(keyword.token, false).setsLineStart;
    if (spaced) {
      blanks_ = 0;
    } else {
      flushBlanks();
    }
    at_ += keyword.length;
    Token token = keyword.token;
    if (!token.prefixed) {
      if (token.byte == kLongElse && shortIfOnLine_) token.byte = kShortElse;
      if (token.byte == kThen && !openIfs_.empty()) {
        line_.stored[openIfs_.back()] = static_cast<char>(kShortIf);
        openIfs_.pop_back();
        shortIfOnLine_ = true;
      }
      if (token.byte == kLongIf) openIfs_.push_back(line_.stored.size());
    }
    writeToken(token);
    afterSpacedKeyword_ = spaced;
  }

  // A number typed, with its hidden form; false when none starts here. The
  // form is the one given after it ("[=VALUE]", "[#HEX]", past any blanks,
  // which stand before it), or else the one of its value, right after it.
  bool number() {
    const std::optional<Literal> kind =
        basic_number::literalAt(text_, at_, previous_, binaryDigitsNext_);
    if (!kind) return false;
    const Literal literal = *kind;
    const std::size_t length = basic_number::literalLength(text_, at_, literal);
    const std::string_view digits = text_.substr(at_, length);
    for (char d : digits) writeShown(static_cast<unsigned char>(d));
    at_ += length;
    std::size_t formAt = at_;
    while (formAt < text_.size() && text_[formAt] == ' ') ++formAt;
    if (formGivenAt(formAt)) {
      for (; at_ < formAt; ++at_) writeShown(' ');
      writeForm(givenForm());
    } else {
      const std::optional<Form> form = basic_number::literalForm(digits, literal);
      if (!form) fault(BasicTextError::Kind::kNumberTooLarge, std::string(digits));
      writeForm(*form);
    }
    slots_.other();
    return true;
  }

  // A name, and the slot a SAM keeps after it where it calls a procedure,
  // names a function after FN or is a parameter of DEF FN; a form given
  // right after it is stored instead.
  void name(bool wordStart) {
    std::size_t end = at_;
    while (end < text_.size() && isWordCharacter(text_[end])) ++end;
    if (end < text_.size() && text_[end] == '$') ++end;
    const std::string_view name = text_.substr(at_, end - at_);
    for (char c : name) writeShown(static_cast<unsigned char>(c));
    at_ = end;
    if (wordStart) {
      std::size_t letters = 0;
      while (letters < name.size() && isLetter(name[letters])) ++letters;
      if (letters < name.size() && isDigit(name[letters]) &&
          keywords::spellsKeyword(name.substr(0, letters))) {
        line_.namesGluedToDigits.emplace_back(name);
      }
    }
    if (formGivenAt(at_)) {
      writeForm(givenForm());
      slots_.nameWithoutSlot();
      return;
    }
    if (!wordStart) {  // the rest of a word, after digits or a "$"
      slots_.nameWithoutSlot();
      return;
    }
    if (const std::optional<Form> slot = slots_.name(name, nextNonBlank(end))) {
      line_.slots.push_back(line_.stored.size());
      writeForm(*slot);
    }
  }

  // A byte of a statement that is no keyword, number or name typed.
  void statementByte(unsigned char byte) {
    if (const int operands = text_byte::controlOperands(byte)) {
      writeShown(byte);
      operandsLeft_ = operands;
      slots_.character(byte);
      return;
    }
    if (byte >= token::kFirstMain && byte <= token::kLastMain &&
        keywords::mainWord(byte - (token::kFirstMain - 1)) != keywords::kUnnamed) {
      writeToken(Token{false, byte});
      return;
    }
    writeShown(byte);
    if (byte == text_byte::kQuote) mode_ = Mode::kString;
    slots_.character(byte);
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

  // ---- Writing, and following what a SAM makes of it.

  // The blanks read since the last thing stored: none after a keyword.
  void flushBlanks() {
    if (!afterSpacedKeyword_) {
      for (std::size_t i = 0; i < blanks_; ++i) writeShown(' ');
    }
    blanks_ = 0;
    afterSpacedKeyword_ = false;
  }

  void writeShown(unsigned char byte) {
    line_.stored += static_cast<char>(byte);
    lastWasLineEndOperand_ = false;
    const bool printable = text_byte::isShownCharacter(byte);
    previous_ = printable ? static_cast<char>(byte) : '\0';
    if (byte != ' ') binaryDigitsNext_ = false;
    stored_ = Stored::kOther;
  }

  void writeToken(Token token) {
    if (token.prefixed) line_.stored += static_cast<char>(token::kPrefix);
    line_.stored += static_cast<char>(token.byte);
    lastWasLineEndOperand_ = false;
    previous_ = '\0';
    binaryDigitsNext_ = token == kBin;
    if (!token.prefixed && token.byte == text_byte::kRem) mode_ = Mode::kRemark;
    slots_.keyword(token);
    stored_ = Stored::kKeyword;
  }

  void writeForm(const Form& form) {
    line_.forms.push_back(line_.stored.size());
    line_.stored += static_cast<char>(text_byte::kNumberMarker);
    line_.stored.append(form.data(), form.size());
    lastWasLineEndOperand_ = false;
    previous_ = '\0';
    binaryDigitsNext_ = false;
    stored_ = Stored::kOther;
  }

  std::string_view text_;
  std::size_t at_ = 0;                            // the reading place in text_
  std::size_t blanks_ = 0;                        // blanks read and not yet written
  std::size_t codeEnd_ = std::string_view::npos;  // where the last {N} ended
  char codeByte_ = '\0';                          // ... and its N
  bool afterSpacedKeyword_ = false;     // nothing but blanks since a keyword the listing spaces
  int operandsLeft_ = 0;                // operand bytes the last control code still takes
  bool lastWasLineEndOperand_ = false;  // the last byte written was a 13 as an operand
  TokenisedLineText& line_;
  // As a SAM reads line_.stored:
  Mode mode_ = Mode::kStatement;
  Stored stored_ = Stored::kNothing;
  char previous_ = '\0';           // the last character stored, 0 after a code, token or form
  bool binaryDigitsNext_ = false;  // BIN was the last keyword, blanks at most since
  basic_slots::NameSlots slots_;
  std::vector<std::size_t> openIfs_;  // where the IFs with no THEN yet stand in the stored text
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

// The program line of one text line, appended to `program`; nothing for a
// line of blanks. `previousNumber` is the number of the line before, -1 for
// none, and becomes this line's.
void tokeniseLine(std::string_view line, std::size_t textLine, long& previousNumber,
                  TokenisedProgram& program) {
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
  while (at < line.size() && isBlank(line[at])) ++at;  // blanks after the number are its own
  TokenisedLineText text;
  try {
    LineTokeniser(line.substr(at), text).run();
  } catch (const LineFault& fault) {
    error.kind = fault.kind;
    error.written = fault.written;
    throw TextFault{error};
  }
  if (text.stored.size() > kLargestLineLength) {
    error.kind = Kind::kLineTooLong;
    error.length = text.stored.size();
    throw TextFault{error};
  }
  appendLine(program.body, number, text.stored);
  for (std::string& name : text.namesGluedToDigits) {
    program.warnings.push_back({textLine, number, std::move(name)});
  }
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
      tokeniseLine(text.substr(0, newline), ++textLine, previousNumber, program);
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

std::optional<LineFault> tokeniseLineText(std::string_view text, TokenisedLineText& into) {
  try {
    LineTokeniser(text, into).run();
  } catch (const LineFault& fault) {
    return fault;
  }
  return std::nullopt;
}

std::variant<TokenisedLineText, LineFault> tokeniseLineText(std::string_view text) {
  TokenisedLineText line;
  if (std::optional<LineFault> fault = tokeniseLineText(text, line)) return *std::move(fault);
  return line;
}

std::string describeTextWarning(const BasicTextWarning& warning) {
  return warning.name + " is read as a name";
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
    case Kind::kNotANumber:
      return error.written + " is no number: [=VALUE] takes a decimal number";
    case Kind::kNotFormBytes:
      return error.written + " is not a form: [#HEX] takes the form's 5 bytes as 10 hex digits";
    case Kind::kMisplacedForm:
      return "a form " + error.written +
             "...] where no number can stand: at the line's start or after a keyword";
    case Kind::kLineTooLong:
      return "line " + number + " takes " + std::to_string(error.length) + " bytes, over the " +
             std::to_string(kLargestLineLength) + " a line can hold";
  }
  return "cannot be tokenised";
}

}  // namespace samdsk
