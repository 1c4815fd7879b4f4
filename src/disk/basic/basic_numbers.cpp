/*
 * Converts numbers between literal text, a double, and the five-byte form kept in a program line.
 * Going in, literalAt and literalLength find a literal, literalValue turns it into a double, and
 * formOf packs that, preferring the small-integer layout to the float one. Going out, textOf
 * unpacks a form and, for a float, searches for the shortest digits that pack to the same bits. No
 * state is shared, and isFormOfItsValue makes the trip out and back to test a form.
 */
#include "disk/basic/basic_numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "common/hex.hpp"
#include "disk/basic/basic_text.hpp"

namespace samdsk::basic_number {
namespace {

constexpr double kLargestSmallInteger = 65535;
constexpr int kExponentBias = 128;  // a float's e is the power of two of its 0.5..1 fraction + 128
constexpr int kLargestExponent = 255;

struct FloatForm {
  int exponent;            // 1..255
  std::uint32_t mantissa;  // top bit always set
  bool negative;
};

// Without the cast, a byte such as 0xFF would become -1 where char is signed and fill the high
// bits of the or-ed results.
unsigned byteAt(std::string_view form, std::size_t i) {
  return static_cast<unsigned char>(form[i]);
}

// A float's exponent byte is at least 1, so a first byte of 0 marks a small integer. `form` must
// not be empty.
bool isSmallInteger(std::string_view form) {
  return form[0] == 0;
}

// Bytes 0xFB 0xFF make 65531, and with a nonzero sign byte 65531 - 65536 = -5.
long smallIntegerValue(std::string_view form) {
  const long magnitude = static_cast<long>(byteAt(form, 2) | byteAt(form, 3) << 8);
  // The sign byte is 0 for plus; a negative value is stored as 65536 - |v|.
  return form[1] == 0 ? magnitude : magnitude - 65536;
}

// The sign sits where the mantissa's top bit belongs, so that bit is put back as 1: bytes 130,
// 0x20, 0, 0, 0 give exponent 130 and mantissa 0xA0000000.
FloatForm floatFormOf(std::string_view form) {
  return {static_cast<int>(byteAt(form, 0)),
          ((byteAt(form, 1) | 0x80U) << 24) | (byteAt(form, 2) << 16) | (byteAt(form, 3) << 8) |
              byteAt(form, 4),
          (byteAt(form, 1) & 0x80U) != 0};
}

double floatValue(const FloatForm& form) {
  // 160 is the bias of 128 plus 32, as the mantissa is a whole number here and not a fraction:
  // 0xA0000000 * 2^(130 - 160) = 2.5.
  const double value = std::ldexp(static_cast<double>(form.mantissa), form.exponent - 160);
  return form.negative ? -value : value;
}

// The float form nearest `value` (not 0, finite): none when its exponent
// would lie outside 1..255; `tooSmall` says which side.
std::optional<FloatForm> nearestFloatForm(double value, bool& tooSmall) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
  auto mantissa = static_cast<unsigned long long>(std::llround(std::ldexp(fraction, 32)));
  // A fraction just under 1 can round to 2^32, which needs 33 bits. Halving it and raising the
  // exponent keeps the value, and has to precede the range check because it can push the exponent
  // past 255.
  if (mantissa >> 32 != 0) {  // rounded up to 1.0
    mantissa >>= 1;
    ++exponent;
  }
  tooSmall = exponent + kExponentBias < 1;
  if (tooSmall || exponent + kExponentBias > kLargestExponent) return std::nullopt;
  return FloatForm{exponent + kExponentBias, static_cast<std::uint32_t>(mantissa), value < 0};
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
  // Tries one significant digit, then two and so on, until the text reads back to the same
  // exponent and mantissa. The form nearest 0.1 has mantissa 0xCCCCCCCD, slightly off one tenth,
  // yet the single digit of "1e-01" already rounds to it.
  for (int precision = 1;; ++precision) {
    const std::to_chars_result written = std::to_chars(
        text, text + sizeof text, value, std::chars_format::scientific, precision - 1);
    double readBack = 0;
    std::from_chars(text, written.ptr, readBack);
    bool tooSmall = false;
    const std::optional<FloatForm> stored = nearestFloatForm(readBack, tooSmall);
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
    // Scientific text has its point after the first digit, Decimal before it, hence the extra one:
    // "2.5e+00" gives digits 25 and position 1.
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
  // All digits stand before the point, so zeros fill the gap: digit 3 at position 6 gives 300000.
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
    // The power of ten shown is one less than the position: digits 15 at position 26 give 1.5e+25.
    text.append(point - 1 < 0 ? "e-" : "e+").append(std::to_string(std::abs(point - 1)));
  }
  return text;
}

using basic_text::isDigit;

// How far the digits at `at` run.
std::size_t digitsEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && isDigit(text[at])) ++at;
  return at;
}

// Whether decimal text beyond a double's range is large (else it is tiny):
// the power of ten of its first significant digit, roughly. Only far from
// zero does the range end, so roughly is enough.
bool isLargeDecimal(std::string_view text) {
  const std::size_t exponentAt = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, exponentAt);
  long power = 0;
  const std::size_t point = mantissa.find('.');
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const std::size_t wholeEnd = point == std::string_view::npos ? mantissa.size() : point;
  // "1e400" starts one place before the point, so 1 + 400 = 401 and it is large. "0.001e-400" has
  // two zeros after the point, so -2 - 400 = -402 and it is tiny.
  power = first < wholeEnd ? static_cast<long>(wholeEnd - first)
                           : -static_cast<long>(first - wholeEnd - 1);
  if (exponentAt != std::string_view::npos) {
    std::string_view exponent = text.substr(exponentAt + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) {
      exponent.remove_prefix(1);
    }
    long value = 0;
    for (char c : exponent) value = std::min(value * 10 + (c - '0'), 1L << 40);
    power += negative ? -value : value;
  }
  return power > 0;
}

}  // namespace

double valueOf(std::string_view form) {
  return isSmallInteger(form) ? static_cast<double>(smallIntegerValue(form))
                              : floatValue(floatFormOf(form));
}

std::optional<Form> formOf(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  Form form{};
  // Negative zero passes too and is stored as plain 0. The bound keeps the number in two bytes:
  // -65535 is stored as 1.
  if (value == std::trunc(value) && std::fabs(value) <= kLargestSmallInteger) {
    const auto whole = static_cast<long>(value);
    const auto stored = static_cast<unsigned long>(whole < 0 ? 65536 + whole : whole);
    form[1] = whole < 0 ? '\xff' : '\0';
    form[2] = static_cast<char>(stored & 0xFF);
    form[3] = static_cast<char>(stored >> 8);
    return form;
  }
  bool tooSmall = false;
  const std::optional<FloatForm> nearest = nearestFloatForm(value, tooSmall);
  if (!nearest) {
    // `form` is still all zero bytes, which is the small integer 0.
    if (tooSmall) return form;  // 0
    return std::nullopt;
  }
  // The mantissa's top bit, always 1, holds the sign: 0 is plus.
  const std::uint32_t bits =
      (nearest->mantissa & 0x7FFFFFFFU) | (nearest->negative ? 0x80000000U : 0);
  // The mantissa goes high byte first, unlike a small integer's two bytes: 2.5 becomes 130, 0x20,
  // 0, 0, 0 and -2.5 becomes 130, 0xA0, 0, 0, 0.
  form[0] = static_cast<char>(nearest->exponent);
  for (std::size_t i = 0; i < 4; ++i)
    form[1 + i] = static_cast<char>((bits >> (24 - 8 * i)) & 0xFF);
  return form;
}

std::string textOf(std::string_view form) {
  if (isSmallInteger(form)) return std::to_string(smallIntegerValue(form));
  const FloatForm floatForm = floatFormOf(form);
  return decimalText(shortestDecimal(floatForm), floatForm.negative);
}

// The grammar is checked by hand before converting, because from_chars would also accept words
// such as "inf" and would stop without an error at trailing characters.
std::optional<double> decimalValue(std::string_view text) {
  std::size_t at = !text.empty() && text.front() == '-' ? 1 : 0;
  const std::size_t wholeEnd = digitsEnd(text, at);
  std::size_t end = wholeEnd;
  // A digit on either side of the point is enough: ".5" passes this check, "." does not.
  bool digits = wholeEnd > at;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fractionEnd = digitsEnd(text, end + 1);
    digits = digits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!digits) return std::nullopt;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponentEnd = digitsEnd(text, exponent);
    // "1e" is refused whole here, while literalLength measures it as the literal "1" and leaves
    // the mark outside.
    if (exponentEnd == exponent) return std::nullopt;
    end = exponentEnd;
  }
  if (end != text.size()) return std::nullopt;
  // from_chars reads no plus sign, and neither does this text but in its
  // exponent, which from_chars reads.
  double value = 0;
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars leaves `value` untouched when the number is out of range, so the text has to tell
  // which side it lies on. formOf later refuses an infinity and stores either zero as 0.
  if (read.ec == std::errc::result_out_of_range) {
    const bool negative = text.front() == '-';
    if (isLargeDecimal(text)) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
  }
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> literalValue(std::string_view text, Literal literal) {
  if (literal == Literal::kDecimal) {
    // decimalValue accepts the minus sign that textOf writes for negative forms; a literal has
    // none.
    if (!text.empty() && text.front() == '-') return std::nullopt;
    const std::optional<double> value = decimalValue(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
  }
  const int base = literal == Literal::kHex ? 16 : 2;
  if (literal == Literal::kHex) {
    if (text.empty() || text.front() != '&') return std::nullopt;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  for (char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    // Summing in a double means long literals lose low bits instead of wrapping: "&4000" runs 4,
    // 64, 1024, 16384. Enough digits reach infinity, which is refused after the loop.
    value = value * base + digit;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::size_t literalLength(std::string_view text, std::size_t at, Literal literal) {
  switch (literal) {
    case Literal::kHex: {
      if (at >= text.size() || text[at] != '&') return 0;
      std::size_t end = at + 1;
      while (end < text.size() && hexDigitValue(text[end]) >= 0) ++end;
      return end == at + 1 ? 0 : end - at;
    }
    case Literal::kBinary:
      // Digits above 1 count as well, since literalForm gives such text its decimal value.
      return digitsEnd(text, at) - at;
    case Literal::kDecimal:
      break;
  }
  std::size_t end = digitsEnd(text, at);
  bool digits = end > at;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fractionEnd = digitsEnd(text, end + 1);
    digits = digits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!digits) return 0;
  if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (const std::size_t exponentEnd = digitsEnd(text, exponent); exponentEnd > exponent) {
      end = exponentEnd;
    }
  }
  return end - at;
}

std::optional<Literal> literalAt(std::string_view text, std::size_t at, char previous,
                                 bool binaryDigitsNext) {
  if (at >= text.size()) return std::nullopt;
  const char c = text[at];
  Literal literal = Literal::kDecimal;
  // The order matters: "&" means hex even right after BIN, and neither it nor a digit after BIN is
  // held back by `previous`.
  if (c == '&') {
    literal = Literal::kHex;
  } else if (binaryDigitsNext && isDigit(c)) {
    literal = Literal::kBinary;
  } else if (!(isDigit(c) || c == '.') || basic_text::isNameCharacter(previous) ||
             previous == '.') {
    // The 1 in "a1" belongs to the name, so no number starts there.
    return std::nullopt;
  }
  if (literalLength(text, at, literal) == 0) return std::nullopt;
  return literal;
}

std::optional<Form> literalForm(std::string_view text, Literal literal) {
  std::optional<double> value = literalValue(text, literal);
  // "101" after BIN is 5. In "12" the 2 is no binary digit, so literalValue gives none and the
  // text is read again as decimal twelve.
  if (!value && literal == Literal::kBinary) value = decimalValue(text);
  if (!value) return std::nullopt;
  return formOf(*value);
}

// A float form holding 5 gives the text "5", which formOf stores as a small integer, so the bytes
// differ. A small integer with a nonzero sign byte and a zero magnitude reads as -65536, outside
// the small range, and comes back as a float.
bool isFormOfItsValue(std::string_view form) {
  const std::optional<double> value = decimalValue(textOf(form));
  const std::optional<Form> again = value ? formOf(*value) : std::nullopt;
  return again && std::string_view(again->data(), again->size()) == form;
}

}  // namespace samdsk::basic_number
