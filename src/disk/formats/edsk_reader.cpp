// EDSK ("EXTENDED CPC DSK File") and plain DSK ("MV - CPC"): a 256-byte disk
// block, then one block a track, c0h0, c0h1, c1h0 and so on. Each track block
// starts with its info (the sector list) and holds the sectors' data in list
// order. A sector is found by its ID, wherever the list puts it, so skewed
// tracks read as any other.
//
// Nothing in the file is trusted: every count, size and offset is checked
// against the bytes there are, and what does not fit is a missing or short
// sector of the disk, never a read out of bounds.

#include <algorithm>
#include <string>

#include "disk/formats/image_layouts.hpp"
#include "disk/formats/readers.hpp"

namespace samdsk::disk::readers {
namespace {

bool bidEdsk(std::string_view bytes) {
  return bytes.substr(0, cpc::kEdskMagic.size()) == cpc::kEdskMagic;
}
bool bidDsk(std::string_view bytes) {
  return bytes.substr(0, cpc::kDskMagic.size()) == cpc::kDskMagic;
}

// 128 << N, with N past any real size held at 8 (32 KiB): such a sector can
// only be short, and the shift cannot overflow.
std::size_t sizeOfCode(unsigned code) {
  return std::size_t{128} << std::min(code, 8U);
}

// Reads the sectors of one track block into the disk: those numbered 1-10
// become sectors of (cylinder, side); others are not SAM sectors.
void readTrack(std::string_view block, bool extended, int cylinder, int side, DiskImage& disk) {
  if (block.size() < cpc::kSectorListAt ||
      block.substr(0, cpc::kTrackMagic.size()) != cpc::kTrackMagic)
    return;
  const std::size_t listed = byteOf(block, cpc::kSectorCountAt);
  const std::size_t infoBytes = cpc::trackInfoBytes(listed);
  const std::size_t count =
      std::min(listed, (block.size() - cpc::kSectorListAt) / cpc::kSectorEntryBytes);
  const std::size_t trackSizeCode = byteOf(block, cpc::kSizeCodeAt);
  bool seen[layout::kSectorsPerTrack + 1] = {};
  std::size_t dataAt = infoBytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry =
        block.substr(cpc::kSectorListAt + i * cpc::kSectorEntryBytes, cpc::kSectorEntryBytes);
    const std::size_t stored = extended ? le16(entry, cpc::kStoredLengthAt)
                                        : sizeOfCode(static_cast<unsigned>(trackSizeCode));
    const std::size_t at = dataAt;
    dataAt += stored;
    const unsigned id = byteOf(entry, cpc::kIdAt);
    if (id < 1 || id > layout::kSectorsPerTrack || seen[id]) continue;
    seen[id] = true;
    const layout::SectorAddress address{cylinder + side * layout::kSideOneTrackBase,
                                        static_cast<int>(id)};
    const unsigned status1 = byteOf(entry, cpc::kStatus1At);
    const unsigned status2 = byteOf(entry, cpc::kStatus2At);
    if (stored == 0 || (status2 & cpc::kStatus2NoData) != 0 || at >= block.size()) {
      disk.setSector(address, {}, SectorState::kMissing);
      continue;
    }
    // A stored length past 512 holds several copies of a sector read with
    // CRC errors, or its gap bytes: the first 512 are the sector.
    const std::size_t sectorBytes =
        std::min({stored, sizeOfCode(byteOf(entry, cpc::kEntrySizeCodeAt)), block.size() - at});
    const bool crcError =
        (status1 & cpc::kStatus1CrcError) != 0 || (status2 & cpc::kStatus2CrcError) != 0;
    disk.setSector(address, block.substr(at, sectorBytes),
                   crcError ? SectorState::kCrcError : SectorState::kPresent);
  }
}

ReadDisk readCpcDisk(std::string_view bytes, bool extended) {
  if (bytes.size() < cpc::kDiskInfoBytes) throw DecodeError("truncated EDSK/DSK header");
  const unsigned cylinders = byteOf(bytes, cpc::kCylindersAt) & cpc::kCountMask;
  const unsigned sides = byteOf(bytes, cpc::kSidesAt) & cpc::kCountMask;
  if (sides != layout::kSides || cylinders < layout::kCylinders) {
    throw DecodeError(std::string(kNotASamDiskImage) + " (a disk of " + std::to_string(cylinders) +
                      " cylinders and " + std::to_string(sides) + " sides)");
  }
  ReadDisk read{extended ? Format::kEdsk : Format::kDsk, DiskImage()};
  const std::size_t tracks = std::min(std::size_t{cylinders} * sides, cpc::kTrackTableEntries);
  const std::size_t plainTrackBytes = le16(bytes, cpc::kTrackSizeAt);
  std::size_t blockAt = cpc::kDiskInfoBytes;
  for (std::size_t k = 0; k < tracks && blockAt < bytes.size(); ++k) {
    const std::size_t blockBytes =
        extended ? std::size_t{byteOf(bytes, cpc::kTrackTableAt + k)} * cpc::kTrackUnit
                 : plainTrackBytes;
    const int cylinder = static_cast<int>(k / sides);
    const int side = static_cast<int>(k % sides);
    if (cylinder < layout::kCylinders && blockBytes > 0) {
      readTrack(bytes.substr(blockAt, blockBytes), extended, cylinder, side, read.disk);
    }
    blockAt += blockBytes;
  }
  return read;
}

ReadDisk readEdsk(std::string_view bytes, std::string*) {
  return readCpcDisk(bytes, true);
}
ReadDisk readDsk(std::string_view bytes, std::string*) {
  return readCpcDisk(bytes, false);
}

}  // namespace

const FormatReader kEdskReader{bidEdsk, readEdsk};
const FormatReader kDskReader{bidDsk, readDsk};

}  // namespace samdsk::disk::readers
