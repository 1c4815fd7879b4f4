#pragma once
// The numbers of a SAM BASIC line: the five-byte form stored after 14 behind
// each number typed, and the ways a number is typed. The tokeniser writes
// the forms; the listing compares them with what the tokeniser would write
// and shows those it would not. Both go through these functions, so that
// what one writes the other reads back as the same bytes.
//
// The five bytes are 0, sign (0 or 0xFF), low, high, 0 for a small integer
// (a negative one stored as 65536 - |v|); otherwise an exponent e (1..255)
// and four mantissa bytes whose top bit is the sign, worth (the mantissa
// with its top bit set) * 2^(e - 160).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace samdsk::basic_number {

inline constexpr std::size_t kFormBytes = 5;
using Form = std::array<char, kFormBytes>;

// The ways a number is typed: decimal digits ("12.5E3"), hex digits after
// "&" ("&4000"), binary digits after the keyword BIN ("BIN 101").
enum class Literal { kDecimal, kHex, kBinary };

// The value a form holds. `form` has kFormBytes bytes.
double valueOf(std::string_view form);

// The form SAM BASIC stores for `value`: the small-integer form for a whole
// number from -65535 to 65535, else the float nearest it (a value too small
// for any float is 0). None for a value too large for a float (beyond about
// 1.7e38) and for an infinity or a NaN.
std::optional<Form> formOf(double value);

// A form's value as text a person reads, and that formOf(decimalValue(...))
// turns back into the same form: a small integer as its digits, a float as
// the shortest decimal that is nearest it ("0.1", "-2.5", "1e+30").
std::string textOf(std::string_view form);

// The value of decimal text: digits with a point and an exponent
// ("12.5E3", ".5", "1e-7"), and a minus sign before them. None for anything
// else. A value too large for a double is an infinity, one too small 0.
std::optional<double> decimalValue(std::string_view text);

// The value a literal's text means ("&" included for hex; the digits alone
// for binary), or none when it is no whole literal of its kind or its value
// is too large for a double.
std::optional<double> literalValue(std::string_view text, Literal literal);

// How many characters of `text` from `at` a literal of its kind takes: "&"
// and the hex digits after it; binary digits (any digits: "BIN 12" means
// twelve); decimal digits with a point and an exponent ("12.5E3", ".5",
// "1e-7"; an "E" with no digits after it is no exponent). 0 where no such
// literal starts: "&" with no hex digit, "." with no digit.
std::size_t literalLength(std::string_view text, std::size_t at, Literal literal);

// The kind of the number whose text starts at `at`, as the tokeniser reads
// one: "&" and a hex digit; digits after BIN (`binaryDigitsNext`); else
// digits, or a point and a digit, where `previous` (the character stored
// just before, 0 after a code, a token or a form) is no name's character
// and no point. None where no number starts there.
std::optional<Literal> literalAt(std::string_view text, std::size_t at, char previous,
                                 bool binaryDigitsNext);

// The form written after a literal's text: the form of the value it means
// (digits after BIN that are not binary mean their decimal value). None for
// a number too large for SAM BASIC.
std::optional<Form> literalForm(std::string_view text, Literal literal);

// Whether formOf(decimalValue(textOf(form))) is `form`: the text of its
// value gives back these very bytes. Not so for a float holding a small
// integer, a small integer with a sign byte other than 0 and 255, ...
bool isFormOfItsValue(std::string_view form);

}  // namespace samdsk::basic_number
