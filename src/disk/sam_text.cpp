/*
 * Turns SAM name bytes into UTF-8 text and typed text back into bytes, each in one pass from left
 * to right. Both directions share the symbol constants and the \xNN form, so they must change
 * together. Trailing blanks dropped on the way out are not restored.
 */
#include "disk/sam_text.hpp"

#include <cstdio>

namespace samdsk::disk {
namespace {

constexpr unsigned char kPoundByte = 0x60;
constexpr unsigned char kCopyrightByte = 0x7F;
constexpr std::string_view kPoundSign = "\u00A3";
constexpr std::string_view kCopyrightSign = "\u00A9";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string escapedByte(unsigned char byte) {
  // Backslash, x, two digits and the closing null fill the five bytes exactly.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::optional<std::string_view> samSymbol(unsigned char byte) {
  if (byte == kPoundByte) return kPoundSign;
  if (byte == kCopyrightByte) return kCopyrightSign;
  return std::nullopt;
}

std::string samText(std::string_view bytes) {
  std::string text;
  for (char c : unpadded(bytes)) {
    const auto byte = static_cast<unsigned char>(c);
    // Tested first, since 0x60 and 0x7F would otherwise pass as plain ASCII below.
    if (const auto symbol = samSymbol(byte)) {
      text += *symbol;
    } else if (byte == '\\' || byte < 0x20 || byte > 0x7F) {
      text += escapedByte(byte);
    } else {
      text += c;
    }
  }
  return text;
}

std::string typedSamName(std::string_view typed) {
  std::string bytes;
  for (std::size_t at = 0; at < typed.size();) {
    const std::string_view rest = typed.substr(at);
    if (rest.starts_with(kPoundSign)) {
      bytes += static_cast<char>(kPoundByte);
      at += kPoundSign.size();
    } else if (rest.starts_with(kCopyrightSign)) {
      bytes += static_cast<char>(kCopyrightByte);
      at += kCopyrightSign.size();
    } else if (rest.size() >= 4 && rest[0] == '\\' && (rest[1] == 'x' || rest[1] == 'X') &&
               hexDigit(rest[2]) >= 0 && hexDigit(rest[3]) >= 0) {
      // \x5C gives 5 << 4 | 12 = 0x5C, which is not scanned again, so \x5Cx41 yields the four
      // bytes \x41.
      bytes += static_cast<char>(hexDigit(rest[2]) << 4 | hexDigit(rest[3]));
      at += 4;
    } else {
      // An incomplete escape such as \x4 is kept as typed.
      bytes += rest[0];
      ++at;
    }
  }
  return bytes;
}

}  // namespace samdsk::disk
