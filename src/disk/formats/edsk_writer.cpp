// EDSK and plain DSK of a SAM disk: 80 cylinders of 2 sides, each track
// sectors 1-10 in order, N = 2 (512 bytes), C the cylinder and H the side,
// as a DOS formats them. Every track block is as long as a full track's,
// 0x1500 bytes (its 256-byte info, then ten sectors), whatever its sectors
// hold: the file is always 860,416 bytes, and a reader that steps through
// it a track size at a time finds each track where it is.
//
// A sector's state is kept where the format can hold it (keepsState): a
// missing sector gets no entry, a CRC error sets bit 5 of ST1 and ST2 as a
// controller reports a data CRC error, and a short sector (EDSK only) is
// stored with its bytes up to the last that is not zero.

#include <algorithm>

#include "disk/formats/image_layouts.hpp"
#include "disk/formats/writers.hpp"

namespace samdsk::disk::writers {
namespace {

constexpr std::string_view kCreator = "samdsk";
constexpr unsigned kSamSizeCode = 2;  // 128 << 2 = 512 bytes
constexpr unsigned kGap3 = 0x4E;
constexpr unsigned kFiller = 0xE5;
constexpr std::size_t kTrackInfoBytes = cpc::trackInfoBytes(layout::kSectorsPerTrack);
constexpr std::size_t kTrackBlockBytes = kTrackInfoBytes + layout::kTrackSideBytes;  // 0x1500
constexpr std::size_t kTracks = std::size_t{layout::kCylinders} * layout::kSides;

void putByte(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
}
void putLe16(std::string& bytes, std::size_t at, std::size_t value) {
  putByte(bytes, at, static_cast<unsigned>(value));
  putByte(bytes, at + 1, static_cast<unsigned>(value >> 8));
}

// What a short sector stored: reading it put zeros after its bytes, so
// its bytes end at the last that is not zero. At least one byte, as a
// length of 0 says there is no data, and fewer than 512, or it would read
// back whole.
std::string_view storedPartOf(std::string_view sector) {
  const std::size_t lastNonZero = sector.find_last_not_of('\0');
  const std::size_t end = lastNonZero == std::string_view::npos ? 0 : lastNonZero + 1;
  return sector.substr(0, std::clamp<std::size_t>(end, 1, layout::kSectorBytes - 1));
}

std::string trackBlock(const DiskImage& disk, Format format, int cylinder, int side) {
  const bool extended = format == Format::kEdsk;
  std::string block(kTrackBlockBytes, '\0');
  block.replace(0, cpc::kTrackSignature.size(), cpc::kTrackSignature);
  putByte(block, cpc::kTrackCylinderAt, static_cast<unsigned>(cylinder));
  putByte(block, cpc::kTrackSideAt, static_cast<unsigned>(side));
  putByte(block, cpc::kSizeCodeAt, kSamSizeCode);
  putByte(block, cpc::kGap3At, kGap3);
  putByte(block, cpc::kFillerAt, kFiller);
  std::size_t listed = 0;
  std::size_t dataAt = kTrackInfoBytes;
  for (int id = 1; id <= layout::kSectorsPerTrack; ++id) {
    const DiskImage::Sector sector = disk.sector({cylinder + side * layout::kSideOneTrackBase, id});
    const SectorState state =
        keepsState(format, sector.state) ? sector.state : SectorState::kPresent;
    if (state == SectorState::kMissing) continue;
    const std::string_view stored =
        state == SectorState::kShort ? storedPartOf(sector.bytes) : sector.bytes;
    const bool crcError = state == SectorState::kCrcError;
    const std::size_t entry = cpc::kSectorListAt + listed * cpc::kSectorEntryBytes;
    putByte(block, entry + cpc::kCylinderIdAt, static_cast<unsigned>(cylinder));
    putByte(block, entry + cpc::kHeadIdAt, static_cast<unsigned>(side));
    putByte(block, entry + cpc::kIdAt, static_cast<unsigned>(id));
    putByte(block, entry + cpc::kEntrySizeCodeAt, kSamSizeCode);
    putByte(block, entry + cpc::kStatus1At, crcError ? cpc::kStatus1CrcError : 0);
    putByte(block, entry + cpc::kStatus2At, crcError ? cpc::kStatus2CrcError : 0);
    if (extended) putLe16(block, entry + cpc::kStoredLengthAt, stored.size());
    block.replace(dataAt, stored.size(), stored);
    dataAt += stored.size();
    ++listed;
  }
  putByte(block, cpc::kSectorCountAt, static_cast<unsigned>(listed));
  return block;
}

}  // namespace

std::string cpcDisk(const DiskImage& disk, bool plain) {
  const Format format = plain ? Format::kDsk : Format::kEdsk;
  std::string bytes(cpc::kDiskInfoBytes, '\0');
  const std::string_view signature = plain ? cpc::kDskSignature : cpc::kEdskSignature;
  bytes.replace(0, signature.size(), signature);
  bytes.replace(cpc::kCreatorAt, kCreator.size(), kCreator);
  putByte(bytes, cpc::kCylindersAt, layout::kCylinders);
  putByte(bytes, cpc::kSidesAt, layout::kSides);
  if (plain) {
    putLe16(bytes, cpc::kTrackSizeAt, kTrackBlockBytes);
  } else {
    for (std::size_t k = 0; k < kTracks; ++k) {
      putByte(bytes, cpc::kTrackTableAt + k,
              static_cast<unsigned>(kTrackBlockBytes / cpc::kTrackUnit));
    }
  }
  bytes.reserve(cpc::kDiskInfoBytes + kTracks * kTrackBlockBytes);
  for (int cylinder = 0; cylinder < layout::kCylinders; ++cylinder) {
    for (int side = 0; side < layout::kSides; ++side) {
      bytes += trackBlock(disk, format, cylinder, side);
    }
  }
  return bytes;
}

}  // namespace samdsk::disk::writers
