#include "image/directory_scan.hpp"

#include "console/console.hpp"

namespace samdsk {
namespace {

inline constexpr std::string_view kListingAnswer = "$";

// Up to `count` bytes of `record` from byte `first` (1-based) on; fewer, or
// none, where the record ends first.
std::string_view bytesFrom(std::string_view record, int first, std::size_t count) {
  const std::size_t offset = static_cast<std::size_t>(first - 1);
  if (offset >= record.size()) return {};
  return record.substr(offset, count);
}

// The typed name is compared with the record from the name field on, as many
// bytes as it has: a short name finds a stored name that begins with it, a
// long one is compared on past the name field. A free record never matches.
bool recordMatches(std::string_view record, int type, std::string_view typedName) {
  return type != directory::kFreeType &&
         bytesFrom(record, directory::kNameFirstByte, typedName.size()) == typedName;
}

}  // namespace

ScanOutcome DirectoryScan::scanDirectory(std::string_view fileNameAnswer) {
  const bool listing = fileNameAnswer == kListingAnswer;
  for (int record = 1; record <= directory::kRecords; ++record) {
    DirectoryEntry current{reader_.readBytes(directory::kRecordBytes)};
    // A record wholly past the end of the image reads type -1: it counts as
    // used, with an empty name.
    const int type = current.type();
    if (listing) {
      if (type != directory::kFreeType) {
        console_.printText(
            bytesFrom(current.record, directory::kNameFirstByte, directory::kNameBytes));
        console_.nextZone();
      }
    } else if (recordMatches(current.record, type, fileNameAnswer)) {
      // The reader stays just behind the record: no skip follows a match.
      return {ScanOutcome::Kind::kRecordFound, std::move(current)};
    }
    if (record % directory::kRecordsPerSide == 0) {
      // Past side 1 of this track, to side 0 of the next.
      reader_.readBytes(geometry::kSideBytes);
    }
  }
  return {listing ? ScanOutcome::Kind::kListingFinished : ScanOutcome::Kind::kNothingFound, {}};
}

}  // namespace samdsk
