/*
 * Turns the raw bytes of a disk's directory into typed records that the damage analysis works
 * from. The first record settles which DOS wrote the disk, and with that how many directory
 * tracks, and so slots, there are to walk. Each slot's bytes are then decoded by file type, with
 * the SAM and Spectrum types taking separate paths. Unreadable sectors are noted and passed over,
 * so one bad sector does not end the walk. Slot numbers in the results count from 1, while the
 * loop counts from 0.
 */
#include "disk/record/directory.hpp"

#include <algorithm>

namespace samdsk::disk {
namespace {

namespace rec = layout::record;
namespace codec = record_codec;
using codec::byteAt;
using codec::le16At;

}  // namespace

std::string_view dosName(Dos dos) {
  switch (dos) {
    case Dos::kSamdos:
      return "samdos";
    case Dos::kMasterdos:
      return "masterdos";
    case Dos::kBdos:
      return "bdos";
  }
  // Reached only by a value outside the enumerators, which a cast could produce.
  return "samdos";
}

// The BDOS mark is tested first, so a record that also passes the MasterDOS label test still
// counts as BDOS. Only the MasterDOS branch sets the track count and serial; a record shorter than
// a full slot leaves every field at its default.
DosInfo identifyDos(std::string_view slotZero) {
  DosInfo info;
  if (slotZero.size() < static_cast<std::size_t>(layout::kRecordBytes)) return info;
  if (codec::hasBdosMark(slotZero)) {
    info.dos = Dos::kBdos;
    info.label = codec::bdosLabelOf(slotZero);
  } else if (codec::isMasterDosLabelByte(byteAt(slotZero, rec::kLabel))) {
    info.dos = Dos::kMasterdos;
    info.label = codec::masterDosLabelOf(slotZero);
    info.directoryTracks = codec::masterDosDirectoryTracksOf(slotZero);
    info.serial = codec::serialOf(slotZero);
  }
  return info;
}

// The view points into this record's own bytes, so it must not outlive the FileRecord.
std::string_view FileRecord::headerCopy() const {
  return std::string_view(record).substr(rec::kHeaderCopy, layout::header::kBytes);
}

// An address that has no bit in the sector map gives false.
bool FileRecord::mapHas(layout::SectorAddress address) const {
  const std::optional<int> bit = layout::mapBitOf(address);
  return bit && codec::mapHas(record, *bit);
}

// What a Spectrum file's record holds: its length and, for those with a
// header of their own, its start and exec address or auto-RUN line. A
// length field of 0 means a type's usual length where it has one, else no
// length at all: the file is then read to the end of its chain.
void decodeSpectrumFields(FileRecord& file) {
  namespace type = layout::type;
  const std::string_view record = file.record;
  // A 24-bit length: high byte 2 with low word 1 gives 0x20001, or 131,073.
  const long stored = static_cast<long>(byteAt(record, rec::kZxLengthHigh)) << 16 |
                      static_cast<long>(le16At(record, rec::kZxLength));
  // For these types a stored 0 stays a length of 0; the usual lengths further down are not
  // applied.
  if (layout::hasZxHeader(file.type)) {
    file.length = stored;
    file.start = static_cast<long>(le16At(record, rec::kZxStart));
    if (file.type == type::kZxBasic) {
      file.programLength = static_cast<long>(le16At(record, rec::kZxProgramLength));
      // A high byte of 0xFF means no auto-RUN line, whatever the low byte holds.
      if (byteAt(record, rec::kZxAutorun + 1) != 0xFF) {
        file.autorun = static_cast<long>(le16At(record, rec::kZxAutorun));
      }
    } else if (file.type == type::kZxCode && byteAt(record, rec::kZxExec + 1) != 0) {
      file.exec = static_cast<long>(le16At(record, rec::kZxExec));
    }
    return;
  }
  constexpr long kZx48kBytes = 49'152, kZx128kBytes = 131'073;
  constexpr long kZxExecuteAddress = 0x1BD6;
  switch (file.type) {
    case type::kZx48kSnapshot:
      file.length = stored != 0 ? stored : kZx48kBytes;
      break;
    case type::kZx128kSnapshot:
      file.length = stored != 0 ? stored : kZx128kBytes;
      break;
    case type::kZxMicrodrive:
      // Needs file.sectors, which decodeRecord sets before it calls here: 10 sectors of 510 bytes
      // give 5,100.
      file.length =
          stored != 0 ? stored : static_cast<long>(file.sectors) * layout::kSectorDataBytes;
      break;
    case type::kZxExecute:
      file.length = stored != 0 ? stored : layout::kSectorDataBytes;
      file.exec = kZxExecuteAddress;
      break;
    case type::kOpenType:
    case type::kUnidosCreate:
      // With 0 the length stays unset, and readRuleOf then picks the chain to its end.
      if (stored != 0) file.length = stored;
      break;
    default:
      break;
  }
}

FileRecord decodeRecord(int slot, std::string_view bytes) {
  FileRecord file;
  file.slot = slot;
  file.record = ByteString(bytes.substr(0, layout::kRecordBytes));
  // Short input is padded with zeros, so the fixed offsets read below stay within the record.
  file.record.resize(layout::kRecordBytes, '\0');
  const std::string_view record = file.record;
  const auto typeByte = static_cast<int>(byteAt(record, rec::kType));
  file.type = layout::fileType(typeByte);
  file.typeFlag = layout::hasTypeFlag(typeByte);
  file.hidden = layout::isHidden(typeByte);
  file.isProtected = layout::isProtected(typeByte);
  file.name = ByteString(codec::nameOf(record));
  file.erased = codec::isErased(record);
  file.sectors = codec::sectorsUsedOf(record);
  file.first = codec::firstSectorOf(record);
  if (file.type == layout::type::kDir) {
    file.dirNumber = codec::dirNumberOf(record);
    file.date = codec::dateOf(record);
  }
  file.parentDirectory = codec::parentDirectoryOf(record);
  if (!layout::hasFileHeader(file.type)) {
    if (file.type != layout::type::kFree) decodeSpectrumFields(file);
    return file;
  }
  file.length = codec::pageFormOf(record, codec::fields::kLength);
  file.start = codec::pageFormOf(record, codec::fields::kStart);
  if (codec::runsOnLoad(record)) {
    if (file.type == layout::type::kCode) {
      file.exec = codec::pageFormOf(record, codec::fields::kExec);
    } else if (file.type == layout::type::kBasic) {
      file.autorun = codec::autorunLineOf(record);
    }
  }
  // Set only for types with a file header, which FileReport::compression checks before it uses
  // them.
  file.flags = static_cast<int>(byteAt(record, rec::kFlags));
  switch (file.type) {
    case layout::type::kBasic:
      file.programLength = codec::pageFormOf(record, codec::fields::kBasicProgramLength);
      file.numericVariablesEnd = codec::pageFormOf(record, codec::fields::kBasicNumericEnd);
      file.gapEnd = codec::pageFormOf(record, codec::fields::kBasicGapEnd);
      break;
    case layout::type::kNumericArray:
    case layout::type::kStringArray:
      file.arrayName = ByteString(codec::arrayNameOf(record));
      break;
    case layout::type::kScreen:
      file.screenMode = codec::screenModeOf(record);
      break;
    default:
      break;
  }
  file.date = codec::dateOf(record);
  return file;
}

// The slot counts from 1. The pointer is into damagedSectors and lasts only while that vector is
// unchanged; null means no damaged sector holds the slot.
const DamagedDirectorySector* Directory::damagedSectorOf(int slot) const {
  for (const DamagedDirectorySector& damaged : damagedSectors) {
    if (std::find(damaged.slots.begin(), damaged.slots.end(), slot) != damaged.slots.end()) {
      return &damaged;
    }
  }
  return nullptr;
}

int Directory::freeSlots() const {
  int taken = 0;
  for (const DamagedDirectorySector& damaged : damagedSectors) {
    // Slots whose records could not be read count as taken, since they may hold files. Where the
    // records were read, the loop below counts them instead, so none is counted twice.
    if (!damaged.recordsRead()) taken += static_cast<int>(damaged.slots.size());
  }
  for (const FileRecord& record : records) {
    if (!record.erased) ++taken;
  }
  return slots - taken;
}

Directory readDirectory(const DiskImage& disk) {
  Directory directory;
  const DiskImage::Sector first = disk.sector({0, 1});
  if (first.state != SectorState::kMissing) {
    directory.dos = identifyDos(first.bytes.substr(0, layout::kRecordBytes));
  }
  directory.slots = layout::slotCount(directory.dos.directoryTracks);
  for (int slot = 0; slot < directory.slots; ++slot) {
    const layout::SlotPlace place = layout::slotPlace(slot);
    const DiskImage::Sector sector = disk.sector(place.sector);
    // A sector holds two records, so it is reported once, at its first: loop slot 6 at offset 0
    // names slots 7 and 8.
    if (sector.state != SectorState::kPresent && place.offset == 0) {
      directory.damagedSectors.push_back({place.sector, sector.state, {slot + 1, slot + 2}});
    }
    // A sector with a CRC error goes on to be decoded, as its bytes are all there.
    if (sector.state == SectorState::kMissing || sector.state == SectorState::kShort) continue;
    const std::string_view bytes =
        sector.bytes.substr(static_cast<std::size_t>(place.offset), layout::kRecordBytes);
    if (codec::endsDirectory(bytes)) {
      // Only the first end is kept, and the walk goes on: with the end at slot 5, a record found
      // in slot 7 is still listed, marked afterEnd.
      if (!directory.endSlot) directory.endSlot = slot + 1;
      continue;
    }
    FileRecord file = decodeRecord(slot + 1, bytes);
    file.afterEnd = directory.endSlot.has_value();
    directory.records.push_back(std::move(file));
  }
  return directory;
}

}  // namespace samdsk::disk
