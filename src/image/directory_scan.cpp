#include "image/directory_scan.hpp"

namespace samdsk {
namespace {

// The dialogue reads the directory of 4 tracks that SAMDOS keeps: 80 records.
constexpr int kRecords = layout::kStandardDirectoryTracks * layout::kSlotsPerTrack;

// Up to `count` bytes of `record` from `offset` (0-based) on; fewer, or
// none, where the record ends first.
std::string_view bytesFrom(std::string_view record, int offset, std::size_t count) {
  const auto start = static_cast<std::size_t>(offset);
  if (start >= record.size()) return {};
  return record.substr(start, count);
}

}  // namespace

std::string_view DirectoryEntry::name() const {
  return bytesFrom(record, layout::record::kName, layout::record::kNameBytes);
}

void DirectoryScan::listDirectory(const std::function<void(const DirectoryEntry&)>& listed) {
  scanDirectory([&listed](const DirectoryEntry& entry) {
    if (entry.isUsed()) listed(entry);
    return false;
  });
}

std::optional<DirectoryEntry> DirectoryScan::findFile(std::string_view typedName) {
  // The typed name is compared with the record from the name field on, as
  // many bytes as it has: a short name finds a stored name that begins with
  // it, a long one is compared on past the name field.
  return scanDirectory([typedName](const DirectoryEntry& entry) {
    return entry.isUsed() &&
           bytesFrom(entry.record, layout::record::kName, typedName.size()) == typedName;
  });
}

std::optional<DirectoryEntry> DirectoryScan::scanDirectory(
    const std::function<bool(const DirectoryEntry&)>& visit) {
  for (int record = 1; record <= kRecords; ++record) {
    DirectoryEntry current{reader_.readBytes(layout::kRecordBytes)};
    // The reader stays just behind a record that ends the pass: no skip
    // follows it.
    if (visit(current)) return current;
    if (record % layout::kSlotsPerTrack == 0) {
      // Past side 1 of this track, to side 0 of the next.
      reader_.readBytes(static_cast<int>(layout::kTrackSideBytes));
    }
  }
  return std::nullopt;
}

}  // namespace samdsk
