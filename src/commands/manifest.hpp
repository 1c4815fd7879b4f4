#pragma once
// The manifest, DIR/samdsk.json: the image's `ls --json` document, each
// file with the fields `get` adds, read back by `put --from` (and named in
// the manual page's get entry). These are the one spelling of its names.

#include <array>
#include <string_view>

namespace samdsk::commands::manifest {

inline constexpr std::string_view kFileName = "samdsk.json";

// Of the `ls --json` document, what `put --from` reads back.
inline constexpr const char* kFiles = "files";
inline constexpr const char* kSlot = "slot";

// What `get` adds to each file.
inline constexpr const char* kFile = "file";             // the host file, or null
inline constexpr const char* kHeaderHex = "header_hex";  // the 9-byte header, or null
inline constexpr const char* kRecordHex = "record_hex";  // the 256-byte directory record
inline constexpr const char* kSalvaged = "salvaged";     // bytes read on along the map, or null
inline constexpr std::array kAddedFields = {kFile, kHeaderHex, kRecordHex, kSalvaged};

// What `put --from` reads of each file.
inline constexpr std::array kReadBackFields = {kSlot, kFile, kHeaderHex, kRecordHex};

}  // namespace samdsk::commands::manifest
