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
#include "disk/screen/screen_decoder.hpp"
#include "sample_screen.hpp"
#include "screen_builder.hpp"
#include "screen_scene.hpp"

namespace samdsk::commands {
namespace {

using disk::FlashFrame;
using disk::Picture;
using imaging::ScreenBuilder;
using testing::expectedPicture;
using testing::firstDifference;
using testing::randomScene;
using testing::readPng;
using testing::Scene;

TEST(ScreenPicture, EveryModeAndFrameComesBackFromThePngPixelForPixel) {
  for (int mode = 1; mode <= 4; ++mode) {
    const Scene scene = randomScene(mode, 1000u + static_cast<unsigned>(mode));
    const std::string text = testing::bodyOf(scene);
    const std::vector<std::uint8_t> body(text.begin(), text.end());
    for (FlashFrame frame : {FlashFrame::kNormal, FlashFrame::kAlternate}) {
      const bool alternate = frame == FlashFrame::kAlternate;
      const disk::ScreenResult result = disk::decodeScreen(body, mode, frame);
      ASSERT_TRUE(std::holds_alternative<Picture>(result))
          << "mode " << mode << ": " << std::get<disk::ScreenError>(result).message;
      const testing::RgbPicture read = readPng(encodePng(std::get<Picture>(result)));
      ASSERT_EQ(read.width, scene.width) << "mode " << mode;
      ASSERT_EQ(read.height, 192) << "mode " << mode;
      const std::vector<std::uint8_t> want = expectedPicture(scene, alternate);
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
  const disk::ScreenResult normal = disk::decodeScreen(file.body, file.mode, FlashFrame::kNormal);
  const disk::ScreenResult other = disk::decodeScreen(file.body, file.mode, FlashFrame::kAlternate);
  ASSERT_TRUE(std::holds_alternative<Picture>(normal) && std::holds_alternative<Picture>(other));
  const testing::RgbPicture a = readPng(encodePng(std::get<Picture>(normal)));
  const testing::RgbPicture b = readPng(encodePng(std::get<Picture>(other)));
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

// A pixel half as wide as it is high has twice as many a unit across; no
// unit is given, only the ratio. A picture with no shape has no pHYs.
TEST(PngEncoder, WritesTheShapeOfThePixelsAsTheirAspect) {
  Picture picture{8, 4, std::vector<std::uint8_t>(8 * 4 * 3, 0x40)};
  EXPECT_EQ(testing::pngAspect(encodePng(picture)), (testing::PixelsPerUnit{1, 1, 0}));
  picture.shape = disk::PixelShape{1, 2};
  const std::vector<std::uint8_t> png = encodePng(picture);
  EXPECT_EQ(testing::pngAspect(png), (testing::PixelsPerUnit{2, 1, 0}));
  EXPECT_TRUE(readPng(png).rgb == picture.rgb);
  picture.shape = std::nullopt;
  EXPECT_EQ(testing::pngAspect(encodePng(picture)), std::nullopt);
}

TEST(PngEncoder, RefusesAPictureWhosePixelsDoNotFillIt) {
  EXPECT_THROW(encodePng(Picture{256, 192, std::vector<std::uint8_t>(10)}), std::invalid_argument);
  EXPECT_THROW(encodePng(Picture{0, 0, {}}), std::invalid_argument);
}

}  // namespace
}  // namespace samdsk::commands
