#pragma once
// The one pass over the image's 80 directory records: lists the names of the
// used records in print zones (answer "$"), or finds the first used record
// whose name field begins with the answer.

#include <optional>
#include <string_view>

#include "common/byte_string.hpp"
#include "image/image_reader.hpp"

namespace samdsk {

class Console;

// Directory layout: side 0 of tracks 0-3, two 256-byte records a sector,
// 20 records a track side.
namespace directory {
inline constexpr int kRecords = 80;
inline constexpr int kRecordBytes = 256;
inline constexpr int kRecordsPerSide = 20;
inline constexpr int kNameFirstByte = 2;  // bytes 2..11: the name field
inline constexpr int kNameBytes = 10;
inline constexpr int kFirstTrackByte = 14;
inline constexpr int kFirstSectorByte = 15;
inline constexpr int kFreeType = 0;
inline constexpr int kOpenType = 10;
}  // namespace directory

// One directory record, as read (shorter where the image ended).
struct DirectoryEntry {
  ByteString record;
  int type() const { return byteAt(record, 1); }
  int firstTrack() const { return byteAt(record, directory::kFirstTrackByte); }
  int firstSector() const { return byteAt(record, directory::kFirstSectorByte); }
};

struct ScanOutcome {
  enum class Kind { kListingFinished, kNothingFound, kRecordFound };
  Kind kind;
  DirectoryEntry entry;  // the found record, for kRecordFound
};

class DirectoryScan {
 public:
  DirectoryScan(ImageReader& reader, Console& console) : reader_(reader), console_(console) {}

  // The whole pass, on an image just opened.
  ScanOutcome scanDirectory(std::string_view fileNameAnswer);

 private:
  ImageReader& reader_;
  Console& console_;
};

}  // namespace samdsk
