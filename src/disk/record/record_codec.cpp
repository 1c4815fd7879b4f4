/*
 * Reads and writes the fields of a directory record, of the file header and of the disk's own
 * facts in slot 0, as bytes at fixed offsets. Readers build on byteAt, which gives 0 outside the
 * bytes, while writers change a buffer in place that must already be long enough. Addresses and
 * lengths pass through the page form, a page byte and a 16-bit offset. Slot 0 serves both as a
 * file's record and as the place of the label and serial, which is why keepDiskFacts carries those
 * over when its record is replaced.
 */
#include "disk/record/record_codec.hpp"

#include <algorithm>

#include "disk/record/sam_text.hpp"

namespace samdsk::disk::record_codec {
namespace {

namespace rec = layout::record;

std::size_t index(int offset) {
  return static_cast<std::size_t>(offset);
}

}  // namespace

// An offset outside the bytes reads as 0, so a cut-off record looks zero-filled. The cast to
// unsigned char keeps bytes from 0x80 up from turning negative.
unsigned byteAt(std::string_view bytes, int offset) {
  return offset >= 0 && index(offset) < bytes.size()
             ? static_cast<unsigned char>(bytes[index(offset)])
             : 0;
}
// Low byte first: 0x34, 0x12 gives 0x1234.
unsigned le16At(std::string_view bytes, int offset) {
  return byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8;
}
unsigned be16At(std::string_view bytes, int offset) {
  return byteAt(bytes, offset) << 8 | byteAt(bytes, offset + 1);
}
// The offset is not checked and must lie within `bytes`. Only the low eight bits are stored, which
// putLe16 and putBe16 rely on for their low byte.
void putByte(ByteString& bytes, int offset, unsigned value) {
  bytes[index(offset)] = static_cast<char>(value & 0xFF);
}
void putLe16(ByteString& bytes, int offset, unsigned value) {
  putByte(bytes, offset, value);
  putByte(bytes, offset + 1, value >> 8);
}
void putBe16(ByteString& bytes, int offset, unsigned value) {
  putByte(bytes, offset, value >> 8);
  putByte(bytes, offset + 1, value);
}
void putFiller(ByteString& bytes, int offset, int count) {
  for (int k = 0; k < count; ++k) putByte(bytes, offset + k, kFiller);
}

int fileTypeOf(std::string_view record) {
  return layout::fileType(static_cast<int>(byteAt(record, rec::kType)));
}
// substr throws for a start past the end, so the start is held to the record's size; a record too
// short for a name gives an empty one. Padding blanks stay in.
std::string_view nameOf(std::string_view record) {
  return record.substr(std::min<std::size_t>(record.size(), rec::kName), rec::kNameBytes);
}
// A free record is told apart by the first byte of its name: 0 here, anything else in isErased, so
// no record is both. An empty view reads as the end.
bool endsDirectory(std::string_view record) {
  return fileTypeOf(record) == layout::type::kFree && byteAt(record, rec::kName) == 0;
}
bool isErased(std::string_view record) {
  return fileTypeOf(record) == layout::type::kFree && byteAt(record, rec::kName) != 0;
}

long pageFormOf(std::string_view bytes, PageFormField field) {
  const auto page = static_cast<int>(byteAt(bytes, field.pageAt));
  const auto offset = static_cast<int>(le16At(bytes, field.offsetAt));
  switch (field.form) {
    case PageForm::kLength:
      return layout::pageFormLength(page, offset);
    case PageForm::kStart:
      return layout::pageFormStart(page, offset);
    case PageForm::kExec:
      return layout::pageFormExec(page, offset);
    case PageForm::kArea:
      return layout::pageFormValue(page, offset);
  }
  return 0;
}

// The reverse of pageFormOf for the field's form. A start is stored one page lower, so it must be
// at least kPageBytes: exactly kPageBytes gives page 0 and offset kAddressWindow. Each form but a
// length has its offset moved up into the address window.
void putPageForm(ByteString& bytes, PageFormField field, long value) {
  long page = value / layout::kPageBytes;
  long offset = value % layout::kPageBytes;
  if (field.form == PageForm::kStart) --page;
  if (field.form != PageForm::kLength) offset += kAddressWindow;
  putByte(bytes, field.pageAt, static_cast<unsigned>(page));
  putLe16(bytes, field.offsetAt, static_cast<unsigned>(offset));
}

// The page byte alone decides; the offset beside it is not looked at.
bool runsOnLoad(std::string_view record) {
  return byteAt(record, rec::kExecPage) != rec::kNoExecPage;
}

// The line lies in the bytes of the exec offset and is not checked for presence: ask runsOnLoad
// first, since after putNotRun these bytes hold filler.
long autorunLineOf(std::string_view record) {
  return static_cast<long>(le16At(record, rec::kExecOffset));
}
void putAutorunLine(ByteString& record, long line) {
  putByte(record, rec::kExecPage, 0);
  putLe16(record, rec::kExecOffset, static_cast<unsigned>(line));
}
void putExec(ByteString& record, long address) {
  putPageForm(record, fields::kExec, address);
}
void putNotRun(ByteString& record) {
  putByte(record, rec::kExecPage, rec::kNoExecPage);
  putFiller(record, rec::kExecOffset, 2);
}

// Stored counting from 0, so byte 3 is mode 4. The range is not checked: a stray byte can give a
// mode up to 256.
int screenModeOf(std::string_view record) {
  return static_cast<int>(byteAt(record, rec::kScreenMode)) + 1;
}
void putScreenMode(ByteString& record, int mode) {
  putByte(record, rec::kScreenMode, static_cast<unsigned>(mode - 1));
}

ByteString fileHeader(int fileType, long length, long start) {
  namespace h = layout::header;
  ByteString header(h::kBytes, '\0');
  putByte(header, h::kType, static_cast<unsigned>(fileType));
  putPageForm(header, fields::kHeaderLength, length);
  putPageForm(header, fields::kHeaderStart, start);
  putFiller(header, h::kUnused, h::kUnusedBytes);
  return header;
}

// The length and start are copied as raw bytes, not decoded and encoded again, so the header
// repeats the record's page form exactly even where its values are odd. The type is the one
// fileTypeOf gives, not the raw byte.
ByteString headerOfRecord(std::string_view record) {
  namespace h = layout::header;
  ByteString header(h::kBytes, '\0');
  putByte(header, h::kType, static_cast<unsigned>(fileTypeOf(record)));
  const auto copy = [&](int to, int from, int count) {
    for (int k = 0; k < count; ++k) putByte(header, to + k, byteAt(record, from + k));
  };
  copy(h::kLengthModulo, rec::kLengthModulo, 2);
  copy(h::kStartOffset, rec::kStartOffset, 2);
  copy(h::kLengthPages, rec::kLengthPages, 1);
  copy(h::kStartPage, rec::kStartPage, 1);
  putFiller(header, h::kUnused, h::kUnusedBytes);
  return header;
}

std::optional<DateTime> dateOf(std::string_view record) {
  const unsigned day = byteAt(record, rec::kDate), month = byteAt(record, rec::kDate + 1),
                 year = byteAt(record, rec::kDate + 2), hour = byteAt(record, rec::kDate + 3),
                 minute = byteAt(record, rec::kDate + 4);
  // Five zero bytes count as no date too, as in a record whose date was never filled in.
  if (day == rec::kNoDate || (day | month | year | hour | minute) == 0) return std::nullopt;
  DateTime date{};
  date.day = static_cast<int>(day);
  if ((month & rec::kPackedDateBit) != 0) {
    // Month and weekday share a byte; the minutes are split over two.
    date.month = static_cast<int>((month >> 3) & 0x0F);
    // For 13:45 the bytes are 0x6D and 0xA0: 0x6D >> 3 is 13, its low three bits give 5, and 0xA0
    // >> 5 is 5, moved up to 40, which makes 45.
    date.hour = static_cast<int>(hour >> 3);
    date.minute = static_cast<int>((hour & 0x07) | (minute >> 5) << 3);
  } else {
    date.month = static_cast<int>(month);
    date.hour = static_cast<int>(hour);
    date.minute = static_cast<int>(minute);
  }
  date.year = yearOfByte(year);
  // Tested after decoding, so that bytes which make no real date in either form give none.
  if (!isRealDayAndTime(date)) return std::nullopt;
  return date;
}

// Writes the plain form, one field a byte, whichever form the record had. Without a date only the
// day byte is marked, which is enough for dateOf; the other four keep what they held.
void putDate(ByteString& record, const std::optional<DateTime>& date) {
  if (!date) {
    putByte(record, rec::kDate, rec::kNoDate);
    return;
  }
  putByte(record, rec::kDate, static_cast<unsigned>(date->day));
  putByte(record, rec::kDate + 1, static_cast<unsigned>(date->month));
  putByte(record, rec::kDate + 2, yearByteOf(date->year));
  putByte(record, rec::kDate + 3, static_cast<unsigned>(date->hour));
  putByte(record, rec::kDate + 4, static_cast<unsigned>(date->minute));
}

std::string_view arrayNameOf(std::string_view record) {
  // The length byte also carries the array's kind, so it is masked; the cap keeps a damaged length
  // from running into the fields after the name.
  const auto length = std::min<unsigned>(
      byteAt(record, rec::kArrayNameLength) & kArrayNameLengthMask, rec::kArrayNameBytes);
  return record.substr(std::min<std::size_t>(record.size(), rec::kArrayName), length);
}

// `name` must fit in kArrayNameBytes, as a longer one would overwrite what follows. Bytes after a
// shorter name are left as they were; the length tells where it ends.
void putArrayName(ByteString& record, int fileType, std::string_view name) {
  putByte(record, rec::kArrayNameLength,
          static_cast<unsigned>(name.size()) | arrayKindOf(fileType));
  record.replace(index(rec::kArrayName), name.size(), name);
}

int sectorsUsedOf(std::string_view record) {
  // High byte first, unlike the other 16-bit fields read here.
  return static_cast<int>(be16At(record, rec::kSectorsUsed));
}
layout::SectorAddress firstSectorOf(std::string_view record) {
  return {static_cast<int>(byteAt(record, rec::kFirstTrack)),
          static_cast<int>(byteAt(record, rec::kFirstSector))};
}
bool mapHas(std::string_view record, int bit) {
  // Bits count from the lowest of each byte: bit 10 is bit 2 of byte 1.
  return (byteAt(record, rec::kSectorMap + bit / 8) >> (bit % 8) & 1) != 0;
}

// `first` is given apart from the chain, so an empty chain still records an address, with a count
// of 0 and an empty map. The map is built afresh, which drops the marks of earlier sectors.
void putChainFields(ByteString& record, std::span<const layout::SectorAddress> chain,
                    layout::SectorAddress first) {
  putBe16(record, rec::kSectorsUsed, static_cast<unsigned>(chain.size()));
  putByte(record, rec::kFirstTrack, static_cast<unsigned>(first.track));
  putByte(record, rec::kFirstSector, static_cast<unsigned>(first.sector));
  ByteString map(rec::kSectorMapBytes, '\0');
  for (layout::SectorAddress address : chain) {
    // Each sector of the chain must have a map bit; the optional is not tested.
    const int bit = *layout::mapBitOf(address);
    putByte(map, bit / 8, byteAt(map, bit / 8) | 1U << (bit % 8));
  }
  record.replace(index(rec::kSectorMap), index(rec::kSectorMapBytes), map);
}

std::optional<int> parentDirectoryOf(std::string_view record) {
  if (!layout::isSamType(fileTypeOf(record))) return std::nullopt;
  const unsigned number = byteAt(record, rec::kParentDirectory);
  if (isRootDirectoryNumber(number)) return std::nullopt;
  return static_cast<int>(number);
}

// 0 stands for the root, which is also the answer for a DOS other than MasterDOS, whatever the
// record's byte holds.
int directoryOf(std::string_view record, Dos dos) {
  if (dos != Dos::kMasterdos) return 0;
  return parentDirectoryOf(record).value_or(0);
}

int dirNumberOf(std::string_view record) {
  return static_cast<int>(byteAt(record, rec::kDirNumber));
}

bool hasBdosMark(std::string_view slotZero) {
  return slotZero.size() >= index(rec::kBdosMark) + kBdosMark.size() &&
         slotZero.substr(index(rec::kBdosMark), kBdosMark.size()) == kBdosMark;
}

ByteString labelText(std::string_view bytes) {
  ByteString label;
  // Masked before trimming, so a blank with a bit set outside the mask still counts as padding.
  for (char c : bytes)
    label += static_cast<char>(static_cast<unsigned char>(c) & kLabelCharacterMask);
  return ByteString(unpadded(label));
}

std::optional<ByteString> masterDosLabelOf(std::string_view slotZero) {
  const unsigned first = byteAt(slotZero, rec::kLabel);
  if (!isMasterDosLabelByte(first) ||
      (first & kLabelCharacterMask) == static_cast<unsigned>(kNoLabelMark)) {
    return std::nullopt;
  }
  return labelText(slotZero.substr(index(rec::kLabel), rec::kLabelBytes));
}

std::optional<ByteString> bdosLabelOf(std::string_view slotZero) {
  if (!isBdosLabelByte(byteAt(slotZero, rec::kLabel))) return std::nullopt;
  // The two pieces are joined before trimming, so blanks that end the first stay when the tail has
  // text.
  return labelText(
      ByteString(slotZero.substr(index(rec::kLabel), rec::kLabelBytes)) +
      ByteString(slotZero.substr(index(rec::kBdosLabelTail), rec::kBdosLabelTailBytes)));
}

// Tells whether a label would come back from masterDosLabelOf as typed. A longer label starting
// with kNoLabelMark would read as none, so it is refused; the mark alone passes, as the way to
// write no label. The length is not checked here.
bool labelReadsBack(std::string_view label) {
  label = unpadded(label);
  if (label.empty()) return false;
  const auto first = static_cast<unsigned char>(label.front());
  const bool aboveAscii = std::any_of(label.begin(), label.end(), [](char c) {
    return static_cast<unsigned char>(c) > kLabelCharacterMask;
  });
  return isMasterDosLabelByte(first) && (first != kNoLabelMark || label.size() == 1) && !aboveAscii;
}

int masterDosDirectoryTracksOf(std::string_view slotZero) {
  // The byte counts tracks beyond the standard ones; the clamp holds a large stray value to
  // kMaxDirectoryTracks.
  return std::clamp(layout::kStandardDirectoryTracks +
                        static_cast<int>(byteAt(slotZero, rec::kMasterDosExtraTracks)),
                    layout::kStandardDirectoryTracks, layout::kMaxDirectoryTracks);
}

std::uint16_t serialOf(std::string_view slotZero) {
  return static_cast<std::uint16_t>(le16At(slotZero, rec::kSerial));
}

ByteString masterDosSlotZero(std::string_view label, std::uint16_t serial) {
  ByteString slotZero(layout::kRecordBytes, '\0');
  slotZero.replace(index(rec::kLabel), index(rec::kLabelBytes), paddedName(label));
  putLe16(slotZero, rec::kSerial, serial);
  putByte(slotZero, rec::kMasterDosExtraTracks, 0);
  return slotZero;
}

// The parts of slot 0 that belong to the disk and not to the file whose record lies there.
std::vector<ByteRange> diskFactsOf(Dos dos) {
  switch (dos) {
    case Dos::kSamdos:
      return {};
    case Dos::kMasterdos:
      return {{rec::kLabel, rec::kLabelBytes},
              {rec::kSerial, rec::kSerialBytes},
              {rec::kMasterDosExtraTracks, 1}};
    case Dos::kBdos:
      return {{rec::kLabel, rec::kLabelBytes},
              {rec::kBdosMark, rec::kBdosMarkBytes},
              {rec::kBdosLabelTail, rec::kBdosLabelTailBytes}};
  }
  return {};
}

// Both records must be full size: replace with a shorter piece would shrink `record` and shift its
// later fields.
void keepDiskFacts(ByteString& record, std::string_view oldSlotZero, Dos dos) {
  for (const ByteRange range : diskFactsOf(dos)) {
    record.replace(index(range.offset), index(range.bytes),
                   oldSlotZero.substr(index(range.offset), index(range.bytes)));
  }
  // Done after the copying: bytes of the new record that happen to equal the mark would make the
  // disk read as a BDOS one.
  if (dos != Dos::kBdos && hasBdosMark(record)) {
    putFiller(record, rec::kBdosMark, rec::kBdosMarkBytes);
  }
  // Only for SAMDOS, which keeps no label; under MasterDOS this byte is the label just copied.
  if (dos == Dos::kSamdos && isMasterDosLabelByte(byteAt(record, rec::kLabel))) {
    putByte(record, rec::kLabel, 0);
  }
}

}  // namespace samdsk::disk::record_codec
