/*
 * Walks byte strings front to back by the length utf8::validLengthAt gives, a length of 0 marking
 * a byte that starts no well-formed character.
 */
#include "common/printable.hpp"

#include "common/hex.hpp"
#include "common/utf8.hpp"

namespace samdsk {

std::string terminalPath(std::string_view path) {
  std::string text;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = utf8::validLengthAt(path, at);
    const auto byte = static_cast<unsigned char>(path[at]);
    // Bytes of a multi-byte character are all 0x80 or above, so only single-byte controls match
    // here: 0x1B becomes \x1B.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      text += escapedByte(byte);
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
    const std::size_t length = utf8::validLengthAt(bytes, at);
    // Returning here also keeps the loop from standing still on a zero length.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string utf8Replacing(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8::validLengthAt(bytes, at);
    if (length == 0) {
      text += "\uFFFD";
      // One byte on, so a cut-short E2 82 gives two marks.
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

}  // namespace samdsk
