/*
 * Makes the bytes of a SCREEN$ file and puts them on a disk image. ScreenBuilder gathers pixels,
 * colours and interrupts in memory, and body() only joins copies of them, so the builder can still
 * be changed afterwards. addScreenFile prepends the header, lets ImageBuilder store the file, then
 * patches the directory record with poke. That order matters: the sector map and count come from
 * following the chain that addFile has just written.
 */
#include "screen_builder.hpp"

#include <stdexcept>

#include "record_layout.hpp"

namespace samdsk::imaging {
namespace {

namespace field = record_layout;

constexpr int kScreenType = 20;
constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kPageSize = 16'384;
constexpr std::uint8_t kNoExecPage = 0xFF;
constexpr std::uint8_t kEndOfInterrupts = 0xFF;

// The colours a SAM starts with, in modes 1, 2 and 4, and in mode 3.
constexpr std::array<std::uint8_t, 16> kStartColours = {
    0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x78, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7F};
constexpr std::array<std::uint8_t, 4> kStartMode3Colours = {0x00, 0x11, 0x22, 0x7F};

// Bytes of pixel data (and attributes) per mode; where the attributes start.
std::size_t pixelDataSize(int mode) {
  // Mode 1 is 6,144 bytes of pixels and 768 of attributes; modes 3 and 4 are 192 lines of 128
  // bytes. Mode 2 is 8,192 + 192 * 32: its pixels fill only 6,144 bytes, and the 2,048 between
  // them and the attributes stay 0.
  return mode == 1 ? 6'912 : mode == 2 ? 14'336 : 24'576;
}
constexpr std::size_t kMode1Attributes = 6'144;
constexpr std::size_t kMode2Attributes = 8'192;

void checkEntry(int entry) {
  if (entry < 0 || entry > 15) {
    throw std::out_of_range("palette entry " + std::to_string(entry) + " is not 0..15");
  }
}

// Goes through unsigned char because char may be signed: a track byte of 0x80 could otherwise come
// back as -128 and upset the side and cylinder arithmetic.
int byteAt(const ImageBuilder& image, std::size_t offset) {
  return static_cast<unsigned char>(image.bytes().at(offset));
}

}  // namespace

ScreenBuilder::ScreenBuilder(int mode) : mode_(mode) {
  if (mode < 1 || mode > 4) {
    throw std::invalid_argument("screen mode " + std::to_string(mode) + " is not 1..4");
  }
  // Relies on the check above, as pixelDataSize gives 24,576 for any number but 1 and 2.
  pixels_.assign(pixelDataSize(mode), '\0');
  colours_ = kStartColours;
  store_ = kStartMode3Colours;
  if (mode == 3) {
    // Mode 3 saves its own four colours first and keeps the ones they
    // displace in the store.
    for (std::size_t i = 0; i < 4; ++i) std::swap(colours_[i], store_[i]);
  }
  // Copied after the swap, so that in mode 3 the alternate frame also starts with the four mode 3
  // colours.
  alternate_ = colours_;
}

std::size_t ScreenBuilder::pixelOffset(int x, int y) const {
  if (x < 0 || x >= width() || y < 0 || y >= kHeight) {
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") is off the screen");
  }
  const auto column = static_cast<std::size_t>(x);
  const auto row = static_cast<std::size_t>(y);
  switch (mode_) {
    case 1:  // thirds of 64 lines; in each, line 0 of all 8 character rows, then line 1...
      // Pixel (9, 65) gives 1 * 2048 + 1 * 256 + 0 * 32 + 1 = 2305 (0x0901).
      return (row / 64) * 2048 + (row % 8) * 256 + ((row / 8) % 8) * 32 + column / 8;
    case 2:
      return row * 32 + column / 8;
    case 3:
      return row * 128 + column / 4;
    default:
      return row * 128 + column / 2;
  }
}

std::size_t ScreenBuilder::attributeOffset(int x, int y) const {
  pixelOffset(x, y);  // range check
  const auto column = static_cast<std::size_t>(x) / 8;
  const auto row = static_cast<std::size_t>(y);
  // Eight lines share a row of 32 cells: (255, 191) gives 23 * 32 + 31 = 767, the last cell.
  if (mode_ == 1) return kMode1Attributes + (row / 8) * 32 + column;
  if (mode_ == 2) return kMode2Attributes + row * 32 + column;
  throw std::logic_error("screen mode " + std::to_string(mode_) + " has no attributes");
}

ScreenBuilder& ScreenBuilder::setPixel(int x, int y, int value) {
  const int bits = mode_ <= 2 ? 1 : mode_ == 3 ? 2 : 4;
  if (value < 0 || value >= (1 << bits)) {
    throw std::out_of_range("pixel value " + std::to_string(value) + " does not fit in " +
                            std::to_string(bits) + " bits");
  }
  // Throws before x is used below, so the shift is never worked out from a negative x.
  const std::size_t offset = pixelOffset(x, y);
  const int pixelsPerByte = 8 / bits;
  // In mode 3, x = 5 is the second of four pixels in its byte: (4 - 1 - 1) * 2 = 4, so the value 2
  // is stored as 0x20.
  const int shift = (pixelsPerByte - 1 - x % pixelsPerByte) * bits;  // leftmost in the high bits
  auto byte = static_cast<unsigned char>(pixels_[offset]);
  // Clears the pixel's bits before setting them, so a pixel set twice holds the last value and its
  // neighbours keep theirs.
  byte = static_cast<unsigned char>((byte & ~(((1 << bits) - 1) << shift)) | (value << shift));
  pixels_[offset] = static_cast<char>(byte);
  return *this;
}

ScreenBuilder& ScreenBuilder::setAttribute(int x, int y, std::uint8_t attribute) {
  pixels_[attributeOffset(x, y)] = static_cast<char>(attribute);
  return *this;
}

ScreenBuilder& ScreenBuilder::setColour(int entry, std::uint8_t colour) {
  checkEntry(entry);
  // Leaves the alternate frame as it was: an entry changed only here flashes between the two
  // colours.
  colours_[static_cast<std::size_t>(entry)] = colour;
  return *this;
}

ScreenBuilder& ScreenBuilder::setAlternateColour(int entry, std::uint8_t colour) {
  checkEntry(entry);
  alternate_[static_cast<std::size_t>(entry)] = colour;
  return *this;
}

ScreenBuilder& ScreenBuilder::addLineInterrupt(int line, int entry, std::uint8_t colour,
                                               std::uint8_t alternate) {
  checkEntry(entry);
  // 255 is refused because a 0xFF in the line's place would read as the end of the list.
  if (line < 0 || line > 254) {
    throw std::out_of_range("line " + std::to_string(line) + " is not 0..254");
  }
  interrupts_.push_back(
      {static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(entry), colour, alternate});
  return *this;
}

std::string ScreenBuilder::body() const {
  std::string body = pixels_;
  auto append = [&body](auto bytes) {
    for (std::uint8_t byte : bytes) body += static_cast<char>(byte);
  };
  // The tail is 16 + 4 + 16 + 4 = 40 bytes, 4 for each interrupt and the end byte: a mode 1 screen
  // without interrupts is 6,912 + 41 = 6,953 bytes.
  append(colours_);
  append(store_);
  append(alternate_);
  append(store_);
  for (const auto& interrupt : interrupts_) append(interrupt);
  body += static_cast<char>(kEndOfInterrupts);
  return body;
}

std::string screenFileHeader(std::size_t bodyLength) {
  const std::size_t mod = bodyLength % kPageSize;
  // Built from a list of chars, so the zero bytes count towards the length of 9. A body of 24,617
  // bytes is 1 page and 8,233 (0x2029) over, stored as 0x29, 0x20 and, later, 0x01.
  return {static_cast<char>(kScreenType),
          static_cast<char>(mod & 0xFF),
          static_cast<char>(mod >> 8),
          '\x00',
          '\x80',
          '\xFF',
          '\xFF',
          static_cast<char>(bodyLength / kPageSize),
          '\x00'};
}

int addScreenFile(ImageBuilder& image, std::string_view name, int mode, std::string_view body,
                  std::uint8_t flags) {
  const std::string header = screenFileHeader(body.size());
  const int record = image.addFile(name, header + std::string(body), kScreenType);
  const std::size_t at = ImageBuilder::recordOffset(record);

  // The sector map: bit i for track 4 + i / 10 (side 1 from 80 on), sector
  // 1 + i % 10, found by following the chain just written.
  int sectors = 0;
  SectorAddress sector{byteAt(image, at + field::kFirstTrack),
                       byteAt(image, at + field::kFirstSector)};
  // A link of track 0, sector 0 ends the chain.
  while (sector.track != 0 || sector.sector != 0) {
    const int cylinder = sector.track & 0x7F;
    const int side = sector.track >> 7;
    // Track 4, sector 1 gives 40 + 0 - 40 = bit 0; track 0x80 (cylinder 0, side 1), sector 1 gives
    // 0 + 0 + 800 - 40 = bit 760.
    const int bit = cylinder * 10 + sector.sector - 1 + 800 * side - 40;
    const std::size_t mapByte = at + field::kSectorMap + static_cast<std::size_t>(bit / 8);
    image.poke(mapByte, static_cast<std::uint8_t>(byteAt(image, mapByte) | (1 << (bit % 8))));
    ++sectors;
    const std::size_t link = ImageBuilder::sectorOffset(sector) + 510;
    sector = {byteAt(image, link), byteAt(image, link + 1)};
  }
  // High byte first, unlike the lengths in the header.
  image.poke(at + field::kSectorCount, static_cast<std::uint8_t>(sectors >> 8));
  image.poke(at + field::kSectorCount + 1, static_cast<std::uint8_t>(sectors & 0xFF));

  for (std::size_t i = 0; i < field::kHeaderCopyLength; ++i) {
    image.poke(at + field::kHeaderCopy + i, static_cast<std::uint8_t>(header[i]));
  }
  image.poke(at + field::kFlags, flags);
  image.poke(at + field::kScreenMode, static_cast<std::uint8_t>(mode - 1));
  // The mirror, from the start on: start page, start offset, length pages,
  // length mod 16K.
  const std::size_t mirror[] = {8, 3, 4, 7, 1, 2};
  // The entries are positions in the header, so a body of 24,617 bytes mirrors as 00, 00 80, 01,
  // 29 20.
  for (std::size_t i = 0; i < std::size(mirror); ++i) {
    image.poke(at + field::kStart + i, static_cast<std::uint8_t>(header[mirror[i]]));
  }
  image.poke(at + field::kExec, kNoExecPage);
  return record;
}

}  // namespace samdsk::imaging
