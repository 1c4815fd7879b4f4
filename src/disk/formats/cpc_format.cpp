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

#include "disk/formats/format_module.hpp"

namespace samdsk::disk::formats {
namespace {

// EDSK and plain DSK: a 256-byte disk block, then one block a track, c0h0,
// c0h1, c1h0 and so on, each its info (the sector list) and then the
// sectors' data in list order.
namespace cpc {
// The disk block. Readers know a file by the first bytes of its signature.
inline constexpr std::string_view kEdskMagic = "EXTENDED CPC DSK";
inline constexpr std::string_view kEdskSignature = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
inline constexpr std::string_view kDskMagic = "MV - CPC";
inline constexpr std::string_view kDskSignature = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
inline constexpr std::size_t kDiskInfoBytes = 256;
inline constexpr std::size_t kCreatorAt = 0x22;
inline constexpr std::size_t kCreatorBytes = 14;
inline constexpr std::size_t kCylindersAt = 0x30;
inline constexpr std::size_t kSidesAt = 0x31;
inline constexpr unsigned kCountMask = 0x7F;        // bit 7 of both counts is an old flag
inline constexpr std::size_t kTrackSizeAt = 0x32;   // DSK: every track block's size, LE
inline constexpr std::size_t kTrackTableAt = 0x34;  // EDSK: block size / 256, a byte a track
inline constexpr std::size_t kTrackTableEntries = kDiskInfoBytes - kTrackTableAt;
inline constexpr std::size_t kTrackUnit = 256;

// Track info: 24 bytes and 8 a sector, rounded up to whole 256-byte units.
inline constexpr std::string_view kTrackMagic = "Track-Info";
inline constexpr std::string_view kTrackSignature = "Track-Info\r\n";  // then a 0
inline constexpr std::size_t kTrackCylinderAt = 0x10;
inline constexpr std::size_t kTrackSideAt = 0x11;
inline constexpr std::size_t kSizeCodeAt = 0x14;  // DSK: every sector's N
inline constexpr std::size_t kSectorCountAt = 0x15;
inline constexpr std::size_t kGap3At = 0x16;
inline constexpr std::size_t kFillerAt = 0x17;
inline constexpr std::size_t kSectorListAt = 0x18;
inline constexpr std::size_t kSectorEntryBytes = 8;
constexpr std::size_t trackInfoBytes(std::size_t sectors) {
  return (kSectorListAt + kSectorEntryBytes * sectors + kTrackUnit - 1) / kTrackUnit * kTrackUnit;
}

// Sector entry: C, H, R (the sector's number), N (128 << N bytes), the
// controller's status bytes, and in EDSK the length stored.
inline constexpr std::size_t kCylinderIdAt = 0;
inline constexpr std::size_t kHeadIdAt = 1;
inline constexpr std::size_t kIdAt = 2;
inline constexpr std::size_t kEntrySizeCodeAt = 3;
inline constexpr std::size_t kStatus1At = 4;
inline constexpr std::size_t kStatus2At = 5;
inline constexpr std::size_t kStoredLengthAt = 6;  // EDSK: 2 bytes LE
inline constexpr unsigned kStatus1CrcError = 0x20;
inline constexpr unsigned kStatus2CrcError = 0x20;
inline constexpr unsigned kStatus2NoData = 0x01;
}  // namespace cpc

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

// The writer. EDSK and plain DSK of a SAM disk: 80 cylinders of 2 sides, each track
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

std::string writeEdsk(const DiskImage& disk) {
  return cpcDisk(disk, false);
}
std::string writeDsk(const DiskImage& disk) {
  return cpcDisk(disk, true);
}

ReadDisk readEdsk(std::string_view bytes, std::string*) {
  return readCpcDisk(bytes, true);
}
ReadDisk readDsk(std::string_view bytes, std::string*) {
  return readCpcDisk(bytes, false);
}

}  // namespace

const FormatModule kEdskModule{true, bidEdsk, readEdsk, writeEdsk};
const FormatModule kDskModule{true, bidDsk, readDsk, writeDsk};

}  // namespace samdsk::disk::formats
