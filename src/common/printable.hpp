#pragma once
// Text the command line shows for bytes that come from a file system: host
// paths safe for a terminal, JSON strings valid UTF-8. SAM names are the
// disk library's (disk/record/sam_text.hpp).

#include <optional>
#include <string>
#include <string_view>

namespace samdsk {

// A host path for a terminal: valid UTF-8 kept, control characters and
// bytes that are not UTF-8 as \xNN.
std::string terminalPath(std::string_view path);

// True when `bytes` are valid UTF-8.
bool isValidUtf8(std::string_view bytes);
// `bytes` with each invalid UTF-8 sequence made U+FFFD.
std::string utf8Replacing(std::string_view bytes);

}  // namespace samdsk
