#include "screen_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_string.hpp"

namespace samdsk::imaging {
namespace {

using testing::bytes;

int byteOf(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes.at(offset));
}

TEST(ScreenBuilder, PutsEachPixelWhereItsModeKeepsIt) {
  struct Case {
    int mode;
    int x;
    int y;
    int value;
    std::size_t offset;
    int byte;
  };
  const std::vector<Case> cases = {
      {1, 9, 65, 1, 0x0901, 0x40},  // second third, line 1 of character row 0
      {1, 255, 191, 1, 0x17FF, 0x01},
      {2, 9, 65, 1, 65 * 32 + 1, 0x40},
      {3, 5, 2, 2, 2 * 128 + 1, 0x20},  // second pixel of its byte: bits 5-4
      {3, 511, 0, 3, 127, 0x03},
      {4, 3, 1, 9, 128 + 1, 0x09},  // odd pixels in the low nibble
      {4, 0, 191, 15, 191 * 128, 0xF0},
  };
  for (const Case& c : cases) {
    const std::string body = ScreenBuilder(c.mode).setPixel(c.x, c.y, c.value).body();
    EXPECT_EQ(byteOf(body, c.offset), c.byte)
        << "mode " << c.mode << " (" << c.x << ", " << c.y << ")";
  }
}

TEST(ScreenBuilder, WritesTheTailWithTheStartColoursAndTheInterrupts) {
  const std::string start = bytes({0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x78, 0x00, 0x11, 0x22,
                                   0x33, 0x44, 0x55, 0x66, 0x7F});
  const std::string mode3Colours = bytes({0x00, 0x11, 0x22, 0x7F});
  const std::string mode4 = ScreenBuilder(4).addLineInterrupt(7, 2, 0x11, 0x22).body();
  EXPECT_EQ(mode4.substr(24'576),
            start + mode3Colours + start + mode3Colours + bytes({7, 2, 0x11, 0x22, 0xFF}));
  // Mode 3 saves its four colours first, the entries they displace after.
  const std::string mode3 = ScreenBuilder(3).setColour(1, 0x55).body();
  EXPECT_EQ(mode3.substr(24'576, 20),
            bytes({0x00, 0x55, 0x22, 0x7F}) + start.substr(4) + start.substr(0, 4));
  EXPECT_EQ(ScreenBuilder(1).body().size(), 6'953u);
  EXPECT_EQ(ScreenBuilder(1).setAttribute(255, 191, 0x47).body()[6'144 + 767], '\x47');
  EXPECT_EQ(ScreenBuilder(2).setAttribute(8, 191, 0x47).body()[8'192 + 191 * 32 + 1], '\x47');
}

TEST(ScreenBuilder, RefusesPixelsAndEntriesOutsideTheScreen) {
  EXPECT_THROW(ScreenBuilder(5), std::invalid_argument);
  EXPECT_THROW(ScreenBuilder(1).setPixel(256, 0, 1), std::out_of_range);
  EXPECT_THROW(ScreenBuilder(3).setPixel(0, 192, 1), std::out_of_range);
  EXPECT_THROW(ScreenBuilder(3).setPixel(0, 0, 4), std::out_of_range);
  EXPECT_THROW(ScreenBuilder(4).setAttribute(0, 0, 7), std::logic_error);
  EXPECT_THROW(ScreenBuilder(4).setColour(16, 0), std::out_of_range);
}

// A SAVE fills the record: sectors used, the map, the header's copy and
// mirror, the flags and the mode.
TEST(ScreenFile, FillsItsDirectoryRecordAsASaveDoes) {
  ImageBuilder image;
  image.addFile("FIRST", "x");
  const std::string body = ScreenBuilder(4).body();  // 24,617 bytes
  const int record = addScreenFile(image, "PICTURE", 4, body, 0x02);
  ASSERT_EQ(record, 2);
  const std::string& disk = image.bytes();
  const std::size_t at = ImageBuilder::recordOffset(record);
  // 24,617 = 16,384 + 8,233 (0x2029); 24,626 bytes with the header take 49 sectors.
  const std::string header = bytes({20, 0x29, 0x20, 0x00, 0x80, 0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(screenFileHeader(body.size()), header);
  EXPECT_EQ(byteOf(disk, at), 20);
  EXPECT_EQ(disk.substr(at + 1, 10), "PICTURE   ");
  EXPECT_EQ(byteOf(disk, at + 11) * 256 + byteOf(disk, at + 12), 49);
  EXPECT_EQ(disk.substr(at + 211, 9), header);
  EXPECT_EQ(byteOf(disk, at + 220), 0x02);
  EXPECT_EQ(byteOf(disk, at + 221), 3);
  EXPECT_EQ(disk.substr(at + 236, 7), bytes({0x00, 0x00, 0x80, 0x01, 0x29, 0x20, 0xFF}));
  // FIRST took track 0 side 1 sector 1 (map bit 0 * 10 + 0 + 800 - 40 = 760);
  // the screen the other 9 sectors there and side 1 of tracks 1-3 (761-799),
  // then side 0 of track 4, the first data track (0-9).
  std::vector<int> mapped;
  for (int bit = 0; bit < 195 * 8; ++bit) {
    if ((byteOf(disk, at + 15 + static_cast<std::size_t>(bit / 8)) >> (bit % 8)) & 1)
      mapped.push_back(bit);
  }
  std::vector<int> expected;
  for (int bit = 0; bit <= 9; ++bit) expected.push_back(bit);
  for (int bit = 761; bit <= 799; ++bit) expected.push_back(bit);
  EXPECT_EQ(mapped, expected);
  // The first sector starts with the header, then the body.
  const std::size_t first =
      ImageBuilder::sectorOffset({byteOf(disk, at + 13), byteOf(disk, at + 14)});
  EXPECT_EQ(disk.substr(first, 20), header + body.substr(0, 11));
}

}  // namespace
}  // namespace samdsk::imaging
