#pragma once
// Turns a decoded picture into the bytes of a PNG file, in memory, with
// libpng: 8-bit RGB, no interlacing, nothing but the picture in it.

#include <cstdint>
#include <vector>

#include "disk/screen.hpp"

namespace samdsk::commands {

// The PNG file of `picture`. Throws std::invalid_argument when the picture's
// size and its pixels disagree, std::runtime_error with libpng's reason when
// libpng fails (out of memory).
std::vector<std::uint8_t> encodePng(const disk::Picture& picture);

}  // namespace samdsk::commands
