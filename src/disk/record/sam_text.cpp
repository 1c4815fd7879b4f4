#include "disk/record/sam_text.hpp"

#include "common/hex.hpp"
#include "disk/record/layout.hpp"

namespace samdsk::disk {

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

std::string typedSamName(std::string_view typed) {
  std::string bytes;
  for (std::size_t at = 0; at < typed.size();) {
    const std::string_view rest = typed.substr(at);
    if (const auto symbol = samSymbolAtStart(rest)) {
      bytes += static_cast<char>(symbol->byte);
      at += symbol->textBytes;
    } else if (rest.size() >= 4 && rest[0] == '\\' && (rest[1] == 'x' || rest[1] == 'X') &&
               hexDigitValue(rest[2]) >= 0 && hexDigitValue(rest[3]) >= 0) {
      bytes += static_cast<char>(hexDigitValue(rest[2]) << 4 | hexDigitValue(rest[3]));
      at += 4;
    } else {
      bytes += rest[0];
      ++at;
    }
  }
  return bytes;
}

}  // namespace samdsk::disk
