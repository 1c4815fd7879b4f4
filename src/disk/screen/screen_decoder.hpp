#pragma once
// Decodes a SAM Coupe SCREEN$ file into RGB pixels: the four screen modes,
// the palette tail saved after the pixels and the line interrupts that change
// a palette entry part-way down the screen. It only computes the picture; it
// neither prints nor encodes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace samdsk::disk {

// A SCREEN$ file's body (its data after the 9-byte file header) starts with
// the pixel data of its mode, then the palette tail:
//   +0   16 colours, palette entries 0-15 (mode 3: the four mode-3 colours
//        first, entries 4-15 after them)
//   +16  4-byte store (the mode-3 colours; in mode 3, entries 0-3 of the
//        other modes)
//   +20  16 alternate colours, shown in the other frame of flashing
//   +36  4-byte alternate store
//   +40  line interrupts of 4 bytes (line, entry, colour, alternate colour),
//        ended by a line byte of 0xFF
namespace screen_format {
inline constexpr int kFirstMode = 1;
inline constexpr int kLastMode = 4;
inline constexpr int kHeight = 192;
inline constexpr std::size_t kPaletteEntries = 16;
inline constexpr std::size_t kColoursOffset = 0;
inline constexpr std::size_t kAlternateColoursOffset = 20;
inline constexpr std::size_t kLineInterruptsOffset = 40;
inline constexpr std::size_t kLineInterruptSize = 4;
inline constexpr std::uint8_t kEndOfLineInterrupts = 0xFF;

// Bytes of pixel data (with the attributes of modes 1 and 2) before the tail.
std::size_t pixelBytes(int mode);
// The shortest body of a mode: its pixels, the tail up to the line
// interrupts and the byte that ends them.
std::size_t minimumBodySize(int mode);
}  // namespace screen_format

// Which of the two frames of flashing to show.
enum class FlashFrame {
  kNormal,     // the 16 colours; attributes as they are
  kAlternate,  // the alternate colours; in modes 1 and 2, ink and paper
               // swapped in cells whose attribute has the flash bit
};

// The shape of a pixel as the SAM shows it, width to height: mode 3's
// pixels are half as wide as they are high, the other modes' square.
struct PixelShape {
  int wide = 1;
  int high = 1;
  bool operator==(const PixelShape&) const = default;
};

// The decoded picture: width x height pixels, row by row from the top, three
// bytes (red, green, blue) each, and the shape its pixels are shown in;
// none for a picture whose pixels are host pixels, square (a scaled one).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::optional<PixelShape> shape = PixelShape{};
};

// Why a body could not be decoded.
enum class ScreenErrorKind {
  kModeOutOfRange,  // the mode is not 1-4
  kTooShort,        // fewer bytes than the mode, tail and line interrupts need
};

struct ScreenError {
  ScreenErrorKind kind;
  std::string message;  // for a person: "a mode 4 SCREEN$ needs 24,617 bytes, this one has 100"
};

using ScreenResult = std::variant<Picture, ScreenError>;

// The colour a palette byte stands for as {red, green, blue}, each of the
// eight levels 0, 36, 73, 109, 146, 182, 219, 255. Bit 7 is not part of the
// colour.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  bool operator==(const Rgb&) const = default;
};
Rgb colourToRgb(std::uint8_t colour);

// How a body ends: as the file's record says, or where reading its damaged
// chain stopped.
enum class BodyEnd {
  kWhole,  // a body shorter than its mode needs is refused
  kCut,    // drawn as far as it goes (below)
};

// Decodes `body` (a compressed SAVE already expanded) as a screen of `mode`
// (directory byte 221 plus one). Fails, with the reason, for a mode outside
// 1-4, or a whole body shorter than the mode and its line interrupts need;
// any body of the right size decodes. A cut body always decodes: a pixel
// whose bytes (in modes 1 and 2, its pixel byte and its attribute) lie past
// the cut is black, a palette entry past it has the colour the SAM starts
// with, and the line interrupts are those read whole before it.
ScreenResult decodeScreen(std::span<const std::uint8_t> body, int mode, FlashFrame frame,
                          BodyEnd end = BodyEnd::kWhole);

// The shape the SAM shows a mode's pixels in.
constexpr PixelShape pixelShape(int mode) {
  return mode == 3 ? PixelShape{1, 2} : PixelShape{};
}

// True when `scale` host pixels down a SAM pixel (1-8) give it its shape in
// whole square host pixels across: any scale for square pixels, an even one
// for mode 3's.
bool scalesToSquarePixels(const PixelShape& shape, int scale);

// The picture with each of its pixels drawn as a block of square host
// pixels, `scale` high and as wide as its shape makes it (mode 3: scale / 2).
// The picture's pixels must have a shape that scalesToSquarePixels at that
// scale (else std::invalid_argument); the result has none.
Picture scaledToSquarePixels(const Picture& picture, int scale);

}  // namespace samdsk::disk
