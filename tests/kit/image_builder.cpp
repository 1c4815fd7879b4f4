/*
 * Builds floppy disk images in memory and turns a line-based text description into such an image.
 * Adding a file means choosing a directory slot, allocating sectors, writing the data as a linked
 * chain and writing a record that points at the first sector. These steps share the image bytes
 * and the used flags for sectors and records, so settings such as directory size or allocation
 * order must come before the files they should affect. buildImageFromDescription splits each line
 * into words, and applyLine drives the builder with them.
 */
#include "image_builder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "record_layout.hpp"

namespace samdsk::imaging {
namespace {

namespace field = record_layout;

// Disk geometry: 80 tracks x 2 sides x 10 sectors x 512 bytes, cylinder by
// cylinder (side 0 then side 1 of each track).
constexpr std::size_t kImageSize = 819'200;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kSectorData = 510;  // bytes 1..510; 511, 512 link on
constexpr std::size_t kTrackSideSize = 5'120;
constexpr std::size_t kCylinderSize = 10'240;
constexpr int kSectorsPerTrackSide = 10;
constexpr int kSideOneTrackByte = 128;  // bit 7 of the track byte selects side 1
constexpr int kSectorCount = 1'600;

// Directory: side 0 of tracks 0-3, two 256-byte records per sector.
constexpr int kRecordCount = 80;
constexpr int kRecordsPerTrackSide = 20;
constexpr std::size_t kRecordSize = field::kRecordSize;
constexpr int kDirectoryTracks = 4;

// Linear sector index: the sector's place in the image, 512 bytes apiece.
int linearIndex(SectorAddress address) {
  // Track byte 132, sector 1 is track 4 on side 1: (4 * 2 + 1) * 10 + 0 = 90, which lies at image
  // offset 46080.
  const int track = address.track % kSideOneTrackByte;
  const int side = address.track >= kSideOneTrackByte ? 1 : 0;
  return (track * 2 + side) * kSectorsPerTrackSide + (address.sector - 1);
}

// The inverse of linearIndex for 0..1599: index 90 is track side 9, so track 4 on side 1, and the
// address {132, 1}.
SectorAddress addressOfIndex(int index) {
  const int trackSide = index / kSectorsPerTrackSide;
  const int track = trackSide / 2;
  const int side = trackSide % 2;
  return {track + side * kSideOneTrackByte, index % kSectorsPerTrackSide + 1};
}

// Even track sides are side 0, so the area is indexes 0-9, 20-29, 40-49 and 60-69. Side 1 of the
// same tracks is left for data.
bool inDirectoryArea(int index) {
  const int trackSide = index / kSectorsPerTrackSide;
  return trackSide % 2 == 0 && trackSide / 2 < kDirectoryTracks;
}

}  // namespace

// Marking the 40 directory sectors as used from the start is what keeps allocateSectors from
// handing them to a file.
ImageBuilder::ImageBuilder()
    : bytes_(kImageSize, '\0'), sectorUsed_(kSectorCount, false), recordUsed_(kRecordCount, false) {
  for (int index = 0; index < kSectorCount; ++index) {
    if (inDirectoryArea(index)) sectorUsed_[static_cast<std::size_t>(index)] = true;
  }
}

// Only an offset in front of the image is refused. Other sector numbers outside 1..10 are computed
// as they come: {4, 11} gives 46080, the place of {132, 1}, while {0, 0} gives -512 and throws.
std::size_t ImageBuilder::sectorOffset(SectorAddress address) {
  long long track = address.track;
  long long sideOffset = 0;
  if (track > 127) {
    track -= kSideOneTrackByte;
    sideOffset = static_cast<long long>(kTrackSideSize);
  }
  const long long offset = static_cast<long long>(kCylinderSize) * track +
                           static_cast<long long>(kSectorSize) * (address.sector - 1) + sideOffset;
  if (offset < 0) {
    throw std::out_of_range("sector (" + std::to_string(address.track) + ", " +
                            std::to_string(address.sector) + ") lies in front of the image");
  }
  return static_cast<std::size_t>(offset);
}

// Numbers the data sectors from track 4 up on side 0, then on side 1: {4, 1} is bit 0, {128, 1} is
// bit 760 and {207, 10} is bit 1559. Tracks 0-3 of side 0 and addresses off the disk have no bit
// and throw, so 195 bytes hold the whole map.
int ImageBuilder::mapBit(SectorAddress address) {
  const int side = address.track >= kSideOneTrackByte ? 1 : 0;
  const int track = address.track - side * kSideOneTrackByte;
  if ((side == 0 && track < kDirectoryTracks) || track >= 80 || address.sector < 1 ||
      address.sector > kSectorsPerTrackSide) {
    throw std::out_of_range("sector (" + std::to_string(address.track) + ", " +
                            std::to_string(address.sector) + ") has no bit in the sector map");
  }
  return (side * 80 + track - kDirectoryTracks) * kSectorsPerTrackSide + address.sector - 1;
}

namespace {

// A load address as header and record keep it: the RAM page (address div
// 16384 - 1, with whatever bits 5-7 the file carries), then the offset in
// the page with bit 15 set, low byte first.
struct StartPageForm {
  char page, offsetLow, offsetHigh;
};

// Address 32768 gives page 1 and offset 0x8000, stored as 0x01, 0x00, 0x80. The address must be at
// least 16384, or the page would be -1. The two masks keep the page number in bits 0-4 and the
// extra bits in 5-7, so neither disturbs the other.
StartPageForm startPageForm(long address, int pageHighBits) {
  const int page = static_cast<int>(address / 16384) - 1;
  const int offset = 0x8000 | static_cast<int>(address % 16384);
  return {static_cast<char>((page & 0x1F) | (pageHighBits & 0xE0)),
          static_cast<char>(offset & 0xFF), static_cast<char>(offset >> 8)};
}

}  // namespace

// The length is split into whole 16384-byte pages and a remainder: a body of 20000 bytes puts 1 in
// byte 7 and 3616, as 0x20, 0x0E, in bytes 1 and 2. It counts the body alone, without these 9
// bytes.
std::string samFileHeader(const SamFile& file) {
  const long length = static_cast<long>(file.body.size());
  // headerStart replaces the start address only in the header. The directory record keeps
  // file.start, so the two can be made to disagree.
  const StartPageForm start =
      startPageForm(file.headerStart.value_or(file.start), file.startPageHighBits);
  std::string header(9, '\0');
  header[0] = static_cast<char>(file.type);
  header[1] = static_cast<char>(length % 16384 & 0xFF);
  header[2] = static_cast<char>(length % 16384 >> 8);
  header[3] = start.offsetLow;
  header[4] = start.offsetHigh;
  header[5] = static_cast<char>(file.unusedHeaderBytes[0]);
  header[6] = static_cast<char>(file.unusedHeaderBytes[1]);
  header[7] = static_cast<char>(length / 16384);
  header[8] = start.page;
  return header;
}

// Side 0 of a directory track holds 20 records, and the next track's side 0 lies a full cylinder
// further on: record 20 is at 4864, record 21 at 10240.
std::size_t ImageBuilder::recordOffset(int record) {
  if (record < 1 || record > kRecordCount) {
    throw std::out_of_range("directory record " + std::to_string(record) + " is not 1..80");
  }
  const auto k = static_cast<std::size_t>(record - 1);
  return kCylinderSize * (k / kRecordsPerTrackSide) + kRecordSize * (k % kRecordsPerTrackSide);
}

// Changes only the type, name and first-sector fields and leaves the record's other bytes as they
// were. Long names are cut and short ones padded with spaces. The first sector is stored as given,
// so a record may point anywhere.
ImageBuilder& ImageBuilder::setRecord(int record, int type, std::string_view name,
                                      SectorAddress first) {
  const std::size_t offset = recordOffset(record);
  std::string padded(name.substr(0, field::kNameLength));
  padded.resize(field::kNameLength, ' ');
  writeAt(offset + field::kType, std::string(1, static_cast<char>(type)));
  writeAt(offset + field::kName, padded);
  writeAt(offset + field::kFirstTrack, std::string(1, static_cast<char>(first.track)));
  writeAt(offset + field::kFirstSector, std::string(1, static_cast<char>(first.sector)));
  // Keeps addFile and slotFor from choosing this record later.
  recordUsed_[static_cast<std::size_t>(record - 1)] = true;
  return *this;
}

// Each sector takes 510 data bytes and then the address of the next one; the last links to {0, 0},
// which ends the chain. 600 bytes on two sectors leave 90 in the second, with zeros behind them.
// Too much data throws before a byte is written, while surplus sectors are still written and
// linked.
ImageBuilder& ImageBuilder::writeChain(const std::vector<SectorAddress>& sectors,
                                       std::string_view data) {
  if (data.size() > sectors.size() * kSectorData) {
    throw std::invalid_argument(std::to_string(data.size()) + " bytes do not fit in " +
                                std::to_string(sectors.size()) + " sectors");
  }
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    // When there are more sectors than the data needs, substr would be asked to start beyond the
    // end and would throw; such sectors get an empty block instead.
    std::string block(i * kSectorData < data.size() ? data.substr(i * kSectorData, kSectorData)
                                                    : std::string_view{});
    block.resize(kSectorData, '\0');
    const SectorAddress next = i + 1 < sectors.size() ? sectors[i + 1] : SectorAddress{0, 0};
    block += static_cast<char>(next.track);
    block += static_cast<char>(next.sector);
    const std::size_t offset = sectorOffset(sectors[i]);
    writeAt(offset, block);
    // Sector bytes outside 1..10 land on a neighbouring sector: mark the one
    // that was really written.
    const std::size_t index = offset / kSectorSize;
    // A write past the disk's 1'600 sectors grows the image but has no flag to set.
    if (index < sectorUsed_.size()) sectorUsed_[index] = true;
  }
  return *this;
}

// Collects free sectors first and marks them only once there are enough, so a request that does
// not fit throws without using any up. Unless allocateAsDos was called, the search runs in image
// order, and a new disk starts with side 1 of track 0, address {128, 1}.
std::vector<SectorAddress> ImageBuilder::allocateSectors(int count) {
  std::vector<SectorAddress> sectors;
  for (int order = 0; order < kSectorCount && static_cast<int>(sectors.size()) < count; ++order) {
    int index = order;
    if (allocateAsDos_) {
      // Linear track 4 + order / 10: side 0 up to track 79, then side 1.
      const int linearTrack = (order / kSectorsPerTrackSide + kDirectoryTracks) % (2 * 80);
      const SectorAddress address{
          linearTrack < 80 ? linearTrack : linearTrack - 80 + kSideOneTrackByte,
          order % kSectorsPerTrackSide + 1};
      index = linearIndex(address);
    }
    if (!sectorUsed_[static_cast<std::size_t>(index)]) sectors.push_back(addressOfIndex(index));
  }
  if (static_cast<int>(sectors.size()) < count) {
    throw std::runtime_error("the disk has no room for " + std::to_string(count) + " more sectors");
  }
  for (const SectorAddress& sector : sectors) {
    sectorUsed_[static_cast<std::size_t>(linearIndex(sector))] = true;
  }
  return sectors;
}

// Looks for a free record before allocating, so a full directory costs no sectors. The record gets
// only what setRecord writes: no sector count, map or length.
int ImageBuilder::addFile(std::string_view name, std::string_view data, int type) {
  const auto freeRecord = std::find(recordUsed_.begin(), recordUsed_.end(), false);
  if (freeRecord == recordUsed_.end()) throw std::runtime_error("the directory is full");
  const int record = static_cast<int>(freeRecord - recordUsed_.begin()) + 1;
  // Rounds up: 510 bytes take one sector and 511 take two. Empty data still gets one, because the
  // record needs a first sector to point at.
  const auto count = std::max<std::size_t>(1, (data.size() + kSectorData - 1) / kSectorData);
  const std::vector<SectorAddress> sectors = allocateSectors(static_cast<int>(count));
  writeChain(sectors, data);
  setRecord(record, type, name, sectors.front());
  return record;
}

// Goes through writeAt, so an offset past the end grows the image, where flipByte would throw.
ImageBuilder& ImageBuilder::poke(std::size_t offset, std::uint8_t value) {
  writeAt(offset, std::string(1, static_cast<char>(value)));
  return *this;
}

// Overwrites only the two link bytes behind the 510 data bytes of the first sector. The target is
// not checked, so a chain can be made to loop, to run into another file or, with {0, 0}, to end
// early.
ImageBuilder& ImageBuilder::link(SectorAddress from, SectorAddress to) {
  const std::size_t offset = sectorOffset(from) + kSectorData;
  poke(offset, static_cast<std::uint8_t>(to.track));
  poke(offset + 1, static_cast<std::uint8_t>(to.sector));
  return *this;
}

// Also lengthens the image, with zeros, when length is above the present size. The used flags stay
// as they are.
ImageBuilder& ImageBuilder::truncate(std::size_t length) {
  bytes_.resize(length, '\0');
  return *this;
}

// Inverts all eight bits, so 0x0F becomes 0xF0. The value is thus sure to change, and a second
// flip restores it.
ImageBuilder& ImageBuilder::flipByte(std::size_t offset) {
  if (offset >= bytes_.size()) {
    throw std::out_of_range("byte " + std::to_string(offset) + " lies beyond the image");
  }
  bytes_[offset] = static_cast<char>(~static_cast<unsigned char>(bytes_[offset]));
  return *this;
}

// Slots 1..80 lie where recordOffset puts them. Beyond them the two records in the first sector of
// track 4 are skipped: slot 81 has place 82, at 4 * 10240 + 2 * 256 = 41472. The highest slot,
// 778, is the last record of track 38.
std::size_t ImageBuilder::slotOffset(int slot) {
  if (slot < 1 || slot > 20 * 39 - 2) {
    throw std::out_of_range("directory slot " + std::to_string(slot) + " is not 1..778");
  }
  const int place = slot <= kRecordCount ? slot - 1 : slot + 1;
  return kCylinderSize * static_cast<std::size_t>(place / kRecordsPerTrackSide) +
         kRecordSize * static_cast<std::size_t>(place % kRecordsPerTrackSide);
}

// Each track past the fourth adds 20 records, less the two that slotOffset skips, so five tracks
// give 98. The sectors are reserved without moving a file that already lies there, so call this
// before adding files.
ImageBuilder& ImageBuilder::setDirectoryTracks(int tracks) {
  if (tracks < kDirectoryTracks || tracks > 39) throw std::out_of_range("directory tracks 4..39");
  directoryTracks_ = tracks;
  recordUsed_.resize(
      static_cast<std::size_t>(tracks == kDirectoryTracks ? kRecordCount : 20 * tracks - 2), false);
  for (int track = kDirectoryTracks; track < tracks; ++track) {
    for (int sector = 1; sector <= kSectorsPerTrackSide; ++sector) {
      if (track == kDirectoryTracks && sector == 1) continue;  // stays the first data sector
      sectorUsed_[static_cast<std::size_t>(linearIndex({track, sector}))] = true;
    }
  }
  // The count of extra tracks lives in slot 1's record, and addSamFile carries it over when it
  // later writes that slot.
  poke(slotOffset(1) + field::kExtraDirectoryTracks,
       static_cast<std::uint8_t>(tracks - kDirectoryTracks));
  return *this;
}

// Affects later allocations only; sectors already handed out stay where they are. Nothing switches
// it back.
ImageBuilder& ImageBuilder::allocateAsDos() {
  allocateAsDos_ = true;
  return *this;
}

// Writes raw bytes and leaves the used flags alone, so blanking a record this way does not free
// its slot.
ImageBuilder& ImageBuilder::pokeRecord(int slot, int offset, std::string_view bytes) {
  writeAt(slotOffset(slot) + static_cast<std::size_t>(offset), bytes);
  return *this;
}

ImageBuilder& ImageBuilder::setMasterDosLabel(std::string_view label) {
  std::string padded(label.substr(0, field::kLabelLength));
  padded.resize(field::kLabelLength, ' ');
  return pokeRecord(1, field::kLabel, padded);
}

// The label is split: its first part goes into the field MasterDOS labels use, the rest into a
// second field of record 1, both padded with spaces. The mark "BDOS" is what addSamFile looks for
// when it decides whether to keep the second part.
ImageBuilder& ImageBuilder::setBdosLabel(std::string_view label) {
  constexpr std::size_t kLength = field::kLabelLength + field::kBdosLabelTailLength;
  std::string padded(label.substr(0, kLength));
  padded.resize(kLength, ' ');
  pokeRecord(1, field::kLabel, padded.substr(0, field::kLabelLength));
  pokeRecord(1, field::kBdosLabelTail, padded.substr(field::kLabelLength));
  return pokeRecord(1, field::kBdosMark, "BDOS");
}

namespace {

// The sector map of a chain: bit i for data sector i.
std::string sectorMapOf(const std::vector<SectorAddress>& sectors) {
  std::string map(field::kSectorMapLength, '\0');
  for (const SectorAddress& sector : sectors) {
    const int bit = ImageBuilder::mapBit(sector);
    // The lowest bit of a byte comes first: sector {128, 1} is bit 760 and sets bit 0 of byte 95.
    map[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(1 << (bit % 8));
  }
  return map;
}

}  // namespace

// A slot the caller asks for is returned even when it is in use, so its old record gets
// overwritten. Its range is checked later, by slotOffset.
int ImageBuilder::slotFor(std::optional<int> slot) const {
  if (slot) return *slot;
  const auto freeRecord = std::find(recordUsed_.begin(), recordUsed_.end(), false);
  if (freeRecord == recordUsed_.end()) throw std::runtime_error("the directory is full");
  return static_cast<int>(freeRecord - recordUsed_.begin()) + 1;
}

// Puts no header in front of the data, so the length is kept in the record alone. The record is
// built from zeros and replaces all 256 bytes of the slot.
int ImageBuilder::addHeaderlessFile(std::string_view name, std::string_view data, int type,
                                    std::optional<int> slot) {
  const int at = slotFor(slot);
  const auto count = std::max<std::size_t>(1, (data.size() + kSectorData - 1) / kSectorData);
  const std::vector<SectorAddress> sectors = allocateSectors(static_cast<int>(count));
  writeChain(sectors, data);
  std::string record(kRecordSize, '\0');
  record[field::kType] = static_cast<char>(type);
  std::string padded(name.substr(0, field::kNameLength));
  padded.resize(field::kNameLength, ' ');
  record.replace(field::kName, field::kNameLength, padded);
  record[field::kSectorCount] = static_cast<char>(count >> 8);
  record[field::kSectorCount + 1] = static_cast<char>(count & 0xFF);
  record[field::kFirstTrack] = static_cast<char>(sectors.front().track);
  record[field::kFirstSector] = static_cast<char>(sectors.front().sector);
  record.replace(field::kSectorMap, field::kSectorMapLength, sectorMapOf(sectors));
  // A length of 70000, or 0x11170, is stored as 0x01 in the high field and 0x70, 0x11 in the low
  // one.
  record[field::kOwnLengthHigh] = static_cast<char>(data.size() >> 16);
  record[field::kOwnLengthLow] = static_cast<char>(data.size() & 0xFF);
  record[field::kOwnLengthLow + 1] = static_cast<char>(data.size() >> 8 & 0xFF);
  writeAt(slotOffset(at), record);
  // The caller may name a slot beyond the directory's present size. Its record is written, but
  // there is no flag to set.
  if (static_cast<std::size_t>(at - 1) < recordUsed_.size())
    recordUsed_[static_cast<std::size_t>(at - 1)] = true;
  return at;
}

// Header and body form one run of bytes in the chain, and the record repeats the header's facts in
// its own fields. The sector count skew, the whole-disk map and the header copy alter the record
// only, so the chain itself stays complete. The slot is chosen first, so a full directory throws
// before sectors are taken.
int ImageBuilder::addSamFile(const SamFile& file) {
  const int slot = slotFor(file.slot);
  const long length = static_cast<long>(file.body.size());
  const std::string header = samFileHeader(file);
  const std::string data = header + file.body;
  // The 9 header bytes count too: a body of 501 bytes fills one sector, and 502 need two.
  const auto count = std::max<std::size_t>(1, (data.size() + kSectorData - 1) / kSectorData);
  const std::vector<SectorAddress> sectors = allocateSectors(static_cast<int>(count));
  writeChain(sectors, data);

  const long recordedCount = static_cast<long>(count) + file.sectorCountSkew;
  // The field has two bytes, so a skewed count must stay within 0..65535. A skew of -1 on a
  // one-sector file records 0, which is allowed.
  if (recordedCount < 0 || recordedCount > 0xFFFF) {
    throw std::invalid_argument("a sector count of " + std::to_string(recordedCount));
  }
  std::string record(kRecordSize, '\0');
  record[field::kType] = static_cast<char>(file.type | (file.typeFlag ? field::kTypeFlagBit : 0) |
                                           (file.isProtected ? field::kProtectedBit : 0) |
                                           (file.hidden ? field::kHiddenBit : 0));
  std::string name = file.name.substr(0, field::kNameLength);
  name.resize(field::kNameLength, ' ');
  record.replace(field::kName, field::kNameLength, name);
  record[field::kSectorCount] = static_cast<char>(recordedCount >> 8);
  record[field::kSectorCount + 1] = static_cast<char>(recordedCount & 0xFF);
  record[field::kFirstTrack] = static_cast<char>(sectors.front().track);
  record[field::kFirstSector] = static_cast<char>(sectors.front().sector);
  if (file.mapClaimsWholeDisk) {
    record.replace(field::kSectorMap, field::kSectorMapLength,
                   std::string(field::kSectorMapLength, '\xFF'));
  } else {
    record.replace(field::kSectorMap, field::kSectorMapLength, sectorMapOf(sectors));
  }
  // Replacing the field with a string of another length would shift the later bytes of the record
  // and change its size.
  if (file.headerCopy && file.headerCopy->size() != field::kHeaderCopyLength) {
    throw std::invalid_argument("a header copy of " + std::to_string(file.headerCopy->size()) +
                                " bytes, not 9");
  }
  record.replace(field::kHeaderCopy, field::kHeaderCopyLength, file.headerCopy.value_or(header));
  record[field::kFlags] = static_cast<char>(file.recordFlags);
  if (file.type == 16) {
    // Program, numeric variables and gap all end where the program does
    // unless told otherwise: page, then the offset with bit 15 set.
    const std::array<long, 3> areas =
        file.programAreas.value_or(std::array{length, length, length});
    // Each entry is one byte of whole pages and two of remainder, low byte first: 1552, or 0x610,
    // becomes 0x00, 0x10, 0x86.
    for (std::size_t k = 0; k < areas.size(); ++k) {
      const std::size_t at = field::kProgramLengths + 3 * k;
      record[at] = static_cast<char>(areas[k] / 16384);
      record[at + 1] = static_cast<char>(areas[k] % 16384 & 0xFF);
      record[at + 2] = static_cast<char>((areas[k] % 16384 >> 8) | 0x80);
    }
  }
  // Modes 1..4 are stored as 0..3.
  if (file.type == 20) record[field::kScreenMode] = static_cast<char>(file.screenMode - 1);
  record.replace(field::kBdosMark, 4, "\xFF\xFF\xFF\xFF");
  // The record's own start, whatever the header says of it.
  const StartPageForm start = startPageForm(file.start, file.startPageHighBits);
  record[field::kStart] = start.page;
  record[field::kStart + 1] = start.offsetLow;
  record[field::kStart + 2] = start.offsetHigh;
  // Taken from the header bytes, so record and header agree on the length whatever the other
  // options say.
  record[field::kLengthPages] = header[7];
  record[field::kLengthModulo] = header[1];
  record[field::kLengthModulo + 1] = header[2];
  // This value stays when neither an exec address nor an autorun line is given. If both are given,
  // exec wins.
  record[field::kExec] = static_cast<char>(0xFF);
  if (file.exec) {
    const long offset = 0x8000 | (*file.exec % 16384);
    // Unlike the page of a start address, this one is not reduced by one: 32768 gives 0x02, 0x00,
    // 0x80.
    record[field::kExec] = static_cast<char>(*file.exec / 16384);
    record[field::kExec + 1] = static_cast<char>(offset & 0xFF);
    record[field::kExec + 2] = static_cast<char>(offset >> 8);
  } else if (file.autorun) {
    record[field::kExec] = 0;
    record[field::kExec + 1] = static_cast<char>(*file.autorun & 0xFF);
    record[field::kExec + 2] = static_cast<char>(*file.autorun >> 8);
  }
  if (file.date) {
    for (std::size_t i = 0; i < field::kDateLength; ++i)
      record[field::kDate + i] = static_cast<char>((*file.date)[i]);
  } else {
    record[field::kDate] = static_cast<char>(0xFF);
  }
  // Slot 1 of a labelled disk keeps the label (and BDOS's mark and the
  // label's tail; MasterDOS's extra directory tracks) where the record has
  // it.
  const std::size_t offset = slotOffset(slot);
  // Reads the record as it still stands on the disk, so it has to be used before writeAt replaces
  // the slot below.
  const auto keptField = [&](std::size_t at, std::size_t length) {
    return bytes_.substr(offset + at, length);
  };
  // Either sign is enough, a nonzero first label byte or the mark, so a BDOS label is kept even if
  // its first byte is 0.
  if (slot == 1 &&
      (bytes_[offset + field::kLabel] != 0 || keptField(field::kBdosMark, 4) == "BDOS")) {
    record.replace(field::kLabel, field::kLabelLength,
                   keptField(field::kLabel, field::kLabelLength));
    if (keptField(field::kBdosMark, 4) == "BDOS") {
      record.replace(field::kBdosMark, 4, "BDOS");
      record.replace(field::kBdosLabelTail, field::kBdosLabelTailLength,
                     keptField(field::kBdosLabelTail, field::kBdosLabelTailLength));
    }
  }
  // Copied with or without a label, because setDirectoryTracks may have been called on an
  // unlabelled disk.
  if (slot == 1)
    record[field::kExtraDirectoryTracks] = bytes_[offset + field::kExtraDirectoryTracks];
  writeAt(offset, record);
  if (static_cast<std::size_t>(slot - 1) < recordUsed_.size())
    recordUsed_[static_cast<std::size_t>(slot - 1)] = true;
  return slot;
}

// Grows the image with zeros when the data ends past it: one byte written at 819200 on a new image
// makes it 819201 long. The resize must come before begin() is taken, since it can move the
// storage.
void ImageBuilder::writeAt(std::size_t offset, std::string_view data) {
  if (bytes_.size() < offset + data.size()) bytes_.resize(offset + data.size(), '\0');
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

// ---------------------------------------------------------------------------
// Image descriptions (the format is described in tools/mkimage.cpp).

namespace {

constexpr char kLineEnd = 13;  // ends a line of a SAM text file

struct Word {
  std::string text;
  // Kept because takeIf does not accept a quoted word as a keyword.
  bool quoted;
};

class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Blanks separate words, and so does the CR left over from a CRLF line. A # starts a comment only
// where a word could begin, so a#b stays one word. Quoted text may hold blanks or be empty; inside
// it \x41 gives A, and a backslash before another character gives that character.
std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string text;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char d = line[at++];
        if (d == '"') {
          closed = true;
          break;
        }
        // A backslash at the very end of the line has nothing to escape. It is taken as text, and
        // the missing quote is reported after the loop.
        if (d == '\\' && at < line.size()) {
          const char e = line[at++];
          if (e == 'x') {
            const std::string hex(line.substr(at, 2));
            if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
              throw DescriptionError("\\x needs two hex digits");
            }
            text += static_cast<char>(std::stoi(hex, nullptr, 16));
            at += 2;
          } else {
            text += e;
          }
        } else {
          text += d;
        }
      }
      if (!closed) throw DescriptionError("unterminated quoted text");
      words.push_back({std::move(text), true});
    } else {
      // If no blank follows, end is npos and substr stops at the end of the line by itself.
      const std::size_t end = line.find_first_of(" \t\r", at);
      words.push_back({std::string(line.substr(at, end - at)), false});
      at = end == std::string_view::npos ? line.size() : end;
    }
  }
  return words;
}

// Accepts digits only, with no sign or blanks, and includes both ends of the range. The base is
// passed on explicitly, so 010 is ten and not octal.
long long parseNumber(const std::string& text, long long low, long long high, const char* what) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const bool valid = !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
    return hex ? std::isxdigit(static_cast<unsigned char>(c))
               : std::isdigit(static_cast<unsigned char>(c));
  });
  // Twelve digits keep even a hex value below 2^48, so stoll cannot overflow.
  if (!valid || digits.size() > 12) {
    throw DescriptionError(std::string(what) + ": \"" + text + "\" is not a number");
  }
  const long long value = std::stoll(digits, nullptr, hex ? 16 : 10);
  if (value < low || value > high) {
    throw DescriptionError(std::string(what) + " " + text + " is not " + std::to_string(low) +
                           ".." + std::to_string(high));
  }
  return value;
}

// Hands out a line's words in order. Required words come from take, optional ones from takeIf, and
// expectEnd rejects leftovers. The list is not changed after construction, so a reference from
// take stays valid as long as the reader lives.
class WordReader {
 public:
  explicit WordReader(std::vector<Word> words) : words_(std::move(words)) {}

  bool done() const { return next_ >= words_.size(); }
  const Word& take(const char* what) {
    if (done()) throw DescriptionError(std::string("missing ") + what);
    return words_[next_++];
  }
  // Moves on only after a match, so an option loop can try one keyword after another against the
  // same word.
  bool takeIf(std::string_view keyword) {
    if (done() || words_[next_].quoted || words_[next_].text != keyword) return false;
    ++next_;
    return true;
  }
  long long number(const char* what, long long low, long long high) {
    return parseNumber(take(what).text, low, high, what);
  }
  SectorAddress sector() {
    const int track = static_cast<int>(number("track byte", 0, 255));
    const int sector = static_cast<int>(number("sector byte", 0, 255));
    return {track, sector};
  }
  void expectEnd() {
    if (!done()) throw DescriptionError("unexpected \"" + words_[next_].text + "\"");
  }

 private:
  std::vector<Word> words_;
  std::size_t next_ = 0;
};

// Binary mode keeps the line ends as the file has them, so raw data is exact on every platform and
// withSamLineEnds gets to see the CRLF pairs.
std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CRLF and LF each become a single 13: "A\r\nB\n" gives A, 13, B, 13. A lone CR is 13 already and
// passes through.
std::string withSamLineEnds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? kLineEnd : text[i];
  }
  return out;
}

// The added prefix makes parseNumber read each word as hex: 1F is 31, 100 is out of range, and
// 0x1F, now with two prefixes, is not a number. It uses up the rest of the line, so nothing can
// follow the bytes.
std::string hexBytes(WordReader& words) {
  std::string bytes;
  while (!words.done()) {
    bytes += static_cast<char>(parseNumber("0x" + words.take("byte").text, 0, 255, "hex byte"));
  }
  if (bytes.empty()) throw DescriptionError("hex needs at least one byte");
  return bytes;
}

// The data of a file line: "basic PATH", "text PATH", "raw PATH" or "hex BYTES".
std::string fileData(WordReader& words, const std::filesystem::path& base) {
  const std::string source = words.take("data source (basic, text, raw or hex)").text;
  if (source == "hex") return hexBytes(words);
  if (source != "basic" && source != "text" && source != "raw") {
    throw DescriptionError("unknown data source \"" + source + "\" (basic, text, raw or hex)");
  }
  std::filesystem::path path = words.take("file path").text;
  if (path.is_relative()) path = base / path;
  words.expectEnd();
  const std::string contents = readWholeFile(path);
  if (source == "text") return withSamLineEnds(contents);
  if (source == "raw") return contents;
  try {
    return tokeniseBasic(contents);
  } catch (const std::invalid_argument& error) {
    throw DescriptionError(path.string() + ": " + error.what());
  }
}

// Refuses a long name here, because the builder would cut it without notice.
std::string recordName(const Word& word) {
  if (word.text.size() > 10) {
    throw DescriptionError("name \"" + word.text + "\" is longer than 10 bytes");
  }
  return word.text;
}

// The options may come in either order, and a repeated one replaces the earlier value. The first
// word that is not an option is read as the data source.
void fileLine(ImageBuilder& image, WordReader& words, const std::filesystem::path& base) {
  const std::string name = recordName(words.take("file name"));
  int type = 10;
  std::optional<int> record;
  for (;;) {
    if (words.takeIf("type")) {
      type = static_cast<int>(words.number("type", 0, 255));
    } else if (words.takeIf("record")) {
      record = static_cast<int>(words.number("record", 1, 80));
    } else {
      break;
    }
  }
  const std::string data = fileData(words, base);
  if (!record) {
    image.addFile(name, data, type);
    return;
  }
  // With a record number given, addFile's steps are done here one by one, with the same rounding.
  // The record is written even if it was already in use.
  const auto count = std::max<std::size_t>(1, (data.size() + 509) / 510);
  const std::vector<SectorAddress> sectors = image.allocateSectors(static_cast<int>(count));
  image.writeChain(sectors, data);
  image.setRecord(*record, type, name, sectors.front());
}

// samfile NAME [type T] [start A] [exec A] [autorun L] [date D M Y H MIN]
//   [hidden] [protected] [slot K] [what real disks hold...] SOURCE ...
void samFileLine(ImageBuilder& image, WordReader& words, const std::filesystem::path& base) {
  SamFile file;
  file.name = recordName(words.take("file name"));
  file.recordFlags = 0x20;  // what a SAVE leaves in byte 220
  for (;;) {
    if (words.takeIf("type")) {
      file.type = static_cast<int>(words.number("type", 16, 20));
    } else if (words.takeIf("start")) {
      // The limits match the five page bits: 16384 / 16384 - 1 = 0 is the lowest page and 540671 /
      // 16384 - 1 = 31 the highest.
      file.start = words.number("start address", 16384, 540671);
    } else if (words.takeIf("exec")) {
      file.exec = words.number("exec address", 0, 524287);
    } else if (words.takeIf("autorun")) {
      file.autorun = static_cast<int>(words.number("autorun line", 0, 65279));
    } else if (words.takeIf("date")) {
      const int day = static_cast<int>(words.number("day", 1, 31));
      const int month = static_cast<int>(words.number("month", 1, 12));
      const int year = static_cast<int>(words.number("year", 1980, 2079));
      const int hour = static_cast<int>(words.number("hour", 0, 23));
      const int minute = static_cast<int>(words.number("minute", 0, 59));
      // The accepted years span exactly one century, so two digits are enough to tell them apart:
      // 1995 is stored as 95 and 2005 as 5.
      file.date = {{day, month, year % 100, hour, minute}};
    } else if (words.takeIf("mode")) {
      file.screenMode = static_cast<int>(words.number("screen mode", 1, 4));
    } else if (words.takeIf("hidden")) {
      file.hidden = true;
    } else if (words.takeIf("protected")) {
      file.isProtected = true;
    } else if (words.takeIf("slot")) {
      file.slot = static_cast<int>(words.number("slot", 1, 778));
    } else if (words.takeIf("one-sector-short")) {
      file.sectorCountSkew = -1;
    } else if (words.takeIf("header-copy-zeros")) {
      file.headerCopy = std::string(9, '\0');
    } else if (words.takeIf("page-bits")) {
      file.startPageHighBits = static_cast<int>(words.number("page bits", 0, 0xE0));
      // Bits 0-4 belong to the page number, so 0x20 or 0x60 is accepted and 0x21 is refused.
      if ((file.startPageHighBits & 0x1F) != 0) throw DescriptionError("page bits are bits 5-7");
    } else if (words.takeIf("header-start")) {
      file.headerStart = words.number("header start address", 16384, 540671);
    } else if (words.takeIf("unused")) {
      file.unusedHeaderBytes[0] = static_cast<int>(words.number("header byte 5", 0, 255));
      file.unusedHeaderBytes[1] = static_cast<int>(words.number("header byte 6", 0, 255));
    } else if (words.takeIf("type-flag")) {
      file.typeFlag = true;
    } else if (words.takeIf("flags")) {
      file.recordFlags = static_cast<int>(words.number("flags", 0, 255));
    } else if (words.takeIf("program-areas")) {
      std::array<long, 3> areas{};
      for (long& area : areas) area = words.number("program area end", 0, 540671);
      file.programAreas = areas;
    } else if (words.takeIf("map-whole-disk")) {
      file.mapClaimsWholeDisk = true;
    } else {
      break;
    }
  }
  // Handled apart from fileData, which returns bytes alone; the program built here also tells
  // where its areas end.
  const bool basic = !words.done() && words.takeIf("basic");
  if (basic) {
    std::filesystem::path path = words.take("file path").text;
    if (path.is_relative()) path = base / path;
    words.expectEnd();
    try {
      // As SAVE writes a program typed in and never run: its lines in the
      // forms the SAM stores, the end marker, the variables areas.
      const BasicProgram program =
          BasicProgramBuilder().lines(readWholeFile(path)).savedWithNoVariables().build();
      file.body = program.body;
      // Ends given on the line win over the computed ones, so a record can claim areas that differ
      // from the body.
      if (!file.programAreas) {
        file.programAreas = {static_cast<long>(program.programLength),
                             static_cast<long>(program.numericVariablesEnd),
                             static_cast<long>(program.gapEnd)};
      }
    } catch (const std::invalid_argument& error) {
      throw DescriptionError(path.string() + ": " + error.what());
    }
  } else {
    file.body = fileData(words, base);
  }
  image.addSamFile(file);
}

// opentype NAME [type T] [slot K] SOURCE ...
void openTypeLine(ImageBuilder& image, WordReader& words, const std::filesystem::path& base) {
  const std::string name = recordName(words.take("file name"));
  int type = 10;
  std::optional<int> slot;
  for (;;) {
    if (words.takeIf("type")) {
      type = static_cast<int>(words.number("type", 1, 15));
    } else if (words.takeIf("slot")) {
      slot = static_cast<int>(words.number("slot", 1, 778));
    } else {
      break;
    }
  }
  // fileData reads to the end of the line, so the options have to stand before the source. With no
  // slot given, the builder takes the first free one.
  image.addHeaderlessFile(name, fileData(words, base), type, slot);
}

// Writes a directory record alone; no sector is allocated or filled. If no first sector is named,
// the record points at {0, 0}.
void recordLine(ImageBuilder& image, WordReader& words) {
  const int record = static_cast<int>(words.number("record", 1, 80));
  int type = 10;
  std::string name;
  SectorAddress first{0, 0};
  while (!words.done()) {
    if (words.takeIf("type")) {
      type = static_cast<int>(words.number("type", 0, 255));
    } else if (words.takeIf("name")) {
      name = recordName(words.take("name"));
    } else if (words.takeIf("first")) {
      first = words.sector();
    } else {
      // A word is still left at this point, so expectEnd throws; this is how an unknown option is
      // reported.
      words.expectEnd();
    }
  }
  image.setRecord(record, type, name, first);
}

// Most commands act on the image at once, so the order of lines matters. The image size is only
// noted in imageSize and left to the caller to apply.
void applyLine(ImageBuilder& image, WordReader& words, const std::filesystem::path& base,
               std::optional<std::size_t>& imageSize) {
  const Word& command = words.take("command");
  if (command.text == "file") {
    fileLine(image, words, base);
  } else if (command.text == "record") {
    recordLine(image, words);
  } else if (command.text == "samfile") {
    samFileLine(image, words, base);
  } else if (command.text == "opentype") {
    openTypeLine(image, words, base);
  } else if (command.text == "erase") {
    const auto slot = static_cast<int>(words.number("slot", 1, 778));
    words.expectEnd();
    // Clears only the first byte of the record. Its other fields, its sectors and its used flag
    // stay, so a later file does not get the slot unless it asks for it.
    image.pokeRecord(slot, 0, std::string(1, '\0'));
  } else if (command.text == "allocate-as-dos") {
    words.expectEnd();
    image.allocateAsDos();
  } else if (command.text == "directory-tracks") {
    image.setDirectoryTracks(static_cast<int>(words.number("directory tracks", 4, 39)));
    words.expectEnd();
  } else if (command.text == "label") {
    const std::string dos = words.take("masterdos or bdos").text;
    const std::string label = words.take("label").text;
    words.expectEnd();
    if (dos == "masterdos") {
      image.setMasterDosLabel(label);
    } else if (dos == "bdos") {
      image.setBdosLabel(label);
    } else {
      throw DescriptionError("label needs masterdos or bdos, not \"" + dos + "\"");
    }
  } else if (command.text == "link") {
    const SectorAddress from = words.sector();
    if (!words.takeIf("->")) throw DescriptionError("link needs \"->\" between the sectors");
    const SectorAddress to = words.sector();
    words.expectEnd();
    image.link(from, to);
  } else if (command.text == "poke") {
    auto offset = static_cast<std::size_t>(words.number("offset", 0, 1 << 24));
    if (words.done()) throw DescriptionError("missing byte value");
    // Several values go to consecutive offsets: poke 100 1 2 sets bytes 100 and 101.
    while (!words.done())
      image.poke(offset++, static_cast<std::uint8_t>(words.number("byte value", 0, 255)));
  } else if (command.text == "flip") {
    const auto offset = static_cast<std::size_t>(words.number("offset", 0, 1 << 24));
    words.expectEnd();
    // Compares with the size at this point, which earlier writes may have raised; an image-size
    // line has not taken effect yet.
    if (offset >= image.bytes().size()) throw DescriptionError("flip lies beyond the image");
    image.flipByte(offset);
  } else if (command.text == "image-size") {
    if (imageSize) throw DescriptionError("image-size given twice");
    imageSize = static_cast<std::size_t>(words.number("image size", 0, 1 << 24));
    words.expectEnd();
  } else {
    throw DescriptionError("unknown command \"" + command.text + "\"");
  }
}

}  // namespace

// Works through the text line by line, and a failure in the parser or the builder ends the build
// with the line number, counted from 1, in front of its message. An empty description gives a
// blank disk of 819'200 zero bytes.
std::string buildImageFromDescription(std::string_view description,
                                      std::string_view baseDirectory) {
  ImageBuilder image;
  std::optional<std::size_t> imageSize;  // applied last, whatever its place
  const std::filesystem::path base(baseDirectory);
  std::size_t lineNumber = 0;
  while (!description.empty()) {
    const std::size_t newline = description.find('\n');
    const std::string_view line = description.substr(0, newline);
    description =
        newline == std::string_view::npos ? std::string_view{} : description.substr(newline + 1);
    ++lineNumber;
    try {
      WordReader words(splitWords(line));
      // Blank lines and lines with only a comment have no words. They were counted above, so
      // reported numbers still match the text.
      if (words.done()) continue;
      applyLine(image, words, base, imageSize);
    } catch (const std::exception& error) {
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + error.what());
    }
  }
  // Applied after the last line, so no later write can grow the image again. A size above the
  // present one pads it with zeros.
  if (imageSize) image.truncate(*imageSize);
  return image.bytes();
}

}  // namespace samdsk::imaging
