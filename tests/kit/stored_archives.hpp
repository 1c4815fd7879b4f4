#pragma once
// RAR (versions 4 and 5) and LHA archives of stored, uncompressed members,
// for fixtures where no archiver on the machine can make them. Written from
// the formats' published layouts: RAR 4's marker, main, file and end blocks
// with their CRCs; RAR 5's signature and variable-length headers; LHA's
// level 0 headers with their checksum and CRC-16 of the data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace samdsk::imaging {

struct StoredMember {
  std::string name;
  std::string bytes;
  // The size the header states when it lies; the data's own when not set.
  std::optional<std::uint32_t> statedSize{};
};

std::string rar4Archive(const std::vector<StoredMember>& members);
std::string rar5Archive(const std::vector<StoredMember>& members);
std::string lhaArchive(const std::vector<StoredMember>& members);

}  // namespace samdsk::imaging
