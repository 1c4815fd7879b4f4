#pragma once
// Builds SAM Coupe SCREEN$ files for fixtures and samples: the pixel data of
// any of the four screen modes from pixels and attributes set one by one, the
// palette tail with its colours, alternate colours and line interrupts, and a
// type-20 file holding it on a disk image with its directory record filled in.
//
// Independent of src/ (of the program's SCREEN$ decoder above all): a
// screen is set pixel by pixel here and the decoder must give the same
// pixels back, which a shared mistake in the layout would hide.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image_builder.hpp"

namespace samdsk::imaging {

class ScreenBuilder {
 public:
  // A blank screen of `mode` (1-4): every pixel and attribute 0, the colours
  // the machine starts with, the alternate colours the same, no line
  // interrupts. Throws std::invalid_argument for another mode.
  explicit ScreenBuilder(int mode);

  int mode() const { return mode_; }
  int width() const { return mode_ == 3 ? 512 : 256; }
  static constexpr int kHeight = 192;

  // The value stored for pixel (x, y): 0 paper or 1 ink in modes 1 and 2,
  // the two bits as saved in mode 3 (the machine shows 1 and 2 in each
  // other's palette entry), the palette entry 0-15 in mode 4. Throws
  // std::out_of_range for a pixel off the screen or a value too wide.
  ScreenBuilder& setPixel(int x, int y, int value);
  // Modes 1 and 2: the attribute of the cell holding pixel (x, y), an 8 x 8
  // cell in mode 1, 8 x 1 in mode 2. Throws std::logic_error in modes 3-4.
  ScreenBuilder& setAttribute(int x, int y, std::uint8_t attribute);

  // Palette entry 0-15 (in mode 3, the four it shows are 0-3) in the normal
  // and in the alternate frame of flashing.
  ScreenBuilder& setColour(int entry, std::uint8_t colour);
  ScreenBuilder& setAlternateColour(int entry, std::uint8_t colour);
  // After `line` (0 the top), `entry` shows `colour`, or `alternate` in the
  // alternate frame. Kept in the order added.
  ScreenBuilder& addLineInterrupt(int line, int entry, std::uint8_t colour, std::uint8_t alternate);

  // The file's body: pixels (and attributes), palette tail, line interrupts,
  // the byte 0xFF that ends them.
  std::string body() const;

 private:
  std::size_t pixelOffset(int x, int y) const;
  std::size_t attributeOffset(int x, int y) const;

  int mode_;
  std::string pixels_;  // pixel data with the attributes of modes 1 and 2
  std::array<std::uint8_t, 16> colours_;
  std::array<std::uint8_t, 16> alternate_;
  std::array<std::uint8_t, 4> store_;  // the four colours saved after the 16
  std::vector<std::array<std::uint8_t, 4>> interrupts_;
};

// The 9-byte header of a SCREEN$ file whose body is `bodyLength` bytes,
// loaded at 0x4000 of the machine's memory (start page 0, offset 0x8000).
std::string screenFileHeader(std::size_t bodyLength);

// Adds a SCREEN$ file of `mode` with `body` (header prepended) to `image` as
// the next type-20 file, and fills its directory record as a SAVE does:
// sectors used, the sector map, the header's copy (211-219) and mirror
// (236-241), byte 220 = `flags`, byte 221 = mode - 1, no exec address.
// Returns the record number. Throws as ImageBuilder::addFile does.
int addScreenFile(ImageBuilder& image, std::string_view name, int mode, std::string_view body,
                  std::uint8_t flags = 0);
inline int addScreenFile(ImageBuilder& image, std::string_view name, const ScreenBuilder& screen,
                         std::uint8_t flags = 0) {
  return addScreenFile(image, name, screen.mode(), screen.body(), flags);
}

}  // namespace samdsk::imaging
