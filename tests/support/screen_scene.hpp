#pragma once
// SCREEN$ pictures as the tests describe them: the stored value of every
// pixel, the attributes, both palettes and the line interrupts; the body our
// own screen builder makes of them; and the picture they show, worked out
// here pixel by pixel without the program's decoder, to compare with a PNG
// read back with libpng.

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "screen_builder.hpp"

namespace samdsk::testing {

using imaging::ScreenBuilder;

struct Interrupt {
  int line;
  int entry;
  std::uint8_t colour;
  std::uint8_t alternate;
};

// A screen as the test describes it: the stored value of every pixel, the
// attribute of every cell (modes 1 and 2), both palettes, the interrupts.
struct Scene {
  int mode = 4;
  int width = 256;
  std::vector<int> values;               // width x 192
  std::vector<std::uint8_t> attributes;  // 32 x 24 cells (mode 1) or 32 x 192 (mode 2)
  std::array<std::uint8_t, 16> colours{};
  std::array<std::uint8_t, 16> alternate{};
  std::vector<Interrupt> interrupts;
};

inline Scene randomScene(int mode, unsigned seed) {
  std::mt19937 random(seed);
  const auto below = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  Scene scene;
  scene.mode = mode;
  scene.width = mode == 3 ? 512 : 256;
  const int valueRange = mode <= 2 ? 2 : mode == 3 ? 4 : 16;
  for (int i = 0; i < scene.width * 192; ++i) scene.values.push_back(below(valueRange));
  if (mode <= 2) {
    for (int i = 0; i < 32 * (mode == 1 ? 24 : 192); ++i) {
      scene.attributes.push_back(static_cast<std::uint8_t>(below(256)));
    }
  }
  for (std::size_t e = 0; e < 16; ++e) {
    scene.colours[e] = static_cast<std::uint8_t>(below(128));
    scene.alternate[e] = static_cast<std::uint8_t>(below(128));
  }
  // Entries 0-3 are the ones mode 3 shows. Line 191 changes nothing visible;
  // two at line 50 for one entry: the later one wins.
  scene.interrupts = {{0, 1, 0x7F, 0x08},   {50, 2, 0x20, 0x40},  {50, 2, 0x10, 0x01},
                      {120, 1, 0x55, 0x2A}, {130, 3, 0x33, 0x66}, {160, 9, 0x44, 0x11},
                      {191, 0, 0x7F, 0x7F}};
  return scene;
}

inline std::string bodyOf(const Scene& scene) {
  ScreenBuilder screen(scene.mode);
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < scene.width; ++x) {
      screen.setPixel(x, y, scene.values[static_cast<std::size_t>(y * scene.width + x)]);
    }
  }
  for (std::size_t cell = 0; cell < scene.attributes.size(); ++cell) {
    const int x = static_cast<int>(cell % 32) * 8;
    const int y = static_cast<int>(cell / 32) * (scene.mode == 1 ? 8 : 1);
    screen.setAttribute(x, y, scene.attributes[cell]);
  }
  for (int e = 0; e < 16; ++e) {
    screen.setColour(e, scene.colours[static_cast<std::size_t>(e)]);
    screen.setAlternateColour(e, scene.alternate[static_cast<std::size_t>(e)]);
  }
  for (const Interrupt& i : scene.interrupts) {
    screen.addLineInterrupt(i.line, i.entry, i.colour, i.alternate);
  }
  return screen.body();
}

// Red, green and blue each have a high, a middle and a low bit: red bits 5,
// 1, 3; green 6, 2, 3; blue 4, 0, 3; the level v of 0..7 is v * 255 / 7
// rounded.
inline std::array<std::uint8_t, 3> rgbOf(std::uint8_t colour) {
  const auto level = [colour](int high, int middle) {
    const int v = ((colour >> high) & 1) * 4 + ((colour >> middle) & 1) * 2 + ((colour >> 3) & 1);
    return static_cast<std::uint8_t>((v * 255 + 3) / 7);
  };
  return {level(5, 1), level(6, 2), level(4, 0)};
}

// The picture the scene shows, in the alternate frame of flashing or not,
// worked out pixel by pixel as RGB.
inline std::vector<std::uint8_t> expectedPicture(const Scene& scene, bool alternate) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 192; ++y) {
    std::array<std::uint8_t, 16> palette = alternate ? scene.alternate : scene.colours;
    for (const Interrupt& i : scene.interrupts) {
      if (i.line < y)
        palette[static_cast<std::size_t>(i.entry)] = alternate ? i.alternate : i.colour;
    }
    for (int x = 0; x < scene.width; ++x) {
      const int value = scene.values[static_cast<std::size_t>(y * scene.width + x)];
      int entry = value;
      if (scene.mode <= 2) {
        const std::size_t cell =
            static_cast<std::size_t>((scene.mode == 1 ? y / 8 : y) * 32 + x / 8);
        const std::uint8_t attribute = scene.attributes[cell];
        const bool flashing = attribute >= 0x80;
        const int bright = (attribute & 0x40) != 0 ? 8 : 0;
        const bool ink = (value == 1) != (alternate && flashing);
        entry = bright + (ink ? attribute & 7 : (attribute >> 3) & 7);
      } else if (scene.mode == 3) {
        entry = value == 1 ? 2 : value == 2 ? 1 : value;
      }
      for (std::uint8_t level : rgbOf(palette[static_cast<std::size_t>(entry)]))
        rgb.push_back(level);
    }
  }
  return rgb;
}

// What a body cut after `cut` bytes shows, worked out here: the picture of
// the scene with the colours past the cut the SAM's starting ones (mode 3's
// four its own), the interrupts read whole before the cut, and black every
// pixel whose pixel byte or attribute lies past it.
inline std::vector<std::uint8_t> expectedCutPicture(const Scene& scene, std::size_t cut,
                                                    bool alternate) {
  static constexpr std::array<std::uint8_t, 16> kStarting = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50,
                                                             0x60, 0x78, 0x00, 0x11, 0x22, 0x33,
                                                             0x44, 0x55, 0x66, 0x7F};
  static constexpr std::array<std::uint8_t, 4> kStartingMode3 = {0x00, 0x11, 0x22, 0x7F};
  const int mode = scene.mode;
  const std::size_t tail = mode == 1 ? 6'912 : mode == 2 ? 14'336 : 24'576;
  Scene seen = scene;
  for (std::size_t e = 0; e < 16; ++e) {
    const std::uint8_t starting = mode == 3 && e < 4 ? kStartingMode3[e] : kStarting[e];
    if (tail + e >= cut) seen.colours[e] = starting;
    if (tail + 20 + e >= cut) seen.alternate[e] = starting;
  }
  seen.interrupts.clear();
  for (std::size_t k = 0; k < scene.interrupts.size(); ++k) {
    if (tail + 40 + 4 * k + 4 <= cut) seen.interrupts.push_back(scene.interrupts[k]);
  }
  std::vector<std::uint8_t> rgb = expectedPicture(seen, alternate);
  for (std::size_t y = 0; y < 192; ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(scene.width); ++x) {
      std::size_t last = 0;  // the furthest byte the pixel needs
      if (mode == 1) {
        last = std::max(((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | (x / 8),
                        6'144 + (y / 8) * 32 + x / 8);
      } else if (mode == 2) {
        last = 8'192 + y * 32 + x / 8;
      } else {
        last = y * 128 + x / (mode == 3 ? 4 : 2);
      }
      if (last >= cut) {
        const std::size_t at = (y * static_cast<std::size_t>(scene.width) + x) * 3;
        std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(at), 3, 0);
      }
    }
  }
  return rgb;
}

// A picture read back from a PNG: width x height pixels, row by row, three
// bytes (red, green, blue) each.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The PNG read back with libpng, as 8-bit RGB.
template <typename Bytes>
RgbPicture readPng(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  RgbPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
  }
  return picture;
}

// Where the first mismatch lies, for a readable failure.
inline std::string firstDifference(const std::vector<std::uint8_t>& got,
                                   const std::vector<std::uint8_t>& want, int width) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      const std::size_t pixel = i / 3;
      return "pixel (" + std::to_string(pixel % static_cast<std::size_t>(width)) + ", " +
             std::to_string(pixel / static_cast<std::size_t>(width)) + ") byte " +
             std::to_string(i % 3) + ": " + std::to_string(got[i]) + " instead of " +
             std::to_string(want[i]);
    }
  }
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

// The pixel aspect a PNG's pHYs chunk gives, found by walking its chunks
// by hand (a 4-byte length, the type, the data, a CRC) up to the first
// IDAT: pixels a unit across and down, and the unit byte; none without one.
struct PixelsPerUnit {
  unsigned across;
  unsigned down;
  int unit;
  bool operator==(const PixelsPerUnit&) const = default;
};

template <typename Bytes>
std::optional<PixelsPerUnit> pngAspect(const Bytes& png) {
  const auto byte = [&png](std::size_t at) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(png.at(at)));
  };
  const auto word = [&byte](std::size_t at) {
    return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
  };
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = word(at);
    std::string type;
    for (std::size_t k = 4; k < 8; ++k) type += static_cast<char>(byte(at + k));
    if (type == "IDAT") break;
    if (type == "pHYs" && length == 9) {
      return PixelsPerUnit{word(at + 8), word(at + 12), static_cast<int>(byte(at + 16))};
    }
    at += 12 + length;
  }
  return std::nullopt;
}

}  // namespace samdsk::testing
