#pragma once
// The bytes of a SAM BASIC line's text that are neither plain characters nor
// keywords, and the notation the listing writes them in. The listing and the
// tokeniser share them, so that one reads what the other writes.
//
// In a line's text, outside strings and remarks, 14 and five bytes is the
// hidden form of the number just typed, or a slot after a procedure or
// function name. Control codes (16 to 21 with one operand byte, 22 and 23
// with two) take their operands whatever they are, in strings and remarks
// too. The listing shows bytes below 32 or above 127, and "{" itself, as
// {N} (N in decimal); the SAM character set's 0x60 as "£" and 0x7F as "©".

#include <string_view>

#include "disk/record/sam_text.hpp"

namespace samdsk::basic_text {

inline constexpr unsigned char kLineEnd = 0x0D;
inline constexpr unsigned char kNumberMarker = 0x0E;  // then the five bytes of a number form
inline constexpr unsigned char kFirstControl = 0x10;  // 0x10-0x15 (PEN ... OVER): one operand
inline constexpr unsigned char kLastOneOperand = 0x15;
inline constexpr unsigned char kLastControl = 0x17;  // 0x16 AT, 0x17 TAB: two operands
inline constexpr unsigned char kQuote = '"';
inline constexpr unsigned char kRem = 183;  // everything after it is plain text
inline constexpr unsigned char kBin = 67;   // after the prefix 255: BIN, before binary digits
inline constexpr unsigned char kFn = 66;    // after the prefix 255: FN, before a function's name
// Tokens a statement's reading turns on: THEN and ELSE start a statement;
// IF and ELSE each have a long form (blocks that END IF closes) and a short
// one (IF ... THEN on one line); a DEF FN's name is followed by its
// parameters.
inline constexpr unsigned char kThen = 141;
inline constexpr unsigned char kDefFn = 200;
inline constexpr unsigned char kLongIf = 215;
inline constexpr unsigned char kShortIf = 216;
inline constexpr unsigned char kLongElse = 217;
inline constexpr unsigned char kShortElse = 218;
inline constexpr char kHexMark = '&';  // before hex digits
inline constexpr unsigned char kFirstShown = 32;
inline constexpr unsigned char kLastShown = 127;
inline constexpr unsigned char kPound = disk::kPoundByte;
inline constexpr unsigned char kCopyright = disk::kCopyrightByte;
inline constexpr std::string_view kPoundText = disk::kPoundSign;
inline constexpr std::string_view kCopyrightText = disk::kCopyrightSign;
inline constexpr char kCodeOpen = '{';  // {N}: the byte N
inline constexpr char kCodeClose = '}';
// "10[=20]": the digits 10 before the hidden form of 20; "d1[=1]": a form
// after a name's characters; "10[#8420000000]": the digits 10 before the
// form of those five bytes, given in hex.
inline constexpr std::string_view kHiddenNumberOpen = "[=";
inline constexpr std::string_view kFormBytesOpen = "[#";
inline constexpr char kHiddenNumberClose = ']';

// A byte the listing shows as a character: "{" starts a code.
constexpr bool isShownCharacter(unsigned char byte) {
  return byte >= kFirstShown && byte <= kLastShown && byte != static_cast<unsigned char>(kCodeOpen);
}

// How many operand bytes the control code `byte` takes; 0 for any other byte.
constexpr int controlOperands(unsigned char byte) {
  if (byte < kFirstControl || byte > kLastControl) return 0;
  return byte <= kLastOneOperand ? 1 : 2;
}

constexpr bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// What may not stand just before or after a keyword typed as a whole word.
constexpr bool isWordCharacter(char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}

// Characters of a variable, procedure or function name.
constexpr bool isNameCharacter(char c) {
  return isWordCharacter(c) || c == '$';
}

}  // namespace samdsk::basic_text
