#include "image/directory_scan.hpp"

namespace samdsk {
namespace {

// Up to `count` bytes of `record` from byte `first` (1-based) on; fewer, or
// none, where the record ends first.
std::string_view bytesFrom(std::string_view record, int first, std::size_t count) {
  const std::size_t offset = static_cast<std::size_t>(first - 1);
  if (offset >= record.size()) return {};
  return record.substr(offset, count);
}

}  // namespace

std::string_view DirectoryEntry::name() const {
  return bytesFrom(record, directory::kNameFirstByte, directory::kNameBytes);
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
           bytesFrom(entry.record, directory::kNameFirstByte, typedName.size()) == typedName;
  });
}

std::optional<DirectoryEntry> DirectoryScan::scanDirectory(
    const std::function<bool(const DirectoryEntry&)>& visit) {
  for (int record = 1; record <= directory::kRecords; ++record) {
    DirectoryEntry current{reader_.readBytes(directory::kRecordBytes)};
    // The reader stays just behind a record that ends the pass: no skip
    // follows it.
    if (visit(current)) return current;
    if (record % directory::kRecordsPerSide == 0) {
      // Past side 1 of this track, to side 0 of the next.
      reader_.readBytes(geometry::kSideBytes);
    }
  }
  return std::nullopt;
}

}  // namespace samdsk
