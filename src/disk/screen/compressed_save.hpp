#pragma once
// Expands the files MasterBASIC's SAVE stores compressed. Directory byte 220
// says how (bits 3-2): byte runs for any file, nibble runs for SCREEN$ files.
// The record's length and the 9-byte header give the expanded length; the
// chain holds, after the 9-byte header, only the stored stream, and the rest
// of its last sector is padding. These are pure functions over the stream's
// bytes: they read no disk, print nothing and word no message; a fault
// carries its kind and where in the stream it lies, for the caller to word.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace samdsk::disk {

// Byte runs: blocks, each a 6-byte head then its coded bytes; a head byte of
// 0 where a block would start ends the stream.
//   +0  head byte, always 5
//   +1  the escape byte E of this block
//   +2  C, LE: coded bytes after the head
//   +4  N, LE: bytes the block expands to
// In the coded bytes a byte other than E stands for itself; E, b, n stands
// for n copies of b (n = 0: 256).
//
// Nibble runs: the stream read as nibbles, high nibble first. The first is
// the escape nibble X; then a nibble p other than X is one pixel nibble, and
// X, p, r is a run of p: with r's bit 3 set a nibble q follows and the run is
// (r & 7) * 16 + q + 12 long, else (r & 7) + 4; a run of X itself is 3
// shorter. Pixel nibble k goes into byte (k / 512) * 256 + (k / 4) % 128 +
// 128 * (k % 2), high nibble when bit 1 of k is clear: every 256 bytes are
// filled as two interleaved halves of 128. After the mode's pixel bytes, the
// palette tail follows in whole bytes (a byte whose high nibble was the last
// pixel nibble counts as used): bytes of 0xFF are skipped, then the bytes up
// to and including the next 0xFF are the tail.
namespace compressed_format {
// Record byte 220: bits 3-2 say how the SAVE stored the file, 01 byte runs,
// 11 nibble runs; anything else is no compressed SAVE.
inline constexpr std::uint8_t kFlagsMask = 0x0C;
inline constexpr int kFlagsShift = 2;
inline constexpr std::uint8_t kBlockHead = 5;
inline constexpr std::uint8_t kEndOfBlocks = 0;
inline constexpr std::size_t kBlockHeadSize = 6;
inline constexpr std::size_t kMaxBlockBytes = 16'384;
inline constexpr std::size_t kRunOfZeroMeans = 256;  // E, b, 0 is 256 copies of b
inline constexpr int kShortRunBase = 4;              // (r & 7) + 4
inline constexpr int kLongRunBase = 12;              // (r & 7) * 16 + q + 12
inline constexpr int kLongRunBit = 0x08;             // bit 3 of r
inline constexpr int kRunOfEscapeShorter = 3;
inline constexpr std::uint8_t kEndOfPaletteTail = 0xFF;
}  // namespace compressed_format

enum class Compression { kNone, kByteRuns, kNibbleRuns };

// The compression of a SAVE from its record's byte 220: bits 3-2 01 byte
// runs, 11 nibble runs; 00 and 10 store the file as it is.
Compression compressionOf(std::uint8_t recordFlags);
// The name scripts see: "byte-runs", "nibble-runs"; "" for kNone.
std::string_view compressionName(Compression compression);

// Why a stream does not expand. `streamOffset` is where in the stream (0:
// the byte after the 9-byte header) the fault lies:
struct ExpandFault {
  enum class Kind {
    kStreamEnds,      // the bytes ran out inside what starts at streamOffset:
                      // a block, a run, the pixels (the nibble's byte), or
                      // before any byte of the palette tail
    kBadHead,         // the block at streamOffset has a head byte other than 5
    kBlockMismatch,   // the block at streamOffset expands to more than 16,384
                      // bytes, its coded bytes give other than its N bytes, or
                      // a run of escape, byte and count crosses its end
    kLengthMismatch,  // the expanded bytes do not add up to the expected
                      // length: byte runs, the block that goes past it or the
                      // end of the stream short of it; nibble runs, the end
                      // of the palette tail
    kRunPastPixels,   // (nibble runs) the run at streamOffset (the byte
                      // holding its escape nibble) goes past the last pixel
    kNoPaletteEnd,    // (nibble runs) no 0xFF after the tail starting here
    kNoScreenMode,    // (nibble runs) no screen mode 1-4 to expand for
  };
  Kind kind;
  std::size_t streamOffset;
  bool operator==(const ExpandFault&) const = default;
};

struct Expanded {
  std::string bytes;        // the file's body, as an uncompressed SAVE holds it
  std::size_t streamBytes;  // how much of the stream it took, the byte that
                            // ends it included: what a DOS reads of the chain
};

using ExpandResult = std::variant<Expanded, ExpandFault>;

// Expands a byte-run stream to exactly `expandedLength` bytes. It never
// gives more than that: a block that would is a length mismatch. A stream
// that runs out where a block would start has ended, as a head byte of 0
// ends it, when its blocks already give the whole length.
ExpandResult expandByteRuns(std::string_view stream, std::size_t expandedLength);

// Expands a nibble-run stream of a screen of `mode` (1-4): its pixel bytes
// (6,912 / 14,336 / 24,576 / 24,576), then its palette tail with the 0xFF
// that ends it. A run that goes past the last pixel is damage, not cut short:
// the stream then does not say where the tail starts.
ExpandResult expandNibbleRuns(std::string_view stream, int mode);

// The one entry point for a stored file: `compression` from its record,
// `expandedLength` its record's length, `screenMode` (directory byte 221
// plus one) for a SCREEN$. kNone takes the first `expandedLength` bytes as
// they are. Nibble runs must give exactly `expandedLength` bytes, which is
// what the uncompressed SAVE of the screen holds: the pixels and the tail.
ExpandResult expandSave(Compression compression, std::string_view stream,
                        std::size_t expandedLength, std::optional<int> screenMode);

}  // namespace samdsk::disk
