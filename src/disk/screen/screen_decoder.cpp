#include "disk/screen/screen_decoder.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace samdsk::disk {
namespace {

// Pixel data of each mode.
//   mode 1: 256 x 192, 1 bit a pixel in the Spectrum's line order, then one
//           attribute per 8 x 8 cell
//   mode 2: 256 x 192, 1 bit a pixel line by line, then one attribute per
//           8 x 1 cell; bytes 6144-8191 are saved but unused
//   mode 3: 512 x 192, 2 bits a pixel, 128 bytes a line
//   mode 4: 256 x 192, 4 bits a pixel, 128 bytes a line
constexpr std::size_t kMode1Attributes = 6'144;
constexpr std::size_t kMode1Bytes = 6'912;
constexpr std::size_t kMode2Attributes = 8'192;
constexpr std::size_t kMode2Bytes = 14'336;
constexpr std::size_t kMode34Bytes = 24'576;
constexpr std::size_t kBytesPerAttributeLine = 32;  // modes 1 and 2
constexpr int kBytesPerLine = 128;                  // modes 3 and 4
constexpr int kNarrowWidth = 256;
constexpr int kWideWidth = 512;  // mode 3

// Attribute byte of modes 1 and 2.
constexpr std::uint8_t kFlashBit = 0x80;
constexpr int kBrightShift = 6;  // bit 6: entries 8-15 instead of 0-7
constexpr int kPaperShift = 3;   // bits 5-3; ink is bits 2-0

// The entry byte of a line interrupt names one of the 16 palette entries by
// its low 4 bits, so that no byte can reach past the palette.
constexpr std::uint8_t kEntryMask = 0x0F;

// The colours the SAM starts with: the 16 entries, and the four mode 3
// shows. A mode 3 file keeps its four at +0 and the others' first four at
// +16; every other mode the other way round.
constexpr std::array<std::uint8_t, 16> kStartingColours = {
    0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x78, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7F};
constexpr std::array<std::uint8_t, 4> kStartingMode3Colours = {0x00, 0x11, 0x22, 0x7F};
constexpr std::size_t kStoreOffset = 16;
constexpr std::size_t kAlternateStoreOffset = 36;

const Rgb kBlack{0, 0, 0};

struct LineInterrupt {
  int line;  // the new colour shows from the line below this one
  std::uint8_t entry;
  std::uint8_t colour;
};

using Palette = std::array<Rgb, screen_format::kPaletteEntries>;

std::string withThousands(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

ScreenError tooShort(int mode, std::size_t needed, std::size_t size) {
  return {ScreenErrorKind::kTooShort, "a mode " + std::to_string(mode) + " SCREEN$ needs " +
                                          withThousands(needed) + " bytes, this one has " +
                                          withThousands(size)};
}

// Draws the picture row by row, each row in the palette its line interrupts
// have left; `drawRow` writes one row of RGB given the row and the palette.
template <typename DrawRow>
void drawRows(Picture& picture, Palette palette, std::span<const LineInterrupt> interrupts,
              DrawRow drawRow) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  auto next = interrupts.begin();
  for (int y = 0; y < picture.height; ++y) {
    for (; next != interrupts.end() && next->line < y; ++next) {
      palette[next->entry] = colourToRgb(next->colour);
    }
    drawRow(y, palette, picture.rgb.data() + static_cast<std::size_t>(y) * rowBytes);
  }
}

std::uint8_t* put(std::uint8_t* out, const Rgb& colour) {
  out[0] = colour.red;
  out[1] = colour.green;
  out[2] = colour.blue;
  return out + 3;
}

// Modes 1 and 2: a bit a pixel, bit 7 leftmost, 1 for ink; `pixelOffset` and
// `attributeOffset` give the bytes of a row's 32 columns.
// `available`: the bytes of `body` that were read; a pixel whose bytes lie
// past them is black.
template <typename PixelOffset, typename AttributeOffset>
void drawAttributeMode(Picture& picture, std::span<const std::uint8_t> body, std::size_t available,
                       const Palette& palette, std::span<const LineInterrupt> interrupts,
                       FlashFrame frame, PixelOffset pixelOffset, AttributeOffset attributeOffset) {
  const bool swapFlashing = frame == FlashFrame::kAlternate;
  drawRows(picture, palette, interrupts, [&](int y, const Palette& colours, std::uint8_t* out) {
    const auto row = static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < kBytesPerAttributeLine; ++x) {
      if (pixelOffset(row, x) >= available || attributeOffset(row, x) >= available) {
        for (int bit = 7; bit >= 0; --bit) out = put(out, kBlack);
        continue;
      }
      const std::uint8_t pixels = body[pixelOffset(row, x)];
      const std::uint8_t attribute = body[attributeOffset(row, x)];
      const int bright = ((attribute >> kBrightShift) & 1) * 8;
      int ink = bright + (attribute & 7);
      int paper = bright + ((attribute >> kPaperShift) & 7);
      if (swapFlashing && (attribute & kFlashBit) != 0) std::swap(ink, paper);
      for (int bit = 7; bit >= 0; --bit) {
        out = put(out, colours[static_cast<std::size_t>((pixels >> bit) & 1 ? ink : paper)]);
      }
    }
  });
}

// The bytes of a line of modes 3 and 4 that were read: those from `available`
// on are drawn black.
int bytesReadOfLine(int y, std::size_t available) {
  const std::size_t lineStart = static_cast<std::size_t>(y) * kBytesPerLine;
  return static_cast<int>(
      std::min<std::size_t>(kBytesPerLine, available - std::min(available, lineStart)));
}

void drawMode3(Picture& picture, std::span<const std::uint8_t> body, std::size_t available,
               const Palette& palette, std::span<const LineInterrupt> interrupts) {
  drawRows(picture, palette, interrupts, [&](int y, const Palette& colours, std::uint8_t* out) {
    // The hardware shows pixel values 1 and 2 in each other's entry.
    const std::array<Rgb, 4> colourOfValue = {colours[0], colours[2], colours[1], colours[3]};
    const std::uint8_t* line = body.data() + static_cast<std::size_t>(y) * kBytesPerLine;
    const int read = bytesReadOfLine(y, available);
    for (int x = 0; x < kBytesPerLine; ++x) {
      if (x >= read) {
        for (int k = 0; k < 4; ++k) out = put(out, kBlack);
        continue;
      }
      out = put(out, colourOfValue[line[x] >> 6]);
      out = put(out, colourOfValue[(line[x] >> 4) & 3]);
      out = put(out, colourOfValue[(line[x] >> 2) & 3]);
      out = put(out, colourOfValue[line[x] & 3]);
    }
  });
}

void drawMode4(Picture& picture, std::span<const std::uint8_t> body, std::size_t available,
               const Palette& palette, std::span<const LineInterrupt> interrupts) {
  drawRows(picture, palette, interrupts, [&](int y, const Palette& colours, std::uint8_t* out) {
    const std::uint8_t* line = body.data() + static_cast<std::size_t>(y) * kBytesPerLine;
    const int read = bytesReadOfLine(y, available);
    for (int x = 0; x < kBytesPerLine; ++x) {
      if (x >= read) {
        out = put(put(out, kBlack), kBlack);
        continue;
      }
      out = put(out, colours[line[x] >> 4]);
      out = put(out, colours[line[x] & 0x0F]);
    }
  });
}

}  // namespace

namespace screen_format {

std::size_t pixelBytes(int mode) {
  switch (mode) {
    case 1:
      return kMode1Bytes;
    case 2:
      return kMode2Bytes;
    default:
      return kMode34Bytes;
  }
}

std::size_t minimumBodySize(int mode) {
  return pixelBytes(mode) + kLineInterruptsOffset + 1;
}

}  // namespace screen_format

Rgb colourToRgb(std::uint8_t colour) {
  // Each of red, green and blue has three bits: a high one (bits 5, 6, 4), a
  // middle one (bits 1, 2, 0) and the brightness bit 3 they share as the low.
  static constexpr std::array<std::uint8_t, 8> kLevels = {0, 36, 73, 109, 146, 182, 219, 255};
  const auto bit = [colour](int n) -> std::size_t { return (colour >> n) & 1; };
  return {kLevels[4 * bit(5) + 2 * bit(1) + bit(3)], kLevels[4 * bit(6) + 2 * bit(2) + bit(3)],
          kLevels[4 * bit(4) + 2 * bit(0) + bit(3)]};
}

namespace {

// A body cut before the end of its palette tail, made up to the shortest
// whole one: no pixels past the cut (the drawing leaves them black), the
// starting colours, no line interrupts.
std::vector<std::uint8_t> madeWhole(std::span<const std::uint8_t> body, int mode) {
  using namespace screen_format;
  std::vector<std::uint8_t> whole(minimumBodySize(mode), 0);
  const auto tail = whole.begin() + static_cast<std::ptrdiff_t>(pixelBytes(mode));
  for (const std::size_t colours : {kColoursOffset, kAlternateColoursOffset}) {
    std::copy(kStartingColours.begin(), kStartingColours.end(),
              tail + static_cast<std::ptrdiff_t>(colours));
  }
  for (const std::size_t store : {kStoreOffset, kAlternateStoreOffset}) {
    std::copy(kStartingMode3Colours.begin(), kStartingMode3Colours.end(),
              tail + static_cast<std::ptrdiff_t>(store));
  }
  if (mode == 3) {
    // Mode 3's own four first, the entries they displace in the store.
    for (const std::size_t colours : {kColoursOffset, kAlternateColoursOffset}) {
      std::swap_ranges(tail + static_cast<std::ptrdiff_t>(colours),
                       tail + static_cast<std::ptrdiff_t>(colours + kStartingMode3Colours.size()),
                       tail + static_cast<std::ptrdiff_t>(colours + kStoreOffset));
    }
  }
  tail[static_cast<std::ptrdiff_t>(kLineInterruptsOffset)] = kEndOfLineInterrupts;
  std::copy(body.begin(), body.end(), whole.begin());
  return whole;
}

}  // namespace

ScreenResult decodeScreen(std::span<const std::uint8_t> given, int mode, FlashFrame frame,
                          BodyEnd end) {
  using namespace screen_format;
  if (mode < kFirstMode || mode > kLastMode) {
    return ScreenError{ScreenErrorKind::kModeOutOfRange,
                       "screen mode " + std::to_string(mode) + " is not one of 1 to 4"};
  }
  const bool cut = end == BodyEnd::kCut;
  if (!cut && given.size() < minimumBodySize(mode)) {
    return tooShort(mode, minimumBodySize(mode), given.size());
  }
  std::vector<std::uint8_t> whole;
  if (given.size() < minimumBodySize(mode)) whole = madeWhole(given, mode);
  const std::span<const std::uint8_t> body = whole.empty() ? given : std::span(whole);
  const std::size_t available = given.size();

  const std::span<const std::uint8_t> tail = body.subspan(pixelBytes(mode));
  const bool alternate = frame == FlashFrame::kAlternate;

  // The list runs to its end byte; a whole body that stops inside it is
  // short, a cut one has the interrupts read whole before the cut.
  std::vector<LineInterrupt> interrupts;
  std::size_t at = kLineInterruptsOffset;
  while (at < tail.size() && tail[at] != kEndOfLineInterrupts) {
    if (at + kLineInterruptSize >= tail.size()) {
      if (!cut) return tooShort(mode, pixelBytes(mode) + at + kLineInterruptSize + 1, body.size());
      if (at + kLineInterruptSize > tail.size()) break;
    }
    interrupts.push_back({tail[at], static_cast<std::uint8_t>(tail[at + 1] & kEntryMask),
                          tail[at + (alternate ? 3 : 2)]});
    at += kLineInterruptSize;
  }
  // Saved in line order; sorted all the same so that each colour shows from
  // below its own line whatever the order.
  std::stable_sort(interrupts.begin(), interrupts.end(),
                   [](const LineInterrupt& a, const LineInterrupt& b) { return a.line < b.line; });

  Palette palette;
  const std::size_t coloursAt = alternate ? kAlternateColoursOffset : kColoursOffset;
  for (std::size_t entry = 0; entry < kPaletteEntries; ++entry) {
    palette[entry] = colourToRgb(tail[coloursAt + entry]);
  }

  Picture picture;
  picture.width = mode == 3 ? kWideWidth : kNarrowWidth;
  picture.shape = pixelShape(mode);
  picture.height = kHeight;
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * kHeight * 3);
  switch (mode) {
    case 1:
      drawAttributeMode(
          picture, body, available, palette, interrupts, frame,
          [](std::size_t y, std::size_t x) {
            return ((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | x;
          },
          [](std::size_t y, std::size_t x) {
            return kMode1Attributes + (y >> 3) * kBytesPerAttributeLine + x;
          });
      break;
    case 2:
      drawAttributeMode(
          picture, body, available, palette, interrupts, frame,
          [](std::size_t y, std::size_t x) { return y * kBytesPerAttributeLine + x; },
          [](std::size_t y, std::size_t x) {
            return kMode2Attributes + y * kBytesPerAttributeLine + x;
          });
      break;
    case 3:
      drawMode3(picture, body, available, palette, interrupts);
      break;
    default:
      drawMode4(picture, body, available, palette, interrupts);
      break;
  }
  return picture;
}

bool scalesToSquarePixels(const PixelShape& shape, int scale) {
  return scale >= 1 && (scale * shape.wide) % shape.high == 0;
}

Picture scaledToSquarePixels(const Picture& picture, int scale) {
  const PixelShape shape = picture.shape.value_or(PixelShape{});
  if (!scalesToSquarePixels(shape, scale)) {
    throw std::invalid_argument("pixels of " + std::to_string(shape.wide) + " by " +
                                std::to_string(shape.high) + " cannot be drawn " +
                                std::to_string(scale) + " high in whole square pixels");
  }
  const int across = scale * shape.wide / shape.high;
  Picture scaled;
  scaled.width = picture.width * across;
  scaled.height = picture.height * scale;
  scaled.shape = std::nullopt;
  const std::size_t rowBytes = static_cast<std::size_t>(scaled.width) * 3;
  scaled.rgb.resize(rowBytes * static_cast<std::size_t>(scaled.height));
  std::uint8_t* out = scaled.rgb.data();
  const std::uint8_t* in = picture.rgb.data();
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* const rowStart = out;
    for (int x = 0; x < picture.width; ++x, in += 3) {
      for (int k = 0; k < across; ++k) out = std::copy(in, in + 3, out);
    }
    // The other rows of the block are copies of the first.
    for (int k = 1; k < scale; ++k) out = std::copy(rowStart, rowStart + rowBytes, out);
  }
  return scaled;
}

}  // namespace samdsk::disk
