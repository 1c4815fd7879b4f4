#include "disk/screen/compressed_save.hpp"

#include <algorithm>

#include "disk/screen/screen_decoder.hpp"  // screen_format: the pixel bytes of each mode

namespace samdsk::disk {
namespace {

using namespace compressed_format;

// Byte 220's bits 3-2 once shifted down.
constexpr int kStoredByteRuns = 0b01;
constexpr int kStoredNibbleRuns = 0b11;

// Nibble runs fill the pixel bytes 256 at a time, as two halves of 128 whose
// nibbles alternate.
constexpr std::size_t kNibblesPerGroup = 512;
constexpr std::size_t kBytesPerGroup = 256;
constexpr std::size_t kHalfGroup = 128;

ExpandFault fault(ExpandFault::Kind kind, std::size_t offset) {
  return {kind, offset};
}

std::uint8_t unsignedAt(std::string_view stream, std::size_t at) {
  return static_cast<std::uint8_t>(stream[at]);
}

std::size_t wordAt(std::string_view stream, std::size_t at) {
  return unsignedAt(stream, at) | static_cast<std::size_t>(unsignedAt(stream, at + 1)) << 8;
}

// Expands the coded bytes of one block into `out`; false when they give
// other than `blockBytes` bytes or a run crosses their end.
bool expandBlock(std::string_view coded, std::uint8_t escape, std::size_t blockBytes,
                 std::string& out) {
  std::size_t given = 0;
  std::size_t at = 0;
  while (at < coded.size()) {
    const std::uint8_t byte = unsignedAt(coded, at);
    if (byte != escape) {
      if (given == blockBytes) return false;
      out += static_cast<char>(byte);
      ++given;
      ++at;
      continue;
    }
    if (at + 2 >= coded.size()) return false;
    const std::uint8_t count = unsignedAt(coded, at + 2);
    const std::size_t copies = count == 0 ? kRunOfZeroMeans : count;
    if (copies > blockBytes - given) return false;
    out.append(copies, static_cast<char>(unsignedAt(coded, at + 1)));
    given += copies;
    at += 3;
  }
  return given == blockBytes;
}

// Reads a stream nibble by nibble, high nibble first.
class NibbleReader {
 public:
  explicit NibbleReader(std::string_view stream) : stream_(stream) {}

  bool atEnd() const { return next_ >= stream_.size() * 2; }
  // The next nibble; call only when not at the end.
  int take() {
    const std::uint8_t byte = unsignedAt(stream_, next_ / 2);
    const int nibble = next_ % 2 == 0 ? byte >> 4 : byte & 0x0F;
    ++next_;
    return nibble;
  }
  // The byte holding the next nibble.
  std::size_t byteOffset() const { return next_ / 2; }
  // The first byte no nibble has been taken from.
  std::size_t firstWholeByte() const { return (next_ + 1) / 2; }

 private:
  std::string_view stream_;
  std::size_t next_ = 0;  // nibbles taken so far
};

// Puts pixel nibble k where the interleaving of each 256 bytes wants it.
void putNibble(std::string& pixels, std::size_t k, int nibble) {
  const std::size_t byte =
      (k / kNibblesPerGroup) * kBytesPerGroup + (k / 4) % kHalfGroup + kHalfGroup * (k % 2);
  const bool high = (k & 2) == 0;
  char& cell = pixels[byte];
  const auto value = static_cast<std::uint8_t>(cell);
  cell = static_cast<char>(high ? (value & 0x0F) | nibble << 4 : (value & 0xF0) | nibble);
}

}  // namespace

Compression compressionOf(std::uint8_t recordFlags) {
  switch ((recordFlags & compressed_format::kFlagsMask) >> compressed_format::kFlagsShift) {
    case kStoredByteRuns:
      return Compression::kByteRuns;
    case kStoredNibbleRuns:
      return Compression::kNibbleRuns;
    default:
      return Compression::kNone;
  }
}

std::string_view compressionName(Compression compression) {
  switch (compression) {
    case Compression::kByteRuns:
      return "byte-runs";
    case Compression::kNibbleRuns:
      return "nibble-runs";
    case Compression::kNone:
      break;
  }
  return "";
}

ExpandResult expandByteRuns(std::string_view stream, std::size_t expandedLength) {
  using Kind = ExpandFault::Kind;
  Expanded result{{}, 0};
  result.bytes.reserve(std::min(expandedLength, kMaxBlockBytes * (stream.size() / 6 + 1)));
  std::size_t at = 0;
  while (true) {
    if (at == stream.size()) {
      if (result.bytes.size() != expandedLength) return fault(Kind::kStreamEnds, at);
      result.streamBytes = at;
      return result;
    }
    const std::uint8_t head = unsignedAt(stream, at);
    if (head == kEndOfBlocks) {
      if (result.bytes.size() != expandedLength) return fault(Kind::kLengthMismatch, at);
      result.streamBytes = at + 1;
      return result;
    }
    if (head != kBlockHead) return fault(Kind::kBadHead, at);
    if (stream.size() - at < kBlockHeadSize) return fault(Kind::kStreamEnds, at);
    const std::uint8_t escape = unsignedAt(stream, at + 1);
    const std::size_t codedBytes = wordAt(stream, at + 2);
    const std::size_t blockBytes = wordAt(stream, at + 4);
    if (blockBytes > kMaxBlockBytes) return fault(Kind::kBlockMismatch, at);
    if (blockBytes > expandedLength - result.bytes.size()) return fault(Kind::kLengthMismatch, at);
    if (stream.size() - at - kBlockHeadSize < codedBytes) return fault(Kind::kStreamEnds, at);
    if (!expandBlock(stream.substr(at + kBlockHeadSize, codedBytes), escape, blockBytes,
                     result.bytes)) {
      return fault(Kind::kBlockMismatch, at);
    }
    at += kBlockHeadSize + codedBytes;
  }
}

ExpandResult expandNibbleRuns(std::string_view stream, int mode) {
  using Kind = ExpandFault::Kind;
  if (mode < screen_format::kFirstMode || mode > screen_format::kLastMode) {
    return fault(Kind::kNoScreenMode, 0);
  }
  const std::size_t pixelBytes = screen_format::pixelBytes(mode);
  const std::size_t pixelNibbles = 2 * pixelBytes;
  Expanded result{std::string(pixelBytes, '\0'), 0};

  NibbleReader reader(stream);
  if (reader.atEnd()) return fault(Kind::kStreamEnds, 0);
  const int escape = reader.take();
  std::size_t given = 0;
  while (given < pixelNibbles) {
    const std::size_t itemOffset = reader.byteOffset();
    if (reader.atEnd()) return fault(Kind::kStreamEnds, itemOffset);
    const int nibble = reader.take();
    if (nibble != escape) {
      putNibble(result.bytes, given++, nibble);
      continue;
    }
    // Escape, value, length (and a second length nibble for a long run).
    if (reader.atEnd()) return fault(Kind::kStreamEnds, itemOffset);
    const int value = reader.take();
    if (reader.atEnd()) return fault(Kind::kStreamEnds, itemOffset);
    const int length = reader.take();
    int run = (length & 7) + kShortRunBase;
    if ((length & kLongRunBit) != 0) {
      if (reader.atEnd()) return fault(Kind::kStreamEnds, itemOffset);
      run = (length & 7) * 16 + reader.take() + kLongRunBase;
    }
    if (value == escape) run -= kRunOfEscapeShorter;
    if (static_cast<std::size_t>(run) > pixelNibbles - given) {
      return fault(Kind::kRunPastPixels, itemOffset);
    }
    for (int i = 0; i < run; ++i) putNibble(result.bytes, given++, value);
  }

  std::size_t at = reader.firstWholeByte();
  while (at < stream.size() && unsignedAt(stream, at) == kEndOfPaletteTail) ++at;
  if (at == stream.size()) return fault(Kind::kStreamEnds, at);
  const std::size_t end = stream.find(static_cast<char>(kEndOfPaletteTail), at);
  if (end == std::string_view::npos) return fault(Kind::kNoPaletteEnd, at);
  result.bytes.append(stream.substr(at, end + 1 - at));
  result.streamBytes = end + 1;
  return result;
}

ExpandResult expandSave(Compression compression, std::string_view stream,
                        std::size_t expandedLength, std::optional<int> screenMode) {
  using Kind = ExpandFault::Kind;
  switch (compression) {
    case Compression::kByteRuns:
      return expandByteRuns(stream, expandedLength);
    case Compression::kNibbleRuns: {
      if (!screenMode) return fault(Kind::kNoScreenMode, 0);
      ExpandResult result = expandNibbleRuns(stream, *screenMode);
      if (const auto* expanded = std::get_if<Expanded>(&result);
          expanded != nullptr && expanded->bytes.size() != expandedLength) {
        return fault(Kind::kLengthMismatch, expanded->streamBytes);
      }
      return result;
    }
    case Compression::kNone:
      break;
  }
  if (stream.size() < expandedLength) return fault(Kind::kStreamEnds, 0);
  return Expanded{std::string(stream.substr(0, expandedLength)), expandedLength};
}

}  // namespace samdsk::disk
