#pragma once
// Text the command line shows for bytes that come from a disk or a file
// system: SAM names in Unicode, typed back exactly as shown; host paths
// safe for a terminal; JSON strings valid UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "common/hex.hpp"  // hexOf, the raw bytes beside the text
#include "disk/sam_text.hpp"

namespace samdsk::commands {

// A SAM name (or label) as listings show it; the disk library keeps the map.
using disk::samText;

// A host path for a terminal: valid UTF-8 kept, control characters and
// bytes that are not UTF-8 as \xNN.
std::string terminalPath(std::string_view path);

// True when `bytes` are valid UTF-8.
bool isValidUtf8(std::string_view bytes);
// `bytes` with each invalid UTF-8 sequence made U+FFFD.
std::string utf8Replacing(std::string_view bytes);

}  // namespace samdsk::commands
