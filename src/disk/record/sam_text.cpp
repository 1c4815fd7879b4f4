#include "disk/record/sam_text.hpp"

#include "common/hex.hpp"
#include "common/printable.hpp"
#include "common/utf8.hpp"
#include "disk/record/layout.hpp"

namespace samdsk::disk {
namespace {

// The byte of an escape \xNN at the start of `text`, if it starts with one.
std::optional<unsigned char> escapedByteAtStart(std::string_view text) {
  if (text.size() < 4 || text[0] != '\\' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  const int high = hexDigitValue(text[2]), low = hexDigitValue(text[3]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<unsigned char>(high << 4 | low);
}

// A pattern's escape of one of its own characters: \*, \? or \[.
bool isWildcardEscape(std::string_view text) {
  return text.size() >= 2 && text[0] == '\\' &&
         (text[1] == '*' || text[1] == '?' || text[1] == '[');
}

}  // namespace

std::string paddedName(std::string_view name) {
  std::string padded(name.substr(0, layout::record::kNameBytes));
  padded.resize(layout::record::kNameBytes, ' ');
  return padded;
}

std::optional<SamSymbolAt> samSymbolAtStart(std::string_view text) {
  if (text.starts_with(kPoundSign)) return SamSymbolAt{kPoundByte, kPoundSign.size()};
  if (text.starts_with(kCopyrightSign)) return SamSymbolAt{kCopyrightByte, kCopyrightSign.size()};
  return std::nullopt;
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

TypedCharacter typedCharacterAtStart(std::string_view text) {
  if (const auto symbol = samSymbolAtStart(text)) return {symbol->byte, symbol->textBytes};
  if (const auto escaped = escapedByteAtStart(text)) return {*escaped, 4};
  if (isWildcardEscape(text)) return {static_cast<unsigned char>(text[1]), 2};
  return {static_cast<unsigned char>(text.front()), 1};
}

std::string typedSamName(std::string_view typed) {
  std::string bytes;
  for (std::size_t at = 0; at < typed.size();) {
    const TypedCharacter character = typedCharacterAtStart(typed.substr(at));
    bytes += static_cast<char>(character.byte);
    at += character.textBytes;
  }
  return bytes;
}

std::optional<std::string> strayNameCharacter(std::string_view typed) {
  for (std::size_t at = 0; at < typed.size();) {
    const std::string_view rest = typed.substr(at);
    if (const auto symbol = samSymbolAtStart(rest)) {
      at += symbol->textBytes;
      continue;
    }
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++at;
      continue;
    }
    const std::optional<utf8::Character> character = utf8::characterAt(typed, at);
    return std::string(rest.substr(0, character ? character->length : 1));
  }
  return std::nullopt;
}

std::string strayCharacterReason(std::string_view stray) {
  return terminalPath(stray) + " is no character a SAM name has (ASCII 32-126, " +
         std::string(kPoundSign) + ", " + std::string(kCopyrightSign) + ", or \\xNN for any byte)";
}

}  // namespace samdsk::disk
