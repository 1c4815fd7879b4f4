#pragma once
// Byte strings: every answer, directory record, sector and keyword word is a
// counted run of 8-bit bytes with no terminator. A std::string holds them; its
// chars are read as unsigned bytes. Positions are 1-based, as the disk format
// and the screen rules count them.

#include <string>
#include <string_view>

namespace samdsk {

using ByteString = std::string;

// Byte k (1-based) of `text` as 0..255, or -1 when `text` holds fewer than k
// bytes. Readers of records and sectors cut short by the end of an image rely
// on the -1: it is a value of its own, never a failure.
inline int byteAt(std::string_view text, int k) {
  if (k < 1 || static_cast<std::size_t>(k) > text.size()) return -1;
  return static_cast<unsigned char>(text[static_cast<std::size_t>(k) - 1]);
}

}  // namespace samdsk
