#pragma once
// SHA-256 of a file's body, so that a collection of disks can be searched
// for duplicate files with common tools.

#include <string>
#include <string_view>

namespace samdsk::commands {

// The digest as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace samdsk::commands
