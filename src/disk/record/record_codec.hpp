#pragma once
// A directory record's fields both ways. layout.hpp says where each field
// lies; this says what its bytes mean and how a value is put back into them,
// once for the reader and the writer alike: the page forms of lengths and
// addresses, the date and its century, the name and the array name, the
// chain's fields, the directory number a file stands in, and the facts a
// DOS keeps in slot 0 (label, BDOS mark, serial, directory tracks).
//
// Reads past the end of what they are given read 0, so a short record
// decodes as far as it goes; writes need the whole record.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/byte_string.hpp"
#include "disk/record/layout.hpp"

namespace samdsk::disk {

// The DOS that wrote a disk, told from slot 0.
enum class Dos { kSamdos, kMasterdos, kBdos };

struct DateTime {
  int year, month, day, hour, minute;
};

namespace record_codec {

// ---- Bytes

unsigned byteAt(std::string_view bytes, int offset);
unsigned le16At(std::string_view bytes, int offset);  // low byte first
unsigned be16At(std::string_view bytes, int offset);  // high byte first
void putByte(ByteString& bytes, int offset, unsigned value);
void putLe16(ByteString& bytes, int offset, unsigned value);
void putBe16(ByteString& bytes, int offset, unsigned value);

// What a DOS leaves in bytes it fills and never reads: 232-235 of a file's
// record, bytes 5-6 of a header, an exec field that runs nothing.
inline constexpr unsigned char kFiller = 0xFF;
void putFiller(ByteString& bytes, int offset, int count);

// ---- Byte 0 and the name

constexpr unsigned typeByteOf(int fileType, bool isProtected, bool hidden) {
  return static_cast<unsigned>(fileType | (isProtected ? layout::record::kProtectedBit : 0) |
                               (hidden ? layout::record::kHiddenBit : 0));
}
int fileTypeOf(std::string_view record);  // bits 0-4 of byte 0
// The name field's 10 bytes as stored.
std::string_view nameOf(std::string_view record);
// Type 0 and a name whose first byte is 0: a slot never used. The DOS
// stops at the first such slot, so every slot after it is unseen.
bool endsDirectory(std::string_view record);
// Type 0 with a name: a file the DOS erased.
bool isErased(std::string_view record);

// ---- Page forms
//
// A value kept as a page byte and a two-byte offset (low byte first) whose
// low 14 bits count. A length counts whole pages; a load address's page is
// a RAM page, one below the 16K block it names; an exec address's page is
// that block, and so is a BASIC area's end, whose page byte counts whole.
// An address's offset is written as seen in the 0x8000-0xBFFF window.
enum class PageForm { kLength, kStart, kExec, kArea };
struct PageFormField {
  int pageAt;
  int offsetAt;
  PageForm form;
};
namespace fields {
namespace r = layout::record;
namespace h = layout::header;
inline constexpr PageFormField kStart{r::kStartPage, r::kStartOffset, PageForm::kStart};
inline constexpr PageFormField kLength{r::kLengthPages, r::kLengthModulo, PageForm::kLength};
inline constexpr PageFormField kExec{r::kExecPage, r::kExecOffset, PageForm::kExec};
inline constexpr PageFormField kBasicProgramLength{r::kBasicProgramLength,
                                                   r::kBasicProgramLength + 1, PageForm::kArea};
inline constexpr PageFormField kBasicNumericEnd{r::kBasicNumericEnd, r::kBasicNumericEnd + 1,
                                                PageForm::kArea};
inline constexpr PageFormField kBasicGapEnd{r::kBasicGapEnd, r::kBasicGapEnd + 1, PageForm::kArea};
inline constexpr PageFormField kHeaderStart{h::kStartPage, h::kStartOffset, PageForm::kStart};
inline constexpr PageFormField kHeaderLength{h::kLengthPages, h::kLengthModulo, PageForm::kLength};
}  // namespace fields
inline constexpr int kAddressWindow = 0x8000;
long pageFormOf(std::string_view bytes, PageFormField field);
void putPageForm(ByteString& bytes, PageFormField field, long value);

// Exec page 0xFF: a file with no exec address or auto-RUN line.
bool runsOnLoad(std::string_view record);
// BASIC's auto-RUN line: exec page 0 and the line at 243-244.
long autorunLineOf(std::string_view record);
void putAutorunLine(ByteString& record, long line);
// CODE run at this address (block form at 242-244).
void putExec(ByteString& record, long address);
// Neither: FF FF FF.
void putNotRun(ByteString& record);

// SCREEN$: byte 221 holds the mode - 1.
int screenModeOf(std::string_view record);
void putScreenMode(ByteString& record, int mode);

// ---- The 9-byte header

// The header a SAM file's data starts with: its type, length and start,
// bytes 5-6 filled.
ByteString fileHeader(int fileType, long length, long start);
// The header the record's own fields make: its type, and the length and
// start bytes as they stand there.
ByteString headerOfRecord(std::string_view record);

// ---- The date (245-249)
//
// The year byte counts from 1900, and a byte below 80 is a year from 2000
// on: one byte reaches 1980-2079 as a DOS writes it (MasterDOS keeps the
// year mod 100), though BDOS's year - 1900 reads up to 2155.
inline constexpr int kYearBase = 1900;
inline constexpr int kCenturyPivot = 80;
inline constexpr int kEarliestYear = kYearBase + kCenturyPivot;  // 1980
inline constexpr int kLatestYear = kEarliestYear + 99;           // 2079
constexpr int yearOfByte(unsigned byte) {
  return kYearBase + static_cast<int>(byte) + (byte < kCenturyPivot ? 100 : 0);
}
constexpr bool isStorableYear(int year) {
  return year >= kEarliestYear && year <= kLatestYear;
}
constexpr unsigned yearByteOf(int year) {
  return static_cast<unsigned>(year % 100);
}
// A day 1-31 of a month 1-12, at a time 00:00-23:59.
constexpr bool isRealDayAndTime(const DateTime& date) {
  return date.day >= 1 && date.day <= 31 && date.month >= 1 && date.month <= 12 && date.hour >= 0 &&
         date.hour <= 23 && date.minute >= 0 && date.minute <= 59;
}
// Normal or packed (newer BDOS, bit 7 of the month byte) form; none for
// 0xFF at 245, all zeros, or a day or time that is none.
std::optional<DateTime> dateOf(std::string_view record);
// Normal form; none writes 0xFF at 245.
void putDate(ByteString& record, const std::optional<DateTime>& date);

// ---- DATA and DATA$ (221-231)
//
// Byte 221: the array name's length in the low nibble, and above it the
// array's kind as real records have it.
inline constexpr unsigned kArrayNameLengthMask = 0x0F;
inline constexpr unsigned kNumericArrayKind = 0x20;
inline constexpr unsigned kStringArrayKind = 0x40;
constexpr unsigned arrayKindOf(int fileType) {
  return fileType == layout::type::kNumericArray ? kNumericArrayKind : kStringArrayKind;
}
std::string_view arrayNameOf(std::string_view record);
void putArrayName(ByteString& record, int fileType, std::string_view name);

// ---- The chain's fields (11-209)

int sectorsUsedOf(std::string_view record);
layout::SectorAddress firstSectorOf(std::string_view record);
bool mapHas(std::string_view record, int bit);
// The count, the first sector and a map of exactly the chain's sectors.
void putChainFields(ByteString& record, std::span<const layout::SectorAddress> chain,
                    layout::SectorAddress first);

// ---- Directories (MasterDOS)
//
// A SAM file's byte 254 names the directory it stands in, 0 and 0xFF both
// the root. Only SAM types have it: the Spectrum types keep bytes of their
// own there.
constexpr bool isRootDirectoryNumber(unsigned byte) {
  return byte == 0x00 || byte == 0xFF;
}
// The directory holding the file; none for the root, and for a type
// without the field.
std::optional<int> parentDirectoryOf(std::string_view record);
// The directory a name is looked up in on a disk of this DOS: only
// MasterDOS has more than the root (0).
int directoryOf(std::string_view record, Dos dos);
// A DIR entry's own directory number (250).
int dirNumberOf(std::string_view record);

// ---- Slot 0: the disk's own facts

inline constexpr std::string_view kBdosMark = "BDOS";  // at 232
inline constexpr char kNoLabelMark = '*';              // MasterDOS: the disk has no label
bool hasBdosMark(std::string_view slotZero);
// MasterDOS is told by the label's first byte: anything but 0 and 0xFF (a
// DOS that keeps no label leaves one of those there).
constexpr bool isMasterDosLabelByte(unsigned firstByte) {
  return firstByte != 0x00 && firstByte != 0xFF;
}
// BDOS writes a label unless its first byte is 0.
constexpr bool isBdosLabelByte(unsigned firstByte) {
  return firstByte != 0x00;
}
// A label as listings show it: each byte's bit 7 cleared, trailing blanks
// trimmed.
inline constexpr unsigned kLabelCharacterMask = 0x7F;
ByteString labelText(std::string_view bytes);
// MasterDOS's label, BDOS's label (210-219 and 250-255); none when the disk
// has none.
std::optional<ByteString> masterDosLabelOf(std::string_view slotZero);
std::optional<ByteString> bdosLabelOf(std::string_view slotZero);
// True when a MasterDOS label of these bytes (trailing blanks left out)
// reads back as itself: not starting with 0, 0xFF or the no-label mark
// (unless it is the mark alone), no byte above 127.
bool labelReadsBack(std::string_view label);
// MasterDOS: 4 + byte 255, clamped to 4-39.
int masterDosDirectoryTracksOf(std::string_view slotZero);
// MasterDOS: the random serial FORMAT writes (252-253, low byte first).
std::uint16_t serialOf(std::string_view slotZero);
// A new MasterDOS disk's slot 0: the label (or the no-label mark) padded
// with blanks, the serial, 4 directory tracks, every other byte 0.
ByteString masterDosSlotZero(std::string_view label, std::uint16_t serial);

// The bytes of slot 0 a DOS owns: a record written there keeps these of
// the disk's.
struct ByteRange {
  int offset;
  int bytes;
};
std::vector<ByteRange> diskFactsOf(Dos dos);
// A file's record going into slot 0 of a disk of this DOS: the DOS's own
// bytes taken from the disk's old slot 0, and on a disk that is not one a
// record that would make it read as another DOS (a label's first byte on
// SAMDOS, a BDOS mark) made plain.
void keepDiskFacts(ByteString& record, std::string_view oldSlotZero, Dos dos);

}  // namespace record_codec
}  // namespace samdsk::disk
