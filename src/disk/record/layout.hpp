#pragma once
// The layout of a SAM Coupe floppy disk: its geometry, where the directory
// lies, the fields of a 256-byte directory record and of the 9-byte file
// header, how sectors link into chains, and the table of file types. This is
// the one place these facts are written down; everything that reads a disk
// takes them from here. Offsets are 0-based.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace samdsk::layout {

// Geometry: 80 cylinders x 2 sides x 10 sectors of 512 bytes. A track byte is
// the cylinder, plus 128 on side 1 (0-79, 128-207); sectors count from 1.
inline constexpr int kCylinders = 80;
inline constexpr int kSides = 2;
inline constexpr int kSectorsPerTrack = 10;
inline constexpr int kSectorBytes = 512;
inline constexpr int kSectorCount = kCylinders * kSides * kSectorsPerTrack;          // 1,600
inline constexpr std::size_t kDiskBytes = std::size_t{kSectorCount} * kSectorBytes;  // 819,200
inline constexpr int kSideOneTrackBase = 128;  // bit 7 of a track byte selects side 1
inline constexpr std::size_t kTrackSideBytes =
    std::size_t{kSectorsPerTrack} * kSectorBytes;                        // 5,120
inline constexpr std::size_t kCylinderBytes = kSides * kTrackSideBytes;  // 10,240

// A sector as the disk names it: the track byte and the sector 1-10.
struct SectorAddress {
  int track = 0;
  int sector = 0;
  friend bool operator==(const SectorAddress&, const SectorAddress&) = default;
};

// True when the pair names a sector of the disk at all.
constexpr bool isOnDisk(SectorAddress a) {
  const bool trackValid =
      (a.track >= 0 && a.track < kCylinders) ||
      (a.track >= kSideOneTrackBase && a.track < kSideOneTrackBase + kCylinders);
  return trackValid && a.sector >= 1 && a.sector <= kSectorsPerTrack;
}
constexpr int cylinderOf(SectorAddress a) {
  return a.track & 0x7F;
}
constexpr int sideOf(SectorAddress a) {
  return a.track >= kSideOneTrackBase ? 1 : 0;
}

// The byte offset of a sector in a raw MGT image, which holds the disk
// cylinder by cylinder, side 0 then side 1 of each: side 0 of cylinder c at
// 10,240 c, side 1 5,120 further, sector s 512 (s - 1) into its track side.
// Plain arithmetic on whatever pair it is given: a sector 0 or above 10
// reaches into a neighbouring track side, a track byte off the disk lies
// past its end, and a negative one in front of the image.
constexpr std::int64_t mgtSectorOffset(int trackByte, int sectorByte) {
  std::int64_t track = trackByte;
  std::int64_t sideOffset = 0;
  if (track >= kSideOneTrackBase) {
    track -= kSideOneTrackBase;
    sideOffset = static_cast<std::int64_t>(kTrackSideBytes);
  }
  return static_cast<std::int64_t>(kCylinderBytes) * track +
         std::int64_t{kSectorBytes} * (sectorByte - 1) + sideOffset;
}
constexpr std::int64_t mgtSectorOffset(SectorAddress a) {
  return mgtSectorOffset(a.track, a.sector);
}

// Sectors in the order of a raw MGT image, counted from 0. Only for
// addresses that are on the disk.
constexpr int mgtIndex(SectorAddress a) {
  return static_cast<int>(mgtSectorOffset(a) / kSectorBytes);
}
constexpr SectorAddress addressOfMgtIndex(int index) {
  const int trackSide = index / kSectorsPerTrack;
  return {trackSide / kSides + (trackSide % kSides) * kSideOneTrackBase,
          index % kSectorsPerTrack + 1};
}

// Each sector of a chain holds 510 bytes of data, then the track byte and
// sector of the next; 0, 0 ends the chain.
inline constexpr int kSectorDataBytes = 510;
inline constexpr int kLinkTrackOffset = 510;
inline constexpr int kLinkSectorOffset = 511;
inline constexpr SectorAddress kEndOfChain{0, 0};
// The sectors a chain of this many bytes takes; one at the least.
constexpr int sectorsFor(std::size_t bytes) {
  const std::size_t perSector = kSectorDataBytes;
  return bytes == 0 ? 1 : static_cast<int>((bytes + perSector - 1) / perSector);
}

// The link of a sector, read from its 512 bytes: where its chain goes next,
// kEndOfChain at its end. A link byte the bytes do not reach reads as 0.
constexpr SectorAddress linkOf(std::string_view sector) {
  const auto byte = [&](int offset) {
    return static_cast<std::size_t>(offset) < sector.size()
               ? static_cast<int>(
                     static_cast<unsigned char>(sector[static_cast<std::size_t>(offset)]))
               : 0;
  };
  return {byte(kLinkTrackOffset), byte(kLinkSectorOffset)};
}

// The directory: side 0 of the first D tracks, two 256-byte records (slots)
// a sector. SAMDOS and BDOS keep 4 tracks; MasterDOS may keep more, up to 39,
// but track 4 sector 1 stays the first data sector, so slots from 80 on skip
// its two places.
inline constexpr int kRecordBytes = 256;
inline constexpr int kSlotsPerSector = 2;
inline constexpr int kSlotsPerTrack = kSectorsPerTrack * kSlotsPerSector;  // 20
inline constexpr int kStandardDirectoryTracks = 4;
inline constexpr int kMaxDirectoryTracks = 39;
inline constexpr SectorAddress kFirstDataSector{4, 1};
// BOOT loads the first data sector and runs it when its bytes 256-259 spell
// BOOT, each byte compared with bits 5 and 7 cleared.
inline constexpr std::size_t kBootMarkOffset = 256;
inline constexpr std::string_view kBootMark = "BOOT";
inline constexpr int kBootMarkMask = 0x5F;
constexpr int slotCount(int directoryTracks) {
  return directoryTracks <= kStandardDirectoryTracks ? directoryTracks * kSlotsPerTrack
                                                     : directoryTracks * kSlotsPerTrack - 2;
}
// Slot i (from 0): its sector and the record's offset in that sector.
struct SlotPlace {
  SectorAddress sector;
  int offset;
};
constexpr SlotPlace slotPlace(int slot) {
  const int place = slot < kStandardDirectoryTracks * kSlotsPerTrack ? slot : slot + 2;
  return {{place / kSlotsPerTrack, 1 + (place % kSlotsPerTrack) / kSlotsPerSector},
          kRecordBytes * (place % kSlotsPerSector)};
}
// True when the sector holds directory records on a disk of D directory tracks.
constexpr bool isDirectorySector(SectorAddress a, int directoryTracks) {
  return sideOf(a) == 0 && cylinderOf(a) < directoryTracks && !(a == kFirstDataSector);
}

// A directory record.
namespace record {
inline constexpr int kType = 0;  // bits 0-4 type, bit 5 a flag, bit 6 protected, bit 7 hidden
inline constexpr int kTypeMask = 0x1F;
inline constexpr int kTypeFlagBit = 0x20;
inline constexpr int kProtectedBit = 0x40;
inline constexpr int kHiddenBit = 0x80;
inline constexpr int kName = 1;  // 10 bytes, padded with spaces
inline constexpr int kNameBytes = 10;
inline constexpr int kSectorsUsed = 11;  // 2 bytes, high byte first
inline constexpr int kFirstTrack = 13;
inline constexpr int kFirstSector = 14;
inline constexpr int kSectorMap = 15;  // 195 bytes, bit i = byte i>>3, bit i&7
inline constexpr int kSectorMapBytes = 195;
inline constexpr int kLabel = 210;  // slot 0 of MasterDOS and BDOS: 10 label bytes
inline constexpr int kLabelBytes = 10;
inline constexpr int kHeaderCopy = 211;  // the file's 9-byte header
inline constexpr int kFlags = 220;
inline constexpr int kTypeSpecific = 221;        // 11 bytes
inline constexpr int kBasicProgramLength = 221;  // three page-form values
inline constexpr int kBasicNumericEnd = 224;
inline constexpr int kBasicGapEnd = 227;
inline constexpr int kScreenMode = 221;       // mode - 1
inline constexpr int kArrayNameLength = 221;  // low nibble; high bits the array's kind
inline constexpr int kArrayName = 222;        // up to 10 bytes
inline constexpr int kArrayNameBytes = 10;
inline constexpr int kBdosMark = 232;  // slot 0: "BDOS"; a file's record: FF FF FF FF
inline constexpr int kBdosMarkBytes = 4;
inline constexpr int kStartPage = 236;    // bits 0-4
inline constexpr int kStartOffset = 237;  // 2 bytes LE, 0x8000-0xBFFF
inline constexpr int kLengthPages = 239;
inline constexpr int kLengthModulo = 240;   // 2 bytes LE, length mod 16384
inline constexpr int kExecPage = 242;       // 0xFF: no auto-run
inline constexpr int kExecOffset = 243;     // CODE: offset LE; BASIC: auto-run line LE
inline constexpr int kDate = 245;           // 5 bytes: day, month, year, hour, minute
inline constexpr int kDirNumber = 250;      // a MasterDOS DIR entry: its directory's number
inline constexpr int kBdosLabelTail = 250;  // slot 0 of BDOS: label characters 11-16
inline constexpr int kBdosLabelTailBytes = 6;
inline constexpr int kSerial = 252;  // slot 0 of MasterDOS: 2 bytes, low first
inline constexpr int kSerialBytes = 2;
inline constexpr int kParentDirectory = 254;  // MasterDOS: the file's directory; 0 or 0xFF root
inline constexpr int kMasterDosExtraTracks = 255;  // slot 0: directory tracks - 4
inline constexpr int kNoExecPage = 0xFF;
inline constexpr int kNoDate = 0xFF;
inline constexpr int kPackedDateBit = 0x80;  // in the month byte
// Spectrum files keep their own fields from byte 210 on.
inline constexpr int kZxLengthHigh = 210;     // bits 16-23 of the length
inline constexpr int kZxLength = 212;         // bits 0-15, LE
inline constexpr int kZxStart = 214;          // LE
inline constexpr int kZxProgramLength = 216;  // ZX BASIC, LE
inline constexpr int kZxArrayLetter = 216;    // ZX arrays: 'a' + (byte & 0x3F) - 1
inline constexpr int kZxExec = 218;           // ZX CODE: LE, none when byte 219 is 0
inline constexpr int kZxAutorun = 218;        // ZX BASIC: LE, none when byte 219 is 0xFF
}  // namespace record

// What record byte 0 says. Bit 5 is no part of the type: MasterDOS stores a
// CODE file as 0x33, and the file's own header then says 0x13.
constexpr int fileType(int typeByte) {
  return typeByte & record::kTypeMask;
}
constexpr bool hasTypeFlag(int typeByte) {
  return (typeByte & record::kTypeFlagBit) != 0;
}
constexpr bool isProtected(int typeByte) {
  return (typeByte & record::kProtectedBit) != 0;
}
constexpr bool isHidden(int typeByte) {
  return (typeByte & record::kHiddenBit) != 0;
}

// The 9-byte header in front of a file's data, mirrored in its record.
namespace header {
inline constexpr int kBytes = 9;
inline constexpr int kType = 0;
inline constexpr int kLengthModulo = 1;  // LE
inline constexpr int kStartOffset = 3;   // LE
inline constexpr int kUnused = 5;        // normally FF FF
inline constexpr int kUnusedBytes = 2;
inline constexpr int kLengthPages = 7;
inline constexpr int kStartPage = 8;
}  // namespace header

// Lengths and addresses are kept in page form: a count of 16K pages, then an
// offset of which only the low 14 bits count (an address's offset usually
// has bit 15 set, as it is seen in the 0x8000-0xBFFF window). The page bytes
// of an address hold the page in bits 0-4; bits 5-7 are undefined.
inline constexpr int kPageBytes = 16384;
inline constexpr int kPageMask = 0x1F;
inline constexpr int kOffsetMask = 0x3FFF;
constexpr long pageFormValue(int page, int offset) {
  return static_cast<long>(page) * kPageBytes + (offset & kOffsetMask);
}
// A file's length (the 9-byte header not counted): every bit of its page
// count counts.
constexpr long pageFormLength(int pages, int offset) {
  return pageFormValue(pages, offset);
}
// A load address. Its page is a RAM page, and RAM page 0 begins 16K into the
// address space, so the start page is one lower than the 16K block it names.
constexpr long pageFormStart(int page, int offset) {
  return pageFormValue((page & kPageMask) + 1, offset);
}
// An execution address: its page is the 16K block itself.
constexpr long pageFormExec(int page, int offset) {
  return pageFormValue(page & kPageMask, offset);
}

// File types (bits 0-4 of record byte 0; bit 5 is a flag, not part of the
// type: a real disk holds a CODE file stored as 0x33).
namespace type {
inline constexpr int kFree = 0;  // free, or erased when the name is not blank
inline constexpr int kZxBasic = 1;
inline constexpr int kZxNumericArray = 2;
inline constexpr int kZxStringArray = 3;
inline constexpr int kZxCode = 4;
inline constexpr int kZx48kSnapshot = 5;
inline constexpr int kZxMicrodrive = 6;
inline constexpr int kZxScreen = 7;
inline constexpr int kSpecial = 8;  // whole sectors in map order, no links
inline constexpr int kZx128kSnapshot = 9;
inline constexpr int kOpenType = 10;
inline constexpr int kZxExecute = 11;
inline constexpr int kUnidosDir = 12;  // whole sectors in map order, no links
inline constexpr int kUnidosCreate = 13;
inline constexpr int kBasic = 16;
inline constexpr int kNumericArray = 17;
inline constexpr int kStringArray = 18;
inline constexpr int kCode = 19;
inline constexpr int kScreen = 20;
inline constexpr int kDir = 21;  // a MasterDOS directory: no data of its own
inline constexpr int kDriverApp = 22;
inline constexpr int kDriverBoot = 23;
}  // namespace type

// The name of each type, as listings show it; none for a number not in use.
inline constexpr std::array<std::string_view, 32> kTypeNames = {"",
                                                                "ZX BASIC",
                                                                "ZX NUMERIC ARRAY",
                                                                "ZX STRING ARRAY",
                                                                "ZX CODE",
                                                                "ZX 48K SNAPSHOT",
                                                                "ZX MICRODRIVE",
                                                                "ZX SCREEN$",
                                                                "SPECIAL",
                                                                "ZX 128K SNAPSHOT",
                                                                "OPENTYPE",
                                                                "ZX EXECUTE",
                                                                "UNIDOS DIR",
                                                                "UNIDOS CREATE",
                                                                "",
                                                                "",
                                                                "BASIC",
                                                                "DATA",
                                                                "DATA$",
                                                                "CODE",
                                                                "SCREEN$",
                                                                "DIR",
                                                                "DRIVER APP",
                                                                "DRIVER BOOT",
                                                                "EDOS NOMEN",
                                                                "EDOS SYSTEM",
                                                                "EDOS OVERLAY",
                                                                "",
                                                                "HDOS DOS",
                                                                "HDOS DIR",
                                                                "HDOS DISK",
                                                                "HDOS TEMP"};
constexpr std::optional<std::string_view> typeName(int type) {
  if (type < 0 || type >= static_cast<int>(kTypeNames.size()) || kTypeNames[type].empty()) {
    return std::nullopt;
  }
  return kTypeNames[type];
}

// The SAM's own types (16-31), as against the Spectrum's and other DOSes'
// below them, which keep fields of their own in parts of the record.
constexpr bool isSamType(int type) {
  return type >= type::kBasic;
}

// SAM files saved with a 9-byte header, mirrored in the record with their
// start, length and date.
constexpr bool hasFileHeader(int type) {
  return (type >= type::kBasic && type <= type::kScreen) || type == type::kDriverApp ||
         type == type::kDriverBoot;
}

// The length a 9-byte header gives.
constexpr long headerLength(std::string_view header) {
  auto byte = [header](int at) { return static_cast<int>(static_cast<unsigned char>(header[at])); };
  return pageFormLength(byte(header::kLengthPages),
                        byte(header::kLengthModulo) | byte(header::kLengthModulo + 1) << 8);
}
// Spectrum files that keep a 9-byte header of their own in front of their
// data; their record holds the length, start and exec or auto-RUN line.
constexpr bool hasZxHeader(int type) {
  return (type >= type::kZxBasic && type <= type::kZxCode) || type == type::kZxScreen;
}
// Bytes in front of a file's body in its data: a SAM or Spectrum header.
constexpr int headerBytesInData(int type) {
  return hasFileHeader(type) || hasZxHeader(type) ? header::kBytes : 0;
}

// Files stored as whole sectors in sector map order, without links.
constexpr bool isMapOrdered(int type) {
  return type == type::kSpecial || type == type::kUnidosDir;
}

// The sector address map: bit i stands for linear track 4 + i/10, sector
// 1 + i%10, where linear tracks 80 and up are side 1.
inline constexpr int kMapBits = record::kSectorMapBytes * 8;  // 1,560
inline constexpr int kMapFirstTrack = 4;
constexpr SectorAddress addressOfMapBit(int bit) {
  const int linearTrack = kMapFirstTrack + bit / kSectorsPerTrack;
  const int sector = 1 + bit % kSectorsPerTrack;
  return linearTrack < kCylinders
             ? SectorAddress{linearTrack, sector}
             : SectorAddress{linearTrack - kCylinders + kSideOneTrackBase, sector};
}
// The map bit of a sector; none for side 0 of tracks 0-3.
constexpr std::optional<int> mapBitOf(SectorAddress a) {
  const int bit = cylinderOf(a) * kSectorsPerTrack + a.sector - 1 +
                  sideOf(a) * kCylinders * kSectorsPerTrack - kMapFirstTrack * kSectorsPerTrack;
  if (bit < 0 || bit >= kMapBits) return std::nullopt;
  return bit;
}
}  // namespace samdsk::layout
