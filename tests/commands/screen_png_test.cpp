// SCREEN$ files of every mode, built with our own screen builder, decoded,
// encoded as PNG and read back with libpng: each pixel must be the colour
// the test works out itself from what it told the builder.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/png_encoder.hpp"
#include "disk/screen.hpp"
#include "sample_screen.hpp"
#include "screen_builder.hpp"

namespace samdsk::commands {
namespace {

using disk::FlashFrame;
using disk::Picture;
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

Scene randomScene(int mode, unsigned seed) {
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

std::string bodyOf(const Scene& scene) {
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
std::array<std::uint8_t, 3> rgbOf(std::uint8_t colour) {
  const auto level = [colour](int high, int middle) {
    const int v = ((colour >> high) & 1) * 4 + ((colour >> middle) & 1) * 2 + ((colour >> 3) & 1);
    return static_cast<std::uint8_t>((v * 255 + 3) / 7);
  };
  return {level(5, 1), level(6, 2), level(4, 0)};
}

// The picture the scene shows in `frame`, worked out pixel by pixel.
std::vector<std::uint8_t> expectedPicture(const Scene& scene, FlashFrame frame) {
  const bool alternate = frame == FlashFrame::kAlternate;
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

// The PNG read back with libpng, as 8-bit RGB.
Picture readPng(const std::vector<std::uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
  }
  return picture;
}

// Where the first mismatch lies, for a readable failure.
std::string firstDifference(const std::vector<std::uint8_t>& got,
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

TEST(ScreenPicture, EveryModeAndFrameComesBackFromThePngPixelForPixel) {
  for (int mode = 1; mode <= 4; ++mode) {
    const Scene scene = randomScene(mode, 1000u + static_cast<unsigned>(mode));
    const std::string text = bodyOf(scene);
    const std::vector<std::uint8_t> body(text.begin(), text.end());
    for (FlashFrame frame : {FlashFrame::kNormal, FlashFrame::kAlternate}) {
      const bool alternate = frame == FlashFrame::kAlternate;
      const disk::ScreenResult result = disk::decodeScreen(body, mode, 0, frame);
      ASSERT_TRUE(std::holds_alternative<Picture>(result))
          << "mode " << mode << ": " << std::get<disk::ScreenError>(result).message;
      const Picture read = readPng(encodePng(std::get<Picture>(result)));
      ASSERT_EQ(read.width, scene.width) << "mode " << mode;
      ASSERT_EQ(read.height, 192) << "mode " << mode;
      const std::vector<std::uint8_t> want = expectedPicture(scene, frame);
      EXPECT_TRUE(read.rgb == want) << "mode " << mode << (alternate ? ", alternate frame" : "")
                                    << ": " << firstDifference(read.rgb, want, scene.width);
    }
  }
}

// Reads file `record` of a raw image as the screen command will: the mode and
// flags from the record, the body from the chain after the 9-byte header.
struct ScreenFile {
  int mode;
  std::uint8_t flags;
  std::vector<std::uint8_t> body;
};

ScreenFile screenFileOf(const std::string& image, int record) {
  const auto byte = [&image](std::size_t at) { return static_cast<std::uint8_t>(image.at(at)); };
  const std::size_t entry = imaging::ImageBuilder::recordOffset(record);
  std::vector<std::uint8_t> data;
  imaging::SectorAddress at{byte(entry + 13), byte(entry + 14)};
  while (at.track != 0 || at.sector != 0) {
    const std::size_t sector = imaging::ImageBuilder::sectorOffset(at);
    for (std::size_t i = 0; i < 510; ++i) data.push_back(byte(sector + i));
    at = {byte(sector + 510), byte(sector + 511)};
  }
  const std::size_t length = data.at(7) * 16'384u + (data.at(1) | (data.at(2) << 8));
  return {
      byte(entry + 221) + 1, byte(entry + 220),
      std::vector<std::uint8_t>(data.begin() + 9, data.begin() + 9 + static_cast<long>(length))};
}

TEST(ScreenPicture, SampleSunsetDecodesFromItsDiskWithStarsThatDimInTheOtherFrame) {
  const ScreenFile file = screenFileOf(imaging::sunsetDisk().bytes(), 1);
  ASSERT_EQ(file.mode, 4);
  const disk::ScreenResult normal =
      disk::decodeScreen(file.body, file.mode, file.flags, FlashFrame::kNormal);
  const disk::ScreenResult other =
      disk::decodeScreen(file.body, file.mode, file.flags, FlashFrame::kAlternate);
  ASSERT_TRUE(std::holds_alternative<Picture>(normal) && std::holds_alternative<Picture>(other));
  const Picture a = readPng(encodePng(std::get<Picture>(normal)));
  const Picture b = readPng(encodePng(std::get<Picture>(other)));
  // Stars lie in the top 56 lines; the bar below line 180 shows the star's
  // entry too. Nothing else flashes.
  int starsChanged = 0;
  int elsewhereChanged = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    if (std::equal(a.rgb.begin() + static_cast<long>(i), a.rgb.begin() + static_cast<long>(i) + 3,
                   b.rgb.begin() + static_cast<long>(i))) {
      continue;
    }
    const std::size_t y = i / 3 / 256;
    ++(y < 56 ? starsChanged : elsewhereChanged);
    if (y >= 56 && y < 180) ADD_FAILURE() << "line " << y << " flashes";
  }
  EXPECT_GT(starsChanged, 20);
  EXPECT_GT(elsewhereChanged, 0);
  // The sky's colour bands: the top line and the line above the hills differ.
  EXPECT_FALSE(std::equal(a.rgb.begin(), a.rgb.begin() + 3, a.rgb.begin() + 100 * 256 * 3));
}

// IHDR, the first chunk: width and height big-endian at 16 and 20, then
// bit depth and colour type (2 RGB, 3 palette).
struct Header {
  int width;
  int height;
  int bitDepth;
  int colourType;
};

Header headerOf(const std::vector<std::uint8_t>& png) {
  const std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_GT(png.size(), 33u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  const auto number = [&png](std::size_t at) {
    return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
  };
  return {number(16), number(20), png[24], png[25]};
}

// Few colours make a palette PNG as narrow as they allow; more than 256
// make an RGB one. Either way libpng reads back the very pixels.
TEST(PngEncoder, WritesThePaletteOrRgbPngTheColoursAllow) {
  struct Case {
    int colours;
    int bitDepth;
    int colourType;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 3},
                                         {2, 1, 3},
                                         {3, 2, 3},
                                         {16, 4, 3},
                                         {17, 8, 3},
                                         {256, 8, 3},
                                         {257, 8, 2},
                                         {1000, 8, 2}}) {
    Picture picture{40, 30, std::vector<std::uint8_t>(40 * 30 * 3)};
    for (std::size_t pixel = 0; pixel < 1200; ++pixel) {
      const auto colour = static_cast<std::uint32_t>(pixel % static_cast<std::size_t>(c.colours));
      picture.rgb[pixel * 3] = static_cast<std::uint8_t>(colour * 7);
      picture.rgb[pixel * 3 + 1] = static_cast<std::uint8_t>(colour >> 8);
      picture.rgb[pixel * 3 + 2] = static_cast<std::uint8_t>(255 - colour);
    }
    const std::vector<std::uint8_t> png = encodePng(picture);
    const Header header = headerOf(png);
    EXPECT_EQ(header.width, 40);
    EXPECT_EQ(header.height, 30);
    EXPECT_EQ(header.bitDepth, c.bitDepth) << c.colours << " colours";
    EXPECT_EQ(header.colourType, c.colourType) << c.colours << " colours";
    EXPECT_TRUE(readPng(png).rgb == picture.rgb) << c.colours << " colours";
  }
}

TEST(PngEncoder, RefusesAPictureWhosePixelsDoNotFillIt) {
  EXPECT_THROW(encodePng(Picture{256, 192, std::vector<std::uint8_t>(10)}), std::invalid_argument);
  EXPECT_THROW(encodePng(Picture{0, 0, {}}), std::invalid_argument);
}

}  // namespace
}  // namespace samdsk::commands
