#pragma once
// The layouts of the image files that carry a header of their own, SAD and
// EDSK/DSK, shared by their readers and writers. Offsets are 0-based, in
// bytes from the start of the file, of a track block or of a sector entry.

#include <cstddef>
#include <string_view>

namespace samdsk::disk {

// SAD: a 22-byte header, then the sectors side by side: all cylinders of
// head 0, then head 1, sectors in number order.
namespace sad {
inline constexpr std::string_view kMagic = "Aley's disk backup";
inline constexpr std::size_t kHeaderBytes = 22;
inline constexpr std::size_t kHeadsAt = 18;
inline constexpr std::size_t kCylindersAt = 19;
inline constexpr std::size_t kSectorsAt = 20;
inline constexpr std::size_t kSizeAt = 21;  // sector size / 64
inline constexpr unsigned kSizeUnit = 64;
}  // namespace sad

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

}  // namespace samdsk::disk
