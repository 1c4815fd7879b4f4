#include "commands/png_encoder.hpp"

#include <png.h>

#include <array>
#include <csetjmp>
#include <optional>
#include <stdexcept>
#include <string>

namespace samdsk::commands {
namespace {

constexpr std::size_t kMaxPaletteColours = 256;  // the most a PNG palette holds

// The picture as palette indices and the palette, when it has at most 256
// colours (a SAM screen never has more than 128): a fraction of the bytes
// to compress, and a PNG of 1, 2, 4 or 8 bits a pixel.
struct IndexedPicture {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette;  // RGB triples
};

std::optional<IndexedPicture> indexColours(const disk::Picture& picture) {
  // Open addressing on the 24-bit colour; 1,024 slots keep it at most a
  // quarter full.
  constexpr std::size_t kSlots = 1'024;
  constexpr std::uint32_t kEmpty = 0xFFFF'FFFF;
  std::array<std::uint32_t, kSlots> colourOfSlot;
  std::array<std::uint8_t, kSlots> indexOfSlot{};
  colourOfSlot.fill(kEmpty);

  IndexedPicture indexed;
  const std::size_t pixels = picture.rgb.size() / 3;
  indexed.indices.resize(pixels);
  std::uint32_t lastColour = kEmpty;
  std::uint8_t lastIndex = 0;
  const std::uint8_t* rgb = picture.rgb.data();
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    const std::uint32_t colour = (std::uint32_t{rgb[0]} << 16) | (rgb[1] << 8) | rgb[2];
    if (colour != lastColour) {
      std::size_t slot = (colour * 2'654'435'761u >> 22) & (kSlots - 1);
      while (colourOfSlot[slot] != colour && colourOfSlot[slot] != kEmpty) {
        slot = (slot + 1) & (kSlots - 1);
      }
      if (colourOfSlot[slot] == kEmpty) {
        if (indexed.palette.size() == kMaxPaletteColours * 3) return std::nullopt;
        colourOfSlot[slot] = colour;
        indexOfSlot[slot] = static_cast<std::uint8_t>(indexed.palette.size() / 3);
        indexed.palette.insert(indexed.palette.end(), rgb, rgb + 3);
      }
      lastColour = colour;
      lastIndex = indexOfSlot[slot];
    }
    indexed.indices[i] = lastIndex;
  }
  return indexed;
}

// The bits a palette index needs for a palette of `colours` entries.
int indexBits(std::size_t colours) {
  return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

// libpng reports a failure by calling these; the write then jumps back to
// where it began (libpng's own way out, as its simplified interface takes
// it) with the reason kept.
struct WriteState {
  std::vector<std::uint8_t>* png;
  std::string failure;
};

void appendBytes(png_structp writer, png_bytep bytes, png_size_t count) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(writer));
  state->png->insert(state->png->end(), bytes, bytes + count);
}

void flushNothing(png_structp) {}

[[noreturn]] void failWrite(png_structp writer, png_const_charp reason) {
  static_cast<WriteState*>(png_get_error_ptr(writer))->failure = reason;
  png_longjmp(writer, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct PngRows {
  int width;
  int height;
  int bitDepth;
  int colourType;
  const std::uint8_t* pixels;  // one byte an index, or three a pixel
  std::size_t rowBytes;
  const std::vector<std::uint8_t>* palette;  // RGB triples, for a palette PNG
  std::optional<disk::PixelShape> shape;     // none: no pHYs
};

// Writes the PNG with libpng into `state.png`; false, with the reason in
// `state.failure`, when libpng fails. Only plain values live here, so that
// libpng's jump out of it leaves nothing to clean up but what it frees.
bool writeRows(const PngRows& rows, WriteState& state) {
  png_structp writer =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, failWrite, ignoreWarning);
  if (writer == nullptr) {
    state.failure = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(writer);
  if (info == nullptr || setjmp(png_jmpbuf(writer)) != 0) {
    if (state.failure.empty()) state.failure = "out of memory";
    png_destroy_write_struct(&writer, &info);
    return false;
  }
  png_set_write_fn(writer, &state, appendBytes, flushNothing);
  // A quicker filter and compression choice, nearly as small.
  png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(writer, 3);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(rows.width),
               static_cast<png_uint_32>(rows.height), rows.bitDepth, rows.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, kMaxPaletteColours> colours{};
  if (rows.colourType == PNG_COLOR_TYPE_PALETTE) {
    const std::size_t count = rows.palette->size() / 3;
    for (std::size_t k = 0; k < count; ++k) {
      colours[k] = {(*rows.palette)[3 * k], (*rows.palette)[3 * k + 1], (*rows.palette)[3 * k + 2]};
    }
    png_set_PLTE(writer, info, colours.data(), static_cast<int>(count));
  }
  // The pixel aspect, as pixels a unit across and down: a pixel half as wide
  // as it is high has twice as many across. No unit: only the ratio is known.
  if (rows.shape) {
    png_set_pHYs(writer, info, static_cast<png_uint_32>(rows.shape->high),
                 static_cast<png_uint_32>(rows.shape->wide), PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(writer, info);
  // Indices one a byte are packed into the bits the palette needs.
  if (rows.bitDepth < 8) png_set_packing(writer);
  for (int y = 0; y < rows.height; ++y) {
    png_write_row(writer, rows.pixels + static_cast<std::size_t>(y) * rows.rowBytes);
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const disk::Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3) {
    throw std::invalid_argument("a picture of " + std::to_string(picture.width) + " x " +
                                std::to_string(picture.height) + " pixels cannot hold " +
                                std::to_string(picture.rgb.size()) + " bytes of RGB");
  }
  const std::optional<IndexedPicture> indexed = indexColours(picture);
  const auto width = static_cast<std::size_t>(picture.width);
  PngRows rows{picture.width,      picture.height, 8,       PNG_COLOR_TYPE_RGB,
               picture.rgb.data(), width * 3,      nullptr, picture.shape};
  if (indexed) {
    rows.bitDepth = indexBits(indexed->palette.size() / 3);
    rows.colourType = PNG_COLOR_TYPE_PALETTE;
    rows.pixels = indexed->indices.data();
    rows.rowBytes = width;
    rows.palette = &indexed->palette;
  }
  std::vector<std::uint8_t> png;
  WriteState state{&png, {}};
  if (!writeRows(rows, state)) throw std::runtime_error("cannot encode the PNG: " + state.failure);
  return png;
}

}  // namespace samdsk::commands
