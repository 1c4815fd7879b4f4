/*
 * Turns the raw bytes of a disk's directory sectors into a Directory. readDirectory first tells
 * the DOS from slot 0, because that fixes how many slots there are, then walks the slots in order
 * and passes each used or erased one to decodeRecord. decodeRecord copies the record and decodes
 * from its own copy, first the fields that do not depend on a file header, then those of the type,
 * with Spectrum types branching off to decodeSpectrumFields. Unusable values become empty
 * optionals, and sectors that cannot be read in full are listed in damagedSectors rather than
 * stopping the walk.
 */
#include "disk/directory.hpp"

#include <algorithm>

namespace samdsk::disk {
namespace {

namespace rec = layout::record;

// An offset past the end reads as 0, so a short record decodes as if padded with zeros. The cast
// through unsigned char keeps bytes from 0x80 up positive where char is signed. The offset must
// not be negative.
unsigned at(std::string_view record, int offset) {
  return offset < static_cast<int>(record.size())
             ? static_cast<unsigned char>(record[static_cast<std::size_t>(offset)])
             : 0;
}
// Low byte first: 0x34 then 0x12 gives 0x1234. The shift binds tighter than the OR, so it moves
// only the second byte.
unsigned le16(std::string_view record, int offset) {
  return at(record, offset) | at(record, offset + 1) << 8;
}

// Bit 7 goes before the trimming, so that a trailing blank stored as 0xA0 is trimmed too. A label
// of blanks alone gives an empty string.
ByteString labelText(std::string_view bytes) {
  ByteString label;
  for (char c : bytes) label += static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

// The page byte at `offset` and the offset's two bytes after it.
long pageForm(std::string_view record, int offset) {
  return layout::pageFormValue(static_cast<int>(at(record, offset)),
                               static_cast<int>(le16(record, offset + 1)));
}

// Normal form: day, month, year, hour, minute. Packed form (newer BDOS, bit
// 7 of the month byte): month and weekday share a byte, minutes are split.
// A date that names no real day or time is none.
std::optional<DateTime> decodeDate(std::string_view record) {
  const unsigned b0 = at(record, rec::kDate), b1 = at(record, rec::kDate + 1),
                 b2 = at(record, rec::kDate + 2), b3 = at(record, rec::kDate + 3),
                 b4 = at(record, rec::kDate + 4);
  // A field of five zero bytes counts as unset, just like the marker in the first byte.
  if (b0 == rec::kNoDate || (b0 | b1 | b2 | b3 | b4) == 0) return std::nullopt;
  DateTime date{};
  date.day = static_cast<int>(b0);
  if ((b1 & rec::kPackedDateBit) != 0) {
    // 0xB2 in the packed form gives 6, June: the shift drops the three weekday bits and the mask
    // drops the flag in bit 7.
    date.month = static_cast<int>((b1 >> 3) & 0x0F);
    date.hour = static_cast<int>(b3 >> 3);
    // The low three bits of the minute end one byte and its high three start the next: 0x75 and
    // 0xA0 give hour 14 and minute 5 + 40 = 45.
    date.minute = static_cast<int>((b3 & 0x07) | (b4 >> 5) << 3);
  } else {
    date.month = static_cast<int>(b1);
    date.hour = static_cast<int>(b3);
    date.minute = static_cast<int>(b4);
  }
  // A year byte of 95 is 1995 and one of 24 is 2024; a byte that counts on past 99, such as 124,
  // gives 2024 as well.
  date.year = 1900 + static_cast<int>(b2) + (b2 < 80 ? 100 : 0);
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 || date.hour > 23 ||
      date.minute > 59) {
    return std::nullopt;
  }
  return date;
}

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
  return "samdos";
}

DosInfo identifyDos(std::string_view slotZero) {
  DosInfo info;
  // Leaving early also keeps the substr calls below from starting past the end, which would throw.
  if (slotZero.size() < static_cast<std::size_t>(layout::kRecordBytes)) return info;
  const std::string_view label = slotZero.substr(rec::kLabel, rec::kLabelBytes);
  const unsigned first = at(slotZero, rec::kLabel);
  // The BDOS mark has to be tested before the label, since a BDOS disk keeps a label in the same
  // place and would otherwise pass for MasterDOS.
  if (slotZero.substr(rec::kBdosMark, 4) == "BDOS") {
    info.dos = Dos::kBdos;
    if (first != 0) {
      // The two parts are joined before trimming, so blanks that end the first part survive when
      // the tail has text.
      info.label =
          labelText(std::string(label) +
                    std::string(slotZero.substr(rec::kBdosLabelTail, rec::kBdosLabelTailBytes)));
    }
  } else if (first != 0x00 && first != 0xFF) {
    info.dos = Dos::kMasterdos;
    // A label that starts with an asterisk marks a MasterDOS disk without a label, so the DOS is
    // set but the label stays empty. Bit 7 is ignored in this test.
    if ((first & 0x7F) != '*') info.label = labelText(label);
    // The extra tracks byte can be anything up to 255; the clamp keeps the slot count derived from
    // it within what a directory can have.
    info.directoryTracks =
        std::clamp(layout::kStandardDirectoryTracks +
                       static_cast<int>(at(slotZero, rec::kMasterDosExtraTracks)),
                   layout::kStandardDirectoryTracks, layout::kMaxDirectoryTracks);
  }
  return info;
}

std::string_view FileRecord::headerCopy() const {
  // The view points into this object's record, so it must not outlive it. The record has to be
  // filled first, as decodeRecord does.
  return std::string_view(record).substr(rec::kHeaderCopy, layout::header::kBytes);
}

bool FileRecord::mapHas(layout::SectorAddress address) const {
  const std::optional<int> bit = layout::mapBitOf(address);
  if (!bit) return false;
  // Bit 10 of the map is bit 2 of its second byte: 10 / 8 = 1 and 10 % 8 = 2.
  return (at(record, rec::kSectorMap + *bit / 8) >> (*bit % 8) & 1) != 0;
}

// What a Spectrum file's record holds: its length and, for those with a
// header of their own, its start and exec address or auto-RUN line. A
// length field of 0 means a type's usual length where it has one, else no
// length at all: the file is then read to the end of its chain.
void decodeSpectrumFields(FileRecord& file) {
  namespace type = layout::type;
  const std::string_view record = file.record;
  // Three bytes make the length, because a 128K snapshot does not fit in 16 bits: high byte 2 and
  // low word 1 give 131,073.
  const long stored = static_cast<long>(at(record, rec::kZxLengthHigh)) << 16 |
                      static_cast<long>(le16(record, rec::kZxLength));
  if (layout::hasZxHeader(file.type)) {
    // For these types a stored 0 is a real length of 0 and gets no substitute.
    file.length = stored;
    file.start = static_cast<long>(le16(record, rec::kZxStart));
    if (file.type == type::kZxBasic) {
      file.programLength = static_cast<long>(le16(record, rec::kZxProgramLength));
      // Only the high byte decides: a word of 0xFF00 or above means no auto-RUN line.
      if (at(record, rec::kZxAutorun + 1) != 0xFF) {
        file.autorun = static_cast<long>(le16(record, rec::kZxAutorun));
      }
    } else if (file.type == type::kZxCode && at(record, rec::kZxExec + 1) != 0) {
      file.exec = static_cast<long>(le16(record, rec::kZxExec));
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
      // This needs file.sectors, which decodeRecord has to set before it calls here.
      file.length =
          stored != 0 ? stored : static_cast<long>(file.sectors) * layout::kSectorDataBytes;
      break;
    case type::kZxExecute:
      file.length = stored != 0 ? stored : layout::kSectorDataBytes;
      // The execution address is fixed for this type, whatever the record holds.
      file.exec = kZxExecuteAddress;
      break;
    case type::kOpenType:
    case type::kUnidosCreate:
      if (stored != 0) file.length = stored;
      break;
    default:
      break;
  }
}

FileRecord decodeRecord(int slot, std::string_view bytes) {
  FileRecord file;
  file.slot = slot;
  // The record is cut or zero-filled to exactly 256 bytes. This happens before the view below is
  // taken, since a resize can move the bytes.
  file.record = ByteString(bytes.substr(0, layout::kRecordBytes));
  file.record.resize(layout::kRecordBytes, '\0');
  const std::string_view record = file.record;
  const auto typeByte = static_cast<int>(at(record, rec::kType));
  file.type = layout::fileType(typeByte);
  file.typeFlag = layout::hasTypeFlag(typeByte);
  file.hidden = layout::isHidden(typeByte);
  file.isProtected = layout::isProtected(typeByte);
  file.name = ByteString(record.substr(rec::kName, rec::kNameBytes));
  file.erased = file.type == layout::type::kFree && at(record, rec::kName) != 0;
  // The count is stored high byte first, unlike the record's other words: 3 then 16 is 784
  // sectors.
  file.sectors =
      static_cast<int>(at(record, rec::kSectorsUsed) << 8 | at(record, rec::kSectorsUsed + 1));
  file.first = {static_cast<int>(at(record, rec::kFirstTrack)),
                static_cast<int>(at(record, rec::kFirstSector))};
  if (file.type == layout::type::kDir) {
    file.dirNumber = static_cast<int>(at(record, rec::kDirNumber));
    // The date is read here too, since a type without a file header returns before the read at the
    // end.
    file.date = decodeDate(record);
  }
  const unsigned parent = at(record, rec::kParentDirectory);
  // Spectrum files keep fields of their own there.
  if (file.type >= layout::type::kBasic && parent != 0x00 && parent != 0xFF) {
    file.parentDirectory = static_cast<int>(parent);
  }
  if (!layout::hasFileHeader(file.type)) {
    // An erased record gets no type fields, as the type that would say how to read them is gone.
    if (file.type != layout::type::kFree) decodeSpectrumFields(file);
    return file;
  }
  const auto byte = [&](int offset) { return static_cast<int>(at(record, offset)); };
  const auto word = [&](int offset) { return static_cast<int>(le16(record, offset)); };
  file.length = layout::pageFormLength(byte(rec::kLengthPages), word(rec::kLengthModulo));
  file.start = layout::pageFormStart(byte(rec::kStartPage), word(rec::kStartOffset));
  const int execPage = byte(rec::kExecPage);
  // The same three bytes serve two types: CODE takes page and offset as one address, BASIC takes
  // the plain word after the page byte as a line number.
  if (execPage != rec::kNoExecPage) {
    if (file.type == layout::type::kCode) {
      file.exec = layout::pageFormExec(execPage, word(rec::kExecOffset));
    } else if (file.type == layout::type::kBasic) {
      file.autorun = static_cast<long>(le16(record, rec::kExecOffset));
    }
  }
  file.flags = static_cast<int>(at(record, rec::kFlags));
  switch (file.type) {
    case layout::type::kBasic:
      file.programLength = pageForm(record, rec::kBasicProgramLength);
      file.numericVariablesEnd = pageForm(record, rec::kBasicNumericEnd);
      file.gapEnd = pageForm(record, rec::kBasicGapEnd);
      break;
    case layout::type::kNumericArray:
    case layout::type::kStringArray: {
      // Only the low four bits are the length, as the high ones tell the kind of array: 0x25 is a
      // name of 5 bytes. A count beyond the name field is cut to it.
      const auto nameLength =
          std::min<unsigned>(at(record, rec::kArrayNameLength) & 0x0F, rec::kArrayNameBytes);
      file.arrayName = ByteString(record.substr(rec::kArrayName, nameLength));
      break;
    }
    case layout::type::kScreen:
      file.screenMode = static_cast<int>(at(record, rec::kScreenMode)) + 1;
      break;
    default:
      break;
  }
  file.date = decodeDate(record);
  return file;
}

Directory readDirectory(const DiskImage& disk) {
  Directory directory;
  const DiskImage::Sector first = disk.sector({0, 1});
  if (first.state != SectorState::kMissing) {
    directory.dos = identifyDos(first.bytes.substr(0, layout::kRecordBytes));
  }
  // The slot count depends on the directory tracks, so the DOS must be known by now. A missing
  // first sector leaves the SAMDOS defaults.
  directory.slots = layout::slotCount(directory.dos.directoryTracks);
  for (int slot = 0; slot < directory.slots; ++slot) {
    const layout::SlotPlace place = layout::slotPlace(slot);
    const DiskImage::Sector sector = disk.sector(place.sector);
    // Testing for offset 0 lists a sector once, at its first slot, although it holds more than one
    // record.
    if (sector.state != SectorState::kPresent && place.offset == 0) {
      directory.damagedSectors.emplace_back(place.sector, sector.state);
    }
    if (sector.state == SectorState::kMissing || sector.state == SectorState::kShort) continue;
    const std::string_view bytes =
        sector.bytes.substr(static_cast<std::size_t>(place.offset), layout::kRecordBytes);
    const int type = layout::fileType(static_cast<int>(at(bytes, rec::kType)));
    const unsigned nameStart = at(bytes, rec::kName);
    if (type == layout::type::kFree && nameStart == 0) {
      // Only the first never-used slot is kept as the end. The walk goes on past it, and records
      // found later get afterEnd.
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
