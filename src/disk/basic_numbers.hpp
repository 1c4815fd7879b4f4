#pragma once
// The numbers of a SAM BASIC line: the five-byte form stored after 14 behind
// each number typed, and the ways a number is typed. The listing reads the
// forms and compares them with the digits before them; the tokeniser writes
// them. Both go through these functions, so that what one writes the other
// reads back as the same number.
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

// Whether `form` holds the number that its literal's text means. SAM BASIC's
// own decimal conversion need not round as exactly as ours: values within
// 2^-30 of each other (a few steps of the four-byte mantissa) agree.
bool agreesWithLiteral(std::string_view text, Literal literal, std::string_view form);

}  // namespace samdsk::basic_number
