#include "save_compressor.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace samdsk::imaging {
namespace {

// Byte runs.
constexpr std::size_t kBlockLimit = 16'384;
constexpr char kHeadByte = 5;
constexpr char kStreamEnd = 0;
constexpr std::size_t kLongestByteRun = 256;   // stored as count 0
constexpr std::size_t kShortestWorthARun = 4;  // escape, byte, count is 3 bytes

// Nibble runs: a run of a nibble other than the escape is 4 to 11 nibbles
// long in its short form (escape, value, length - 4) and 12 to 139 in its
// long form (escape, value, 8 | high three bits, low four bits of length -
// 12). A run of the escape itself is 3 shorter, so 1 to 8 and 9 to 136.
constexpr int kShortFrom = 4;
constexpr int kLongFrom = 12;
constexpr int kLongest = 139;
constexpr int kEscapeShorter = 3;
constexpr std::uint8_t kLongBit = 8;
constexpr char kTailEnd = static_cast<char>(0xFF);

std::uint8_t unsignedByte(char c) {
  return static_cast<std::uint8_t>(c);
}

void appendWord(std::string& out, std::size_t word) {
  out += static_cast<char>(word & 0xFF);
  out += static_cast<char>(word >> 8 & 0xFF);
}

std::string codeBlock(std::string_view block) {
  std::array<std::size_t, 256> seen{};
  for (char c : block) ++seen[unsignedByte(c)];
  const auto escape = static_cast<char>(std::min_element(seen.begin(), seen.end()) - seen.begin());

  std::string coded;
  std::size_t at = 0;
  while (at < block.size()) {
    const char byte = block[at];
    std::size_t same = 1;
    while (at + same < block.size() && block[at + same] == byte) ++same;
    at += same;
    // The escape byte itself can only be stored as a run, even of one.
    while (same >= kShortestWorthARun || (byte == escape && same > 0)) {
      const std::size_t run = std::min(same, kLongestByteRun);
      coded += escape;
      coded += byte;
      coded += static_cast<char>(run == kLongestByteRun ? 0 : run);
      same -= run;
    }
    coded.append(same, byte);
  }

  std::string out;
  out += kHeadByte;
  out += escape;
  appendWord(out, coded.size());
  appendWord(out, block.size());
  return out + coded;
}

std::size_t pixelBytesOfMode(int mode) {
  switch (mode) {
    case 1:
      return 6'912;
    case 2:
      return 14'336;
    case 3:
    case 4:
      return 24'576;
    default:
      throw std::invalid_argument("screen mode " + std::to_string(mode) + " is not 1..4");
  }
}

// The pixel bytes as nibbles in stored order: each 256 bytes give, for each
// of their first 128 bytes a and its partner b 128 further on, a's high
// nibble, b's high nibble, a's low nibble, b's low nibble.
std::vector<std::uint8_t> nibblesInStoredOrder(std::string_view pixels) {
  std::vector<std::uint8_t> nibbles(pixels.size() * 2);
  std::size_t k = 0;
  for (std::size_t group = 0; group < pixels.size(); group += 256) {
    for (std::size_t i = 0; i < 128; ++i) {
      const std::uint8_t a = unsignedByte(pixels[group + i]);
      const std::uint8_t b = unsignedByte(pixels[group + 128 + i]);
      nibbles[k++] = a >> 4;
      nibbles[k++] = b >> 4;
      nibbles[k++] = a & 0x0F;
      nibbles[k++] = b & 0x0F;
    }
  }
  return nibbles;
}

// One run of `length` nibbles of `value`, in the short or the long form;
// `length` must fit one of them.
void codeNibbleRun(std::vector<std::uint8_t>& out, std::uint8_t escape, std::uint8_t value,
                   int length) {
  const int stored = value == escape ? length + kEscapeShorter : length;
  out.push_back(escape);
  out.push_back(value);
  if (stored < kLongFrom) {
    out.push_back(static_cast<std::uint8_t>(stored - kShortFrom));
  } else {
    const int beyond = stored - kLongFrom;
    out.push_back(static_cast<std::uint8_t>(kLongBit | beyond >> 4));
    out.push_back(static_cast<std::uint8_t>(beyond & 0x0F));
  }
}

}  // namespace

std::string encodeByteRuns(std::string_view body) {
  std::string stream;
  for (std::size_t at = 0; at < body.size(); at += kBlockLimit) {
    stream += codeBlock(body.substr(at, kBlockLimit));
  }
  return stream + kStreamEnd;
}

std::string encodeNibbleRuns(std::string_view body, int mode) {
  const std::size_t pixelBytes = pixelBytesOfMode(mode);
  if (body.size() <= pixelBytes) {
    throw std::invalid_argument("a mode " + std::to_string(mode) + " body needs more than " +
                                std::to_string(pixelBytes) + " bytes");
  }
  const std::string_view tail = body.substr(pixelBytes);
  if (tail.find(kTailEnd) != tail.size() - 1) {
    throw std::invalid_argument("the palette tail must hold 0xFF as its last byte and only there");
  }

  const std::vector<std::uint8_t> pixels = nibblesInStoredOrder(body.substr(0, pixelBytes));
  std::array<std::size_t, 16> seen{};
  for (std::uint8_t nibble : pixels) ++seen[nibble];
  const auto escape =
      static_cast<std::uint8_t>(std::min_element(seen.begin(), seen.end()) - seen.begin());

  std::vector<std::uint8_t> coded;
  coded.reserve(pixels.size() * 2);
  coded.push_back(escape);
  std::size_t at = 0;
  while (at < pixels.size()) {
    const std::uint8_t value = pixels[at];
    int same = 1;
    while (at + static_cast<std::size_t>(same) < pixels.size() &&
           pixels[at + static_cast<std::size_t>(same)] == value) {
      ++same;
    }
    at += static_cast<std::size_t>(same);
    if (value == escape) {
      while (same > 0) {
        const int run = std::min(same, kLongest - kEscapeShorter);
        codeNibbleRun(coded, escape, value, run);
        same -= run;
      }
    } else {
      while (same >= kShortFrom) {
        const int run = std::min(same, kLongest);
        codeNibbleRun(coded, escape, value, run);
        same -= run;
      }
      for (; same > 0; --same) coded.push_back(value);
    }
  }

  std::string stream;
  for (std::size_t i = 0; i < coded.size(); i += 2) {
    const std::uint8_t low = i + 1 < coded.size() ? coded[i + 1] : 0;
    stream += static_cast<char>(coded[i] << 4 | low);
  }
  return stream + std::string(tail);
}

}  // namespace samdsk::imaging
