#pragma once
// The 256-byte directory record as the test kit writes it: each field's
// offset from the record's first byte, once, for every builder of the kit.
// It is the kit's own reading of the layout and includes nothing of src/:
// the program's decoder is checked against records written from this
// table, so the two must not share a table a slip could hide in.
//
//   0        type: 0 erased; bits 0-4 the type, bit 5 set by one real DOS,
//            bit 6 protected, bit 7 hidden
//   1-10     name, padded with spaces
//   11-12    sectors used, high byte first
//   13-14    first sector: track byte (128 and up for side 1), sector
//   15-209   sector address map: bit i for data sector i (track 4 on)
//   210-219  slot 1 of a labelled disk: the label (MasterDOS; BDOS's first ten)
//   210, 212-213  a file with no header of its own (OPENTYPE): its length,
//            bits 16-23, then the low sixteen bits low byte first
//   211-219  a SAM file: a copy of its 9-byte header
//   220      flags (a SAVE's bit 5; bits 3-2 how a compressed SAVE is stored)
//   221      SCREEN$: mode - 1
//   221-229  BASIC: where program, numeric variables and gap end, page form
//   232-235  FF FF FF FF; "BDOS" on slot 1 of a BDOS disk
//   236-238  start: page, offset low, offset high
//   239-241  length: pages, then the length mod 16K, low byte first
//   242-244  execution: page (FF none; 0 with a BASIC auto-RUN line), offset
//   245-249  date: day, month, year, hour, minute; FF at 245 for none
//   250-255  slot 1 of a BDOS disk: the label's last six bytes
//   255      slot 1 of a MasterDOS disk: directory tracks beyond four

#include <cstddef>

namespace samdsk::imaging::record_layout {

inline constexpr std::size_t kRecordSize = 256;

inline constexpr std::size_t kType = 0;
inline constexpr int kTypeFlagBit = 0x20;
inline constexpr int kProtectedBit = 0x40;
inline constexpr int kHiddenBit = 0x80;

inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kNameLength = 10;
inline constexpr std::size_t kSectorCount = 11;
inline constexpr std::size_t kFirstTrack = 13;
inline constexpr std::size_t kFirstSector = 14;
inline constexpr std::size_t kSectorMap = 15;
inline constexpr std::size_t kSectorMapLength = 195;  // 1,560 bits: every data sector

inline constexpr std::size_t kLabel = 210;
inline constexpr std::size_t kLabelLength = 10;
inline constexpr std::size_t kOwnLengthHigh = 210;
inline constexpr std::size_t kOwnLengthLow = 212;
inline constexpr std::size_t kHeaderCopy = 211;
inline constexpr std::size_t kHeaderCopyLength = 9;
inline constexpr std::size_t kFlags = 220;
inline constexpr std::size_t kScreenMode = 221;
inline constexpr std::size_t kProgramLengths = 221;  // three of three bytes each
inline constexpr std::size_t kBdosMark = 232;        // four bytes
inline constexpr std::size_t kStart = 236;
inline constexpr std::size_t kLengthPages = 239;
inline constexpr std::size_t kLengthModulo = 240;
inline constexpr std::size_t kExec = 242;
inline constexpr std::size_t kDate = 245;
inline constexpr std::size_t kDateLength = 5;
inline constexpr std::size_t kBdosLabelTail = 250;
inline constexpr std::size_t kBdosLabelTailLength = 6;
inline constexpr std::size_t kExtraDirectoryTracks = 255;

}  // namespace samdsk::imaging::record_layout
