#pragma once
// The names of a SAM BASIC statement that the interpreter keeps a slot
// after: 14 and five bytes it fills when the program runs. A procedure
// called by name at the start of a statement (the line's start, after ":",
// THEN or ELSE) gets 14 253 253 p lo hi, a function's name after FN
// 14 254 254 p lo hi, each parameter of DEF FN 14 and five bytes. A program
// that never ran holds 253 0 0 and five zeros there. The tokeniser writes
// these slots, and the listing, which leaves them out, asks the same rule
// where the tokeniser will write them; both feed it a line's stored bytes in
// order.

#include <optional>
#include <string_view>

#include "disk/basic/basic_keywords.hpp"
#include "disk/basic/basic_numbers.hpp"
#include "disk/basic/basic_text.hpp"

namespace samdsk::basic_slots {

inline constexpr basic_number::Form kProcedureCall{'\xfd', '\xfd', '\xfd', '\0', '\0'};
inline constexpr basic_number::Form kFunctionCall{'\xfe', '\xfe', '\xfd', '\0', '\0'};
inline constexpr basic_number::Form kParameter{};

class NameSlots {
 public:
  // After a keyword's token.
  void keyword(keywords::Token token) {
    namespace text_byte = basic_text;
    statementStart_ =
        !token.prefixed && (token.byte == text_byte::kThen || token.byte == text_byte::kLongElse ||
                            token.byte == text_byte::kShortElse);
    nextName_ = token == keywords::Token{true, text_byte::kFn}       ? NextName::kFunctionCall
                : !token.prefixed && token.byte == text_byte::kDefFn ? NextName::kDefinedFunction
                                                                     : NextName::kPlain;
  }

  // After a character of a statement that is neither a name nor a number's:
  // ":" starts a statement, ")" ends DEF FN's parameters.
  void character(unsigned char c) {
    if (c == ')') inParameters_ = false;
    statementStart_ = c == ':';
  }

  // After a number or a form of its own.
  void other() { statementStart_ = false; }

  // A name that starts a word, `next` the first character after it past
  // blanks (0 at the line's end): the slot written after it, if any.
  std::optional<basic_number::Form> name(std::string_view name, char next) {
    std::optional<basic_number::Form> slot;
    if (statementStart_ && name.back() != '$' && next != '=' && next != '(') {
      slot = kProcedureCall;
    } else if (nextName_ == NextName::kFunctionCall) {
      slot = kFunctionCall;
    } else if (inParameters_) {
      slot = kParameter;
    }
    if (nextName_ == NextName::kDefinedFunction && next == '(') inParameters_ = true;
    nextName_ = NextName::kPlain;
    statementStart_ = false;
    return slot;
  }

  // A name that goes on a word (after digits, say), or one given its own
  // form: no slot, and the name after FN or DEF FN has been met.
  void nameWithoutSlot() {
    nextName_ = NextName::kPlain;
    statementStart_ = false;
  }

 private:
  // What the next name is, after FN or DEF FN.
  enum class NextName { kPlain, kFunctionCall, kDefinedFunction };

  bool statementStart_ = true;  // nothing but blanks since the statement began
  NextName nextName_ = NextName::kPlain;
  bool inParameters_ = false;  // between DEF FN's brackets
};

}  // namespace samdsk::basic_slots
