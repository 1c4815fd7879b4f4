/*
 * Turns bytes of uncertain encoding into text that can be shown. The path and UTF-8 functions all
 * walk their input with one strict decoder, which gives the length of the sequence at a position
 * or 0, and differ in what they do at a 0: escape the byte, replace it or give up. SAM names go
 * byte by byte through a fixed map instead, and hexOf shows the raw values.
 */
#include "commands/printable.hpp"

#include <cstdio>

namespace samdsk::commands {
namespace {

std::string escaped(unsigned char byte) {
  // Four characters and the closing zero: byte 7 becomes \x07.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

// Length of the valid UTF-8 sequence at `at`, or 0 when there is none.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end. C3 A9 gives 3 << 6 | 0x29 =
  // 0xE9 and passes; E0 80 80 gives 0, below 0x800, and does not.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string samText(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x60) {
      text += "\u00A3";
    } else if (byte == 0x7F) {
      // The backslash is escaped as well, so that one in a name cannot be taken for the start of
      // an escape.
      text += "\u00A9";
    } else if (byte == '\\' || byte < 0x20 || byte > 0x7F) {
      text += escaped(byte);
    } else {
      text += c;
    }
  }
  return text;
}

std::string terminalPath(std::string_view path) {
  std::string text;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = utf8SequenceAt(path, at);
    const auto byte = static_cast<unsigned char>(path[at]);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      text += escaped(byte);
      // Moves on by one byte only, so a good sequence right after a bad byte is still found.
      ++at;
    } else {
      text.append(path.substr(at, length));
      at += length;
    }
  }
  return text;
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8SequenceAt(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string utf8Replacing(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8SequenceAt(bytes, at);
    if (length == 0) {
      // One mark for each byte stepped over: E2 82 followed by A gives two marks and then A.
      text += "\uFFFD";
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace samdsk::commands
