#pragma once
// The longest line a question of the dialogue takes: its line editor holds
// at most this many typed bytes, the image reader hands the file system no
// longer a name, and a path given on the command line is typed as no more.

#include <cstddef>

namespace samdsk {

inline constexpr std::size_t kMaxTypedBytes = 255;

}  // namespace samdsk
