#pragma once
// The manifest, DIR/samdsk.json: the image's `ls --json` document, each
// file with the fields `get` adds, read back by `put --from` and `new
// --from` (and named in the manual page's get entry). These are the one
// spelling of its names.

#include <array>
#include <string_view>

namespace samdsk::commands::manifest {

inline constexpr std::string_view kFileName = "samdsk.json";

// Of the `ls --json` document, what `put --from` and `new --from` read back.
inline constexpr const char* kFiles = "files";
inline constexpr const char* kSlot = "slot";
inline constexpr const char* kDos = "dos";
inline constexpr const char* kProblems = "problems";
inline constexpr const char* kSeverity = "severity";
inline constexpr const char* kDamage = "damage";  // the severity that is damage

// What `get` adds to each file.
inline constexpr const char* kFile = "file";             // the host file, or null
inline constexpr const char* kHeaderHex = "header_hex";  // the 9-byte header, or null
inline constexpr const char* kRecordHex = "record_hex";  // the 256-byte directory record
inline constexpr const char* kSalvaged = "salvaged";     // bytes read on along the map, or null
// The sectors read, in order, [[track byte, sector], ...]; null when no file was written.
inline constexpr const char* kChain = "chain";
// The last sector's link as stored, [track byte, sector]; null where sectors have no links.
inline constexpr const char* kLastLink = "last_link";
// A compressed SAVE's stored stream, a second host file; null for any other file.
inline constexpr const char* kStoredFile = "stored_file";
inline constexpr std::array kAddedFields = {kFile,  kHeaderHex, kRecordHex, kSalvaged,
                                            kChain, kLastLink,  kStoredFile};

// What `get` of a whole image adds to the document: every directory sector
// as the disk holds it, in slot order.
inline constexpr const char* kDirectoryHex = "directory_hex";

// What `put --from` reads of each file.
inline constexpr std::array kReadBackFields = {kSlot, kFile, kHeaderHex, kRecordHex};
// What `new --from` reads besides.
inline constexpr std::array kRebuildFields = {kChain, kLastLink, kStoredFile};

}  // namespace samdsk::commands::manifest
