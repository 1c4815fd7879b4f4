#include "commands/png_encoder.hpp"

#include <png.h>

#include <array>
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

}  // namespace

std::vector<std::uint8_t> encodePng(const disk::Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3) {
    throw std::invalid_argument("a picture of " + std::to_string(picture.width) + " x " +
                                std::to_string(picture.height) + " pixels cannot hold " +
                                std::to_string(picture.rgb.size()) + " bytes of RGB");
  }
  // libpng's simplified interface keeps its error handling (setjmp) to itself
  // and reports a failure as a message in the image.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.flags = PNG_IMAGE_FLAG_FAST;  // a quicker filter choice, nearly as small

  const std::optional<IndexedPicture> indexed = indexColours(picture);
  const void* pixels = picture.rgb.data();
  const void* colourMap = nullptr;
  if (indexed) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(indexed->palette.size() / 3);
    pixels = indexed->indices.data();
    colourMap = indexed->palette.data();
  } else {
    image.format = PNG_FORMAT_RGB;
  }

  // Written once into room for the largest PNG these pixels can make.
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  if (png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, colourMap) == 0) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode the PNG: " + reason);
  }
  png.resize(size);
  return png;
}

}  // namespace samdsk::commands
