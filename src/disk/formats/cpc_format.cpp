// EDSK ("EXTENDED CPC DSK File") and plain DSK ("MV - CPC"): a 256-byte disk
// block, then one block a track, c0h0, c0h1, c1h0 and so on. Each track block
// starts with its info (the sector list) and holds the sectors' data in list
// order. A sector is found by its ID, wherever the list puts it, so skewed
// tracks read as any other.
//
// Nothing in the file is trusted: every count, size and offset is checked
// against the bytes there are, and what does not fit is a missing or short
// sector of the disk, never a read out of bounds.
//
// The file read is kept beside the disk made of it (CpcKept, below), so that
// a disk changed or copied goes back as the file stood: a dump holds more
// than a SAM disk (more cylinders, other sectors, weak copies, flags), and
// all of it is the disk's too.

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A SAM track as a DOS formats it.
inline constexpr unsigned kSamSizeCode = 2;  // 128 << 2 = 512 bytes
inline constexpr unsigned kGap3 = 0x4E;
inline constexpr unsigned kFiller = 0xE5;
// The largest track block the table can give: 255 units.
inline constexpr std::size_t kLargestTrackBlock = 0xFF * kTrackUnit;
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

// Where the file holds one sector entry of a track block, and its data.
struct EntryPlace {
  std::size_t entryAt = 0;    // the entry's 8 bytes, from the file's start
  std::size_t dataAt = 0;     // its data, from the file's start
  std::size_t stored = 0;     // the length the entry gives (DSK: the track's size)
  std::size_t dataBytes = 0;  // what the block holds of it: `stored`, cut at the block's end
};

inline constexpr int kNoEntry = -1;

// Where the file holds one track block, and the sectors listed in it.
struct TrackPlace {
  int cylinder = 0;
  int side = 0;
  std::size_t blockAt = 0;
  std::size_t blockBytes = 0;  // as the file holds it: cut at the file's end
  std::size_t infoBytes = 0;   // 0 for a block that is no track info
  std::vector<EntryPlace> entries;
  // The entry a DOS reads for each sector ID 1-10: the first listed with
  // it. None past the 80 cylinders a SAM disk has.
  std::array<int, layout::kSectorsPerTrack + 1> samEntry{};
};

// What a DOS reads of a sector entry.
struct SectorRead {
  std::string_view bytes;  // at most 512: zeros follow where fewer
  SectorState state;
};

unsigned entryByte(std::string_view file, const EntryPlace& place, std::size_t field) {
  return byteOf(file, place.entryAt + field);
}

SectorRead readEntry(std::string_view file, const EntryPlace& place) {
  if (place.dataBytes == 0 ||
      (entryByte(file, place, cpc::kStatus2At) & cpc::kStatus2NoData) != 0) {
    return {{}, SectorState::kMissing};
  }
  // A stored length past 512 holds several copies of a sector read with
  // CRC errors, or its gap bytes: the first 512 are the sector.
  const std::size_t sectorBytes =
      std::min({place.dataBytes, sizeOfCode(entryByte(file, place, cpc::kEntrySizeCodeAt)),
                std::size_t{layout::kSectorBytes}});
  const bool crcError = (entryByte(file, place, cpc::kStatus1At) & cpc::kStatus1CrcError) != 0 ||
                        (entryByte(file, place, cpc::kStatus2At) & cpc::kStatus2CrcError) != 0;
  const SectorState state = sectorBytes < std::size_t{layout::kSectorBytes} ? SectorState::kShort
                            : crcError                                      ? SectorState::kCrcError
                                                                            : SectorState::kPresent;
  return {file.substr(place.dataAt, sectorBytes), state};
}

// The sector list of the block at `track`: entries past the block's end are
// not there, data past it is cut.
void listSectors(std::string_view file, bool extended, TrackPlace& track) {
  track.samEntry.fill(kNoEntry);
  const std::string_view block = file.substr(track.blockAt, track.blockBytes);
  if (block.size() < cpc::kSectorListAt ||
      block.substr(0, cpc::kTrackMagic.size()) != cpc::kTrackMagic) {
    return;
  }
  const std::size_t listed = byteOf(block, cpc::kSectorCountAt);
  track.infoBytes = std::min(cpc::trackInfoBytes(listed), block.size());
  const std::size_t count =
      std::min(listed, (block.size() - cpc::kSectorListAt) / cpc::kSectorEntryBytes);
  const std::size_t trackSize = sizeOfCode(byteOf(block, cpc::kSizeCodeAt));
  std::size_t dataAt = cpc::trackInfoBytes(listed);
  for (std::size_t i = 0; i < count; ++i) {
    EntryPlace entry;
    entry.entryAt = track.blockAt + cpc::kSectorListAt + i * cpc::kSectorEntryBytes;
    entry.stored = extended ? le16(file, entry.entryAt + cpc::kStoredLengthAt) : trackSize;
    entry.dataAt = track.blockAt + std::min(dataAt, block.size());
    entry.dataBytes = dataAt < block.size() ? std::min(entry.stored, block.size() - dataAt) : 0;
    dataAt += entry.stored;
    const unsigned id = byteOf(file, entry.entryAt + cpc::kIdAt);
    if (track.cylinder < layout::kCylinders && id >= 1 && id <= layout::kSectorsPerTrack &&
        track.samEntry[id] == kNoEntry) {
      track.samEntry[id] = static_cast<int>(track.entries.size());
    }
    track.entries.push_back(entry);
  }
}

// Where an EDSK or DSK file holds its tracks, and what follows the last.
struct CpcLayout {
  std::vector<TrackPlace> tracks;  // c0h0, c0h1, c1h0 ..., as far as the file holds them
  std::size_t tailAt = 0;          // past the last track block: kept as it is
};

CpcLayout layoutOf(std::string_view file, bool extended) {
  const unsigned sides = byteOf(file, cpc::kSidesAt) & cpc::kCountMask;
  const unsigned cylinders = byteOf(file, cpc::kCylindersAt) & cpc::kCountMask;
  const std::size_t tracks = std::min(std::size_t{cylinders} * sides, cpc::kTrackTableEntries);
  const std::size_t plainTrackBytes = le16(file, cpc::kTrackSizeAt);
  CpcLayout layout;
  std::size_t blockAt = cpc::kDiskInfoBytes;
  for (std::size_t k = 0; k < tracks && blockAt < file.size(); ++k) {
    TrackPlace track;
    track.cylinder = static_cast<int>(k / sides);
    track.side = static_cast<int>(k % sides);
    track.blockAt = blockAt;
    const std::size_t blockBytes =
        extended ? std::size_t{byteOf(file, cpc::kTrackTableAt + k)} * cpc::kTrackUnit
                 : plainTrackBytes;
    track.blockBytes = std::min(blockBytes, file.size() - blockAt);
    listSectors(file, extended, track);
    layout.tracks.push_back(std::move(track));
    blockAt += blockBytes;
  }
  layout.tailAt = std::min(blockAt, file.size());
  return layout;
}

layout::SectorAddress addressOf(const TrackPlace& track, int id) {
  return {track.cylinder + track.side * layout::kSideOneTrackBase, id};
}

// What a DOS reads of sector `id` of the track: missing where none is listed.
SectorRead readSam(std::string_view file, const TrackPlace& track, int id) {
  const int entry = track.samEntry[static_cast<std::size_t>(id)];
  if (entry == kNoEntry) return {{}, SectorState::kMissing};
  return readEntry(file, track.entries[static_cast<std::size_t>(entry)]);
}

// True for a sector entry that holds what no DOS writes: an ID not the
// track's, another size, more bytes than its size, status flags beyond a
// CRC error. Counted into `beyond` as it is found.
bool heldAsFound(std::string_view file, bool extended, const TrackPlace& track,
                 const EntryPlace& entry, SectorsNotKept& beyond) {
  const unsigned status1 = entryByte(file, entry, cpc::kStatus1At);
  const unsigned status2 = entryByte(file, entry, cpc::kStatus2At);
  const unsigned sizeCode = entryByte(file, entry, cpc::kEntrySizeCodeAt);
  const bool otherId =
      entryByte(file, entry, cpc::kCylinderIdAt) != static_cast<unsigned>(track.cylinder) ||
      entryByte(file, entry, cpc::kHeadIdAt) != static_cast<unsigned>(track.side);
  const bool oddSize = sizeCode != cpc::kSamSizeCode;
  const bool weak = extended && entry.stored > sizeOfCode(sizeCode);
  const bool flagged = (status1 & ~cpc::kStatus1CrcError) != 0 ||
                       (status2 & ~(cpc::kStatus2CrcError | cpc::kStatus2NoData)) != 0;
  beyond.otherIds += int(otherId);
  beyond.oddSizes += int(oddSize);
  beyond.weakCopies += int(weak);
  beyond.flagged += int(flagged);
  return otherId || oddSize || weak || flagged;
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
using cpc::kFiller;
using cpc::kGap3;
using cpc::kSamSizeCode;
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

// The info of a track as a DOS formats it, with room for ten sectors and
// none listed yet.
std::string freshTrackInfo(int cylinder, int side) {
  std::string info(kTrackInfoBytes, '\0');
  info.replace(0, cpc::kTrackSignature.size(), cpc::kTrackSignature);
  putByte(info, cpc::kTrackCylinderAt, static_cast<unsigned>(cylinder));
  putByte(info, cpc::kTrackSideAt, static_cast<unsigned>(side));
  putByte(info, cpc::kSizeCodeAt, kSamSizeCode);
  putByte(info, cpc::kGap3At, kGap3);
  putByte(info, cpc::kFillerAt, kFiller);
  return info;
}

std::string trackBlock(const DiskImage& disk, Format format, int cylinder, int side) {
  const bool extended = format == Format::kEdsk;
  std::string block = freshTrackInfo(cylinder, side);
  block.resize(kTrackBlockBytes, '\0');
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

// ---- A file kept as it stood
//
// An EDSK or DSK read is kept whole, with where each of its sectors lives,
// so that it is written back as it stood: every track block, the creator,
// and whatever follows the last track, byte for byte, but for the sectors
// a change wrote. Those go where the file held them when they fit there
// (a 512-byte sector stays where it was); otherwise their track block is
// laid out again, its other sectors, their IDs, order, flags and copies as
// they were. A DSK is kept as a DSK while its sectors fit in place, and as
// an EDSK always.

// The bytes a sector as the disk holds it stores in a track block, and its
// status bytes.
struct StoredSector {
  std::string_view bytes;
  unsigned status1 = 0;
  unsigned status2 = 0;
};
StoredSector storedOf(const DiskImage::Sector& sector) {
  const bool crcError = sector.state == SectorState::kCrcError;
  return {sector.state == SectorState::kShort ? storedPartOf(sector.bytes) : sector.bytes,
          crcError ? cpc::kStatus1CrcError : 0, crcError ? cpc::kStatus2CrcError : 0};
}

bool sameSector(const SectorRead& read, const DiskImage::Sector& now) {
  if (read.state != now.state) return false;
  const std::string_view rest = now.bytes.substr(read.bytes.size());
  return now.bytes.substr(0, read.bytes.size()) == read.bytes &&
         rest.find_first_not_of('\0') == std::string_view::npos;
}

class CpcKept final : public KeptImage {
 public:
  CpcKept(std::string&& file, bool extended)
      : file_(std::move(file)), extended_(extended), layout_(layoutOf(file_, extended)) {}

  std::string_view file() const { return file_; }
  const CpcLayout& layout() const { return layout_; }
  SectorsNotKept& beyondToCount() { return beyond_; }

  bool keptIn(Format format) const override {
    return format == Format::kEdsk || (format == Format::kDsk && !extended_);
  }
  SectorsNotKept beyond() const override { return beyond_; }

  std::optional<std::string> writeAs(Format format, const DiskImage& changed) const override {
    if (!keptIn(format)) return std::nullopt;
    const bool toEdsk = format == Format::kEdsk;
    std::string out = diskBlock(toEdsk);
    out.reserve(file_.size());
    for (std::size_t k = 0; k < layout_.tracks.size(); ++k) {
      const TrackPlace& track = layout_.tracks[k];
      const std::vector<int> ids = changedIds(track, changed);
      std::string block(file_.substr(track.blockAt, track.blockBytes));
      if (ids.empty() && (extended_ || !toEdsk)) {
        out += block;
        continue;
      }
      if (extended_ == toEdsk && putInPlace(track, ids, changed, block)) {
        out += block;
        continue;
      }
      if (!toEdsk) return std::nullopt;  // a DSK's track blocks are all of one size
      block = laidOutAgain(track, ids, changed);
      if (block.size() > cpc::kLargestTrackBlock) return std::nullopt;
      putByte(out, cpc::kTrackTableAt + k, static_cast<unsigned>(block.size() / cpc::kTrackUnit));
      out += block;
    }
    out += file_.substr(layout_.tailAt);
    return out;
  }

 private:
  // The disk block: as it stood, or for a DSK written as an EDSK, the
  // EDSK's signature and a table of its blocks' sizes.
  std::string diskBlock(bool toEdsk) const {
    std::string block(file_.substr(0, cpc::kDiskInfoBytes));
    if (extended_ || !toEdsk) return block;
    block.replace(0, cpc::kEdskSignature.size(), cpc::kEdskSignature);
    std::fill(block.begin() + cpc::kTrackSizeAt, block.end(), '\0');
    return block;  // the table is filled as each track is laid out
  }

  // The IDs 1-10 of the track whose sectors `changed` holds otherwise than
  // the file did.
  std::vector<int> changedIds(const TrackPlace& track, const DiskImage& changed) const {
    std::vector<int> ids;
    if (track.cylinder >= layout::kCylinders) return ids;
    for (int id = 1; id <= layout::kSectorsPerTrack; ++id) {
      if (!sameSector(readSam(file_, track, id), changed.sector(addressOf(track, id)))) {
        ids.push_back(id);
      }
    }
    return ids;
  }

  // Writes each changed sector over the 512 bytes it had, where every one
  // of them had an entry of that size; false, `block` then half written,
  // where one did not.
  bool putInPlace(const TrackPlace& track, const std::vector<int>& ids, const DiskImage& changed,
                  std::string& block) const {
    for (const int id : ids) {
      const int index = track.samEntry[static_cast<std::size_t>(id)];
      if (index == kNoEntry) return false;
      const EntryPlace& entry = track.entries[static_cast<std::size_t>(index)];
      const StoredSector sector = storedOf(changed.sector(addressOf(track, id)));
      if (sector.bytes.size() != layout::kSectorBytes || entry.dataBytes != sector.bytes.size() ||
          entry.stored != sector.bytes.size() ||
          entryByte(file_, entry, cpc::kEntrySizeCodeAt) != cpc::kSamSizeCode) {
        return false;
      }
      const std::size_t entryAt = entry.entryAt - track.blockAt;
      putByte(block, entryAt + cpc::kStatus1At, sector.status1);
      putByte(block, entryAt + cpc::kStatus2At, sector.status2);
      block.replace(entry.dataAt - track.blockAt, sector.bytes.size(), sector.bytes);
    }
    return true;
  }

  // The track block as an EDSK's, its entries and data as they stood but
  // for the changed sectors, each now a 512-byte sector as a DOS writes it
  // (one that had no entry gets one at the end of the list).
  std::string laidOutAgain(const TrackPlace& track, const std::vector<int>& ids,
                           const DiskImage& changed) const {
    struct Listed {
      std::string entry;
      std::string data;
    };
    std::vector<Listed> list;
    for (const EntryPlace& entry : track.entries) {
      list.push_back({std::string(file_.substr(entry.entryAt, cpc::kSectorEntryBytes)),
                      std::string(file_.substr(entry.dataAt, entry.dataBytes))});
    }
    std::vector<bool> dropped(list.size(), false);
    for (const int id : ids) {
      const DiskImage::Sector now = changed.sector(addressOf(track, id));
      int index = track.samEntry[static_cast<std::size_t>(id)];
      if (now.state == SectorState::kMissing) {
        if (index != kNoEntry) dropped[static_cast<std::size_t>(index)] = true;
        continue;
      }
      if (index == kNoEntry) {
        std::string entry(cpc::kSectorEntryBytes, '\0');
        putByte(entry, cpc::kCylinderIdAt, static_cast<unsigned>(track.cylinder));
        putByte(entry, cpc::kHeadIdAt, static_cast<unsigned>(track.side));
        putByte(entry, cpc::kIdAt, static_cast<unsigned>(id));
        index = static_cast<int>(list.size());
        list.push_back({std::move(entry), {}});
        dropped.push_back(false);
      }
      Listed& listed = list[static_cast<std::size_t>(index)];
      const StoredSector sector = storedOf(now);
      putByte(listed.entry, cpc::kEntrySizeCodeAt, cpc::kSamSizeCode);
      putByte(listed.entry, cpc::kStatus1At, sector.status1);
      putByte(listed.entry, cpc::kStatus2At, sector.status2);
      listed.data = std::string(sector.bytes);
    }
    std::size_t count = 0;
    std::string data;
    std::string entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (dropped[i]) continue;
      putLe16(list[i].entry, cpc::kStoredLengthAt, list[i].data.size());
      entries += list[i].entry;
      data += list[i].data;
      ++count;
    }
    std::string info = track.infoBytes > 0
                           ? std::string(file_.substr(track.blockAt, track.infoBytes))
                           : freshTrackInfo(track.cylinder, track.side);
    info.resize(std::max(info.size(), cpc::trackInfoBytes(count)), '\0');
    std::fill(info.begin() + cpc::kSectorListAt, info.end(), '\0');
    info.replace(cpc::kSectorListAt, entries.size(), entries);
    putByte(info, cpc::kSectorCountAt, static_cast<unsigned>(count));
    std::string block = info + data;
    block.resize((block.size() + cpc::kTrackUnit - 1) / cpc::kTrackUnit * cpc::kTrackUnit, '\0');
    return block;
  }

  std::string file_;
  bool extended_;
  CpcLayout layout_;
  SectorsNotKept beyond_;
};

ReadDisk readCpcDisk(std::string_view bytes, std::string* owned, bool extended) {
  if (bytes.size() < cpc::kDiskInfoBytes) throw DecodeError("truncated EDSK/DSK header");
  const unsigned cylinders = byteOf(bytes, cpc::kCylindersAt) & cpc::kCountMask;
  const unsigned sides = byteOf(bytes, cpc::kSidesAt) & cpc::kCountMask;
  if (sides != layout::kSides || cylinders < layout::kCylinders) {
    throw DecodeError(std::string(kNotASamDiskImage) + " (a disk of " + std::to_string(cylinders) +
                      " cylinders and " + std::to_string(sides) + " sides)");
  }
  auto kept = std::make_shared<CpcKept>(owned != nullptr ? std::move(*owned) : std::string(bytes),
                                        extended);
  const std::string_view file = kept->file();
  ReadDisk read{extended ? Format::kEdsk : Format::kDsk, DiskImage(), nullptr};
  SectorsNotKept& beyond = kept->beyondToCount();
  std::vector<bool> extraCylinders;
  for (const TrackPlace& track : kept->layout().tracks) {
    if (track.cylinder >= layout::kCylinders) {
      const auto past = static_cast<std::size_t>(track.cylinder - layout::kCylinders);
      if (extraCylinders.size() <= past) extraCylinders.resize(past + 1, false);
      if (!track.entries.empty()) extraCylinders[past] = true;
      continue;
    }
    beyond.extraSectors += static_cast<int>(track.entries.size());
    for (int id = 1; id <= layout::kSectorsPerTrack; ++id) {
      const int index = track.samEntry[static_cast<std::size_t>(id)];
      if (index == kNoEntry) continue;
      --beyond.extraSectors;
      const EntryPlace& entry = track.entries[static_cast<std::size_t>(index)];
      const SectorRead sector = readEntry(file, entry);
      read.disk.setSector(addressOf(track, id), sector.bytes, sector.state);
      if (sector.state != SectorState::kMissing &&
          heldAsFound(file, extended, track, entry, beyond)) {
        read.disk.holdAsFound(addressOf(track, id));
      }
    }
  }
  beyond.extraCylinders =
      static_cast<int>(std::count(extraCylinders.begin(), extraCylinders.end(), true));
  read.kept = std::move(kept);
  return read;
}

ReadDisk readEdsk(std::string_view bytes, std::string* owned) {
  return readCpcDisk(bytes, owned, true);
}
ReadDisk readDsk(std::string_view bytes, std::string* owned) {
  return readCpcDisk(bytes, owned, false);
}

}  // namespace

const FormatModule kEdskModule{true, bidEdsk, readEdsk, writeEdsk};
const FormatModule kDskModule{true, bidDsk, readDsk, writeDsk};

}  // namespace samdsk::disk::formats
