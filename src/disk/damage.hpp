#pragma once
// The damage analysis: every file read along its chain for its recorded
// sector count, and what the disk shows wrong with it, each problem a coded
// entry with a message. Damage is data: a broken chain is recorded and the
// reading goes on with the next file. Nothing here prints.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_string.hpp"
#include "disk/directory.hpp"
#include "disk/disk_image.hpp"

namespace samdsk::disk {

enum class DamageCode {
  kChainLoops,            // a sector repeats within the recorded sector count
  kLinkOffDisk,           // a link names no sector of the disk
  kLinkIntoDirectory,     // a link names a directory sector
  kChainShort,            // 0, 0 comes before the recorded sector count
  kSectorMissing,         // the container lacks a sector, holds it short or with a CRC error
  kMapDiffers,            // the chain's sectors are not those of the sector map
  kSharedSector,          // a sector belongs to two files
  kLengthExceedsSectors,  // the length with its header does not fit the sector count
  kHeaderDiffers,         // the header in the data differs from the record's copy
  kBasicStructure,        // a BASIC program's lines break, or its recorded length is off
  kAfterEndOfDirectory,   // a used record the DOS will never see
};
// The code as listings and JSON name it: "chain-loops", "link-off-disk", ...
std::string_view damageCodeName(DamageCode code);

struct Problem {
  DamageCode code;
  std::string message;
  std::optional<layout::SectorAddress> sector;  // the sector concerned, if one
  std::optional<int> slot;                      // for problems of no one file: its slot, if any
};

struct FileReport {
  FileRecord record;
  ByteString data;  // what the chain held, header included, as far as it went
  std::vector<layout::SectorAddress> chain;  // the sectors read, in order
  std::vector<Problem> problems;

  // The file's body: its data without the 9-byte header of a SAM file, cut
  // to the recorded length; the whole data for other types.
  std::string_view body() const;
};

struct DiskReport {
  Directory directory;
  std::vector<FileReport> files;  // one for each record of the directory, in slot order
  std::vector<Problem> problems;  // those that belong to no one file

  bool damaged() const;
};

// Reads the directory and every file of the disk, and checks them.
DiskReport analyseDisk(const DiskImage& disk);

}  // namespace samdsk::disk
