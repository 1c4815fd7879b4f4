#pragma once
// Turns a decoded picture into the bytes of a PNG file, in memory, with
// libpng: no interlacing, nothing but the picture and the shape of its
// pixels (a pHYs chunk, where the picture has a shape) in it. A picture of
// at most 256 colours (every SAM screen) becomes a palette PNG of 1, 2, 4 or
// 8 bits a pixel, smaller and quicker to compress; any other, 8-bit RGB.

#include <cstdint>
#include <vector>

#include "disk/screen/screen_decoder.hpp"

namespace samdsk::commands {

// The PNG file of `picture`. Throws std::invalid_argument when the picture's
// size and its pixels disagree, std::runtime_error with libpng's reason when
// libpng fails (out of memory).
std::vector<std::uint8_t> encodePng(const disk::Picture& picture);

}  // namespace samdsk::commands
