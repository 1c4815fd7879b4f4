#include "commands/png_encoder.hpp"

#include <png.h>

#include <stdexcept>
#include <string>

namespace samdsk::commands {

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
  image.format = PNG_FORMAT_RGB;

  // Written once into room for the largest PNG these pixels can make.
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  const int written =
      png_image_write_to_memory(&image, png.data(), &size, 0, picture.rgb.data(), 0, nullptr);
  if (written == 0) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode the PNG: " + reason);
  }
  png.resize(size);
  return png;
}

}  // namespace samdsk::commands
