/*
 * Feeds SCREEN$ bodies of modes 1 to 4 to decodeScreen and checks the picture or the error that
 * comes back. Bodies come from ScreenBuilder, or from a random Scene whose expected picture is
 * made from the scene itself; where the byte layout is in question, a test overwrites single bytes
 * of a blank built body. pictureOf turns a refusal into a test failure, and pixelAt reads single
 * pixels out of the packed RGB rows. Scaling to square pixels is checked last, on a decoded
 * picture.
 */
#include "disk/screen/screen_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen_builder.hpp"
#include "screen_scene.hpp"

namespace samdsk::disk {

// For readable failures.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  // The braces widen each 8-bit channel to int; streamed as it is, it would print as a character.
  return out << '(' << int{c.red} << ", " << int{c.green} << ", " << int{c.blue} << ')';
}

namespace {

using imaging::ScreenBuilder;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

ScreenResult decode(const std::vector<std::uint8_t>& body, int mode,
                    FlashFrame frame = FlashFrame::kNormal) {
  return decodeScreen(body, mode, frame);
}

// A refusal is recorded as a failure and an empty picture returned, so the caller runs on. A
// pixelAt on that empty picture then throws from at() rather than reading past the end.
Picture pictureOf(ScreenResult result) {
  if (const auto* error = std::get_if<ScreenError>(&result)) {
    ADD_FAILURE() << "not decoded: " << error->message;
    return {};
  }
  return std::get<Picture>(std::move(result));
}

// Three bytes a pixel, row after row with no padding: pixel (1, 2) of a picture 256 wide starts at
// (2 * 256 + 1) * 3 = 1539.
Rgb pixelAt(const Picture& picture, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
  return {picture.rgb.at(at), picture.rgb.at(at + 1), picture.rgb.at(at + 2)};
}

TEST(ScreenColours, EachBitLightsItsOwnShareOfRedGreenOrBlue) {
  // Worked out by hand: red from bits 5 (high), 1 (middle), green from 6, 2,
  // blue from 4, 0, and bit 3 the low bit of all three.
  struct Case {
    std::uint8_t colour;
    Rgb rgb;
  };
  // The shares add up: high 146, middle 73, low 36, so 0x22 (bits 5 and 1) is 146 + 73 = 219 of
  // red. 0x2A adds bit 3, which brings red to 255 and lifts green and blue to 36 as well.
  const std::vector<Case> cases = {
      {0x00, {0, 0, 0}},     {0x7F, {255, 255, 255}},    {0x20, {146, 0, 0}},
      {0x02, {73, 0, 0}},    {0x40, {0, 146, 0}},        {0x04, {0, 73, 0}},
      {0x10, {0, 0, 146}},   {0x01, {0, 0, 73}},         {0x08, {36, 36, 36}},
      {0x22, {219, 0, 0}},   {0x2A, {255, 36, 36}},      {0x78, {182, 182, 182}},
      {0x55, {0, 219, 219}}, {0x80 | 0x20, {146, 0, 0}},  // bit 7 is not colour
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourToRgb(c.colour), c.rgb) << "colour 0x" << std::hex << int{c.colour};
  }
}

TEST(ScreenDecoder, GivesEachModeItsSize) {
  for (int mode = 1; mode <= 4; ++mode) {
    const Picture picture = pictureOf(decode(bytesOf(ScreenBuilder(mode).body()), mode));
    EXPECT_EQ(picture.width, mode == 3 ? 512 : 256) << "mode " << mode;
    EXPECT_EQ(picture.height, 192) << "mode " << mode;
    EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width) * 192 * 3);
  }
}

// Mode 1 keeps the Spectrum's line order: the byte after a row's 32 is the
// row 8 lines down, the next 256 bytes on the row one line down, and a third
// of the screen is 2,048 bytes. Raw bytes here, not the builder's layout.
TEST(ScreenDecoder, ReadsModeOneRowsInTheSpectrumLineOrder) {
  struct Case {
    std::size_t offset;
    int x;
    int y;
  };
  const std::vector<Case> cases = {
      {0x0000, 0, 0},   {0x0001, 8, 0},     {0x0020, 0, 8},   {0x0100, 0, 1},   {0x0800, 0, 64},
      {0x1000, 0, 128}, {0x17FF, 248, 191}, {0x0725, 40, 15}, {0x0F25, 40, 79},
  };
  // Worked for 0x0725: the high byte 7 is the line within a character row, and the low byte 0x25 =
  // 37 is row 1, column 5, so x = 5 * 8 = 40 and y = 8 + 7 = 15. 0x0F25 is the same place 0x0800
  // bytes on, one third lower, at y = 15 + 64 = 79.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> body = bytesOf(ScreenBuilder(1).body());
    body[c.offset] = 0x80;  // leftmost pixel of the byte is ink
    // The 768 attributes (32 x 24 cells) follow the 6,144 bytes of pixels. All get the same
    // colours, so the one set pixel shows wherever it lands.
    for (std::size_t cell = 0; cell < 768; ++cell) body[6144 + cell] = 0x07;  // white ink on black
    const Picture picture = pictureOf(decode(body, 1));
    // Counting the whole screen also catches a byte drawn in a second place, which a look at the
    // expected pixel alone would miss.
    int inked = 0;
    for (int y = 0; y < 192; ++y) {
      for (int x = 0; x < 256; ++x) inked += pixelAt(picture, x, y).red != 0 ? 1 : 0;
    }
    EXPECT_EQ(inked, 1) << "offset " << c.offset;
    EXPECT_NE(pixelAt(picture, c.x, c.y).red, 0) << "offset " << c.offset;
  }
}

// Flashing: the alternate frame swaps ink and paper in cells whose attribute
// has bit 7, and only there; the normal frame shows every cell as it is.
TEST(ScreenDecoder, AlternateFrameSwapsInkAndPaperOfFlashingCellsOnly) {
  for (int mode : {1, 2}) {
    ScreenBuilder screen(mode);
    // The alternate frame has a palette of its own. Giving both palettes the same colours leaves
    // the swap as the one thing that can change a pixel between the frames.
    screen.setColour(1, 0x20).setColour(2, 0x10);  // red ink, blue paper, in both frames
    screen.setAlternateColour(1, 0x20).setAlternateColour(2, 0x10);
    // Both cells have ink 1 and paper 2 and differ in bit 7 alone. In each, the pixel set below is
    // ink and its right-hand neighbour stays paper.
    screen.setAttribute(0, 0, 0x80 | (2 << 3) | 1).setAttribute(8, 0, (2 << 3) | 1);
    screen.setPixel(0, 0, 1).setPixel(8, 0, 1);
    const std::vector<std::uint8_t> body = bytesOf(screen.body());
    const Picture normal = pictureOf(decode(body, mode));
    const Picture alternate = pictureOf(decode(body, mode, FlashFrame::kAlternate));
    const Rgb red{146, 0, 0};
    const Rgb blue{0, 0, 146};
    EXPECT_EQ(pixelAt(normal, 0, 0), red) << "mode " << mode;
    EXPECT_EQ(pixelAt(normal, 1, 0), blue) << "mode " << mode;
    EXPECT_EQ(pixelAt(alternate, 0, 0), blue) << "mode " << mode;
    EXPECT_EQ(pixelAt(alternate, 1, 0), red) << "mode " << mode;
    EXPECT_EQ(pixelAt(alternate, 8, 0), red) << "mode " << mode;  // not flashing
    EXPECT_EQ(pixelAt(alternate, 9, 0), blue) << "mode " << mode;
  }
}

TEST(ScreenDecoder, ShowsModeThreePixelValuesOneAndTwoInEachOthersEntry) {
  // Raw bytes: the first byte holds the values 0, 1, 2, 3 from the left.
  std::vector<std::uint8_t> body = bytesOf(ScreenBuilder(3).body());
  // Two bits a pixel, the leftmost in the top bits.
  body[0] = 0b00'01'10'11;
  // The pixels take 192 rows of 128 bytes, 24,576 in all, and the palette starts right after them.
  const std::size_t tail = 24'576;
  body[tail + 0] = 0x00;  // entry 0: black
  body[tail + 1] = 0x20;  // entry 1: red
  body[tail + 2] = 0x40;  // entry 2: green
  body[tail + 3] = 0x10;  // entry 3: blue
  const Picture picture = pictureOf(decode(body, 3));
  EXPECT_EQ(pixelAt(picture, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixelAt(picture, 1, 0), (Rgb{0, 146, 0}));  // value 1 shows entry 2
  EXPECT_EQ(pixelAt(picture, 2, 0), (Rgb{146, 0, 0}));  // value 2 shows entry 1
  EXPECT_EQ(pixelAt(picture, 3, 0), (Rgb{0, 0, 146}));
}

TEST(ScreenDecoder, LineInterruptColourShowsFromTheLineBelowItsOwn) {
  ScreenBuilder screen(4);  // all pixels entry 0
  screen.setColour(0, 0x00).setAlternateColour(0, 0x01);
  // Each interrupt gives a line, a palette entry, and that entry's new colour in the normal and in
  // the alternate frame.
  screen.addLineInterrupt(9, 0, 0x20, 0x02).addLineInterrupt(99, 0, 0x40, 0x04);
  const std::vector<std::uint8_t> body = bytesOf(screen.body());
  const Picture normal = pictureOf(decode(body, 4));
  const Picture alternate = pictureOf(decode(body, 4, FlashFrame::kAlternate));
  struct Row {
    int y;
    Rgb normal;
    Rgb alternate;
  };
  for (const Row& row : std::vector<Row>{{0, {0, 0, 0}, {0, 0, 73}},
                                         {9, {0, 0, 0}, {0, 0, 73}},
                                         {10, {146, 0, 0}, {73, 0, 0}},
                                         {99, {146, 0, 0}, {73, 0, 0}},
                                         {100, {0, 146, 0}, {0, 73, 0}},
                                         {191, {0, 146, 0}, {0, 73, 0}}}) {
    EXPECT_EQ(pixelAt(normal, 255, row.y), row.normal) << "row " << row.y;
    EXPECT_EQ(pixelAt(alternate, 0, row.y), row.alternate) << "row " << row.y;
  }
}

TEST(ScreenDecoder, LineInterruptsOutOfOrderStillApplyBelowTheirOwnLines) {
  ScreenBuilder screen(4);
  screen.addLineInterrupt(99, 0, 0x40, 0x40).addLineInterrupt(9, 0, 0x20, 0x20);
  const Picture picture = pictureOf(decode(bytesOf(screen.body()), 4));
  EXPECT_EQ(pixelAt(picture, 0, 50), (Rgb{146, 0, 0}));
  EXPECT_EQ(pixelAt(picture, 0, 150), (Rgb{0, 146, 0}));
}

TEST(ScreenDecoder, ReadsAPaletteByteWithBitSevenAsItsLowSevenBits) {
  std::vector<std::uint8_t> body = bytesOf(ScreenBuilder(4).body());
  body[24'576] = 0x80 | 0x20;
  EXPECT_EQ(pixelAt(pictureOf(decode(body, 4)), 0, 0), (Rgb{146, 0, 0}));
}

TEST(ScreenDecoder, RefusesWhatItCannotShow) {
  struct Case {
    const char* what;
    int mode;
    std::vector<std::uint8_t> body;
    ScreenErrorKind kind;
  };
  const auto blank = [](int mode) { return bytesOf(ScreenBuilder(mode).body()); };
  const auto cut = [](std::vector<std::uint8_t> body, std::size_t by) {
    body.resize(body.size() - by);
    return body;
  };
  ScreenBuilder withInterrupt(2);
  withInterrupt.addLineInterrupt(10, 1, 0x20, 0x20);
  // The modes out of range get a full mode 4 body, so that length cannot be why they are refused.
  // An interrupt takes 4 bytes and the list ends with 1 more: cutting 1 byte takes away the end
  // mark alone, cutting 3 leaves half an interrupt.
  const std::vector<Case> cases = {
      {"mode 0", 0, blank(4), ScreenErrorKind::kModeOutOfRange},
      {"mode 5", 5, blank(4), ScreenErrorKind::kModeOutOfRange},
      {"mode 256", 256, blank(4), ScreenErrorKind::kModeOutOfRange},
      {"mode 1 a byte short", 1, cut(blank(1), 1), ScreenErrorKind::kTooShort},
      {"mode 2 a byte short", 2, cut(blank(2), 1), ScreenErrorKind::kTooShort},
      {"mode 3 a byte short", 3, cut(blank(3), 1), ScreenErrorKind::kTooShort},
      {"mode 4 a byte short", 4, cut(blank(4), 1), ScreenErrorKind::kTooShort},
      {"a mode 1 body as mode 4", 4, blank(1), ScreenErrorKind::kTooShort},
      {"empty", 1, {}, ScreenErrorKind::kTooShort},
      {"no end to the line interrupts", 2, cut(bytesOf(withInterrupt.body()), 1),
       ScreenErrorKind::kTooShort},
      {"a line interrupt cut short", 2, cut(bytesOf(withInterrupt.body()), 3),
       ScreenErrorKind::kTooShort},
  };
  for (const Case& c : cases) {
    const ScreenResult result = decodeScreen(c.body, c.mode, FlashFrame::kNormal);
    const auto* error = std::get_if<ScreenError>(&result);
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(error->kind, c.kind) << c.what;
    EXPECT_FALSE(error->message.empty()) << c.what;
  }
}

TEST(ScreenDecoder, SaysHowManyBytesAShortScreenNeeds) {
  std::vector<std::uint8_t> body = bytesOf(ScreenBuilder(4).body());
  body.resize(100);
  // 24,576 bytes of pixels, 40 of palette and the 1 byte that ends an empty interrupt list make
  // 24,617.
  EXPECT_EQ(std::get<ScreenError>(decode(body, 4)).message,
            "a mode 4 SCREEN$ needs 24,617 bytes, this one has 100");
}

TEST(ScreenDecoder, ShowsTheShortestBodies) {
  for (int mode = 1; mode <= 4; ++mode) {
    std::vector<std::uint8_t> body = bytesOf(ScreenBuilder(mode).body());
    // A blank body is exactly the least size, so with the byte-short cases above this pins the
    // limit from both sides.
    EXPECT_EQ(body.size(), screen_format::minimumBodySize(mode));
    EXPECT_TRUE(std::holds_alternative<Picture>(decode(body, mode))) << "mode " << mode;
  }
}

TEST(ScreenDecoder, ACutBodyIsDrawnAsFarAsItReadsTheRestBlack) {
  struct Case {
    const char* what;
    int mode;
    std::size_t cut;
  };
  // The cuts fall inside each part of a body in turn. 8,192 + 32 * 50 + 5 keeps 50 whole rows of
  // mode 2 attributes and 5 cells of the next; 24,576 + 40 + 4 * 3 + 2 keeps three whole
  // interrupts and half of a fourth.
  const std::vector<Case> cases = {
      {"nothing read", 1, 0},
      {"mode 1 without attributes", 1, 3'000},
      {"mode 1 inside its attributes", 1, 6'144 + 100},
      {"mode 2 inside its pixels", 2, 5'000},
      {"mode 2 inside its attributes", 2, 8'192 + 32 * 50 + 5},
      {"mode 3 inside its pixels", 3, 5'000},
      {"mode 4 inside its pixels", 4, 20 * 510 - 9},
      {"mode 4 inside its colours", 4, 24'576 + 8},
      {"mode 4 inside its alternate colours", 4, 24'576 + 25},
      {"mode 3 inside its colours", 3, 24'576 + 2},
      {"mode 4 inside a line interrupt", 4, 24'576 + 40 + 4 * 3 + 2},
      {"mode 4 cut just after a whole interrupt", 4, 24'576 + 40 + 4 * 6},
  };
  for (const Case& c : cases) {
    // The seed comes from the cut, so a failing case draws the same scene on every run.
    const testing::Scene scene = testing::randomScene(c.mode, 500u + static_cast<unsigned>(c.cut));
    std::vector<std::uint8_t> body = bytesOf(testing::bodyOf(scene));
    // Without this, a cut past the end would make resize pad the body with zeros instead of
    // shortening it.
    ASSERT_LT(c.cut, body.size()) << c.what;
    body.resize(c.cut);
    for (const bool alternate : {false, true}) {
      const Picture picture = pictureOf(decodeScreen(
          body, c.mode, alternate ? FlashFrame::kAlternate : FlashFrame::kNormal, BodyEnd::kCut));
      const std::vector<std::uint8_t> want = testing::expectedCutPicture(scene, c.cut, alternate);
      // Compared inside EXPECT_TRUE so that a failure reports the first differing pixel, not two
      // whole pictures of bytes.
      EXPECT_TRUE(picture.rgb == want)
          << c.what << (alternate ? ", other frame: " : ": ")
          << testing::firstDifference(picture.rgb, want, picture.width);
    }
  }
  // A cut body that holds the whole screen draws as the whole one does.
  const testing::Scene scene = testing::randomScene(2, 9);
  const std::vector<std::uint8_t> whole = bytesOf(testing::bodyOf(scene));
  EXPECT_TRUE(pictureOf(decodeScreen(whole, 2, FlashFrame::kNormal, BodyEnd::kCut)).rgb ==
              testing::expectedPicture(scene, false));
}

TEST(ScreenDecoder, ScalingDrawsEachPixelAsABlockOfSquarePixels) {
  const testing::Scene scene = testing::randomScene(3, 31);
  const Picture mode3 = pictureOf(decode(bytesOf(testing::bodyOf(scene)), 3));
  ASSERT_EQ(mode3.shape, (PixelShape{1, 2}));
  EXPECT_EQ(pictureOf(decode(bytesOf(ScreenBuilder(4).body()), 4)).shape, PixelShape{});
  // A mode 3 pixel is half as wide as it is high, so at 3 it would need 1.5 pixels across. An odd
  // scale is therefore turned down, and scaledToSquarePixels throws for it.
  EXPECT_FALSE(scalesToSquarePixels(*mode3.shape, 3));
  EXPECT_THROW(scaledToSquarePixels(mode3, 3), std::invalid_argument);
  // Mode 3 at 4: each pixel 2 across and 4 down, 1,024 x 768 in all.
  const Picture scaled = scaledToSquarePixels(mode3, 4);
  ASSERT_EQ(scaled.width, 1'024);
  ASSERT_EQ(scaled.height, 768);
  // The pixels are square now, so the scaled picture carries no shape that could stretch it a
  // second time.
  EXPECT_FALSE(scaled.shape.has_value());
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 3}, {511, 191}, {77, 100}}) {
    // The eight steps walk the whole 2 x 4 block, k % 2 across and k / 2 down: for pixel (1, 3), k
    // = 7 reads (3, 15), the block's last corner.
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(pixelAt(scaled, 2 * x + k % 2, 4 * y + k / 2), pixelAt(mode3, x, y))
          << x << ", " << y << " block pixel " << k;
    }
  }
}

}  // namespace
}  // namespace samdsk::disk
