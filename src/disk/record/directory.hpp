#pragma once
// The directory of a SAM disk: which DOS wrote it, its label, and every
// record in every slot with all the fields the record holds. Records are
// read wherever they stand, after the slot that ends the directory too; the
// end is kept as a fact, so that a listing can show what the DOS would not.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_string.hpp"
#include "disk/record/disk_image.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/record_codec.hpp"

namespace samdsk::disk {

std::string_view dosName(Dos dos);  // "samdos", "masterdos", "bdos"

struct DosInfo {
  Dos dos = Dos::kSamdos;
  int directoryTracks = layout::kStandardDirectoryTracks;
  std::optional<ByteString> label;      // bit 7 cleared, trailing blanks trimmed
  std::optional<std::uint16_t> serial;  // MasterDOS: the serial FORMAT made up
};
// The DOS told from slot 0's record (256 bytes; a shorter one reads as
// SAMDOS): BDOS by its mark, MasterDOS by a label, SAMDOS otherwise.
DosInfo identifyDos(std::string_view slotZero);

// One record, decoded. Fields that a type does not have are empty.
struct FileRecord {
  int slot = 0;           // from 1
  ByteString record;      // all 256 bytes
  int type = 0;           // bits 0-4 of byte 0
  bool typeFlag = false;  // bit 5 of byte 0, no part of the type
  bool hidden = false;
  bool isProtected = false;
  bool erased = false;                      // type 0 with a name: a deleted file
  bool afterEnd = false;                    // stands after the slot that ends the directory
  ByteString name;                          // the 10 bytes of the name field, as stored
  int sectors = 0;                          // sectors used, as recorded
  layout::SectorAddress first;              // first track byte and sector, as stored
  std::optional<long> length;               // the body's bytes (after a 9-byte header in the data)
  std::optional<long> start;                // SAM and Spectrum files with a header: load address
  std::optional<long> exec;                 // CODE, ZX CODE, ZX EXECUTE: execution address
  std::optional<long> autorun;              // BASIC, ZX BASIC: auto-RUN line
  std::optional<long> programLength;        // BASIC: the program with its end marker
  std::optional<long> numericVariablesEnd;  // BASIC: program and numeric variables
  std::optional<long> gapEnd;               // BASIC: and the gap after them
  std::optional<ByteString> arrayName;      // DATA and DATA$: the array's name
  std::optional<int> screenMode;            // SCREEN$: 1-4
  int flags = 0;                            // SAM files: byte 220 (compressed SAVE, merge-protect)
  std::optional<DateTime> date;
  std::optional<int> dirNumber;  // a DIR entry (MasterDOS): the number of its directory
  std::optional<int>
      parentDirectory;  // MasterDOS: the directory holding the file; none for the root

  // The 9-byte header copy the record keeps (bytes 211-219).
  std::string_view headerCopy() const;
  // True when the record's sector map marks the sector.
  bool mapHas(layout::SectorAddress address) const;
};

// A directory sector the container lacks, holds short or with a CRC error.
struct DamagedDirectorySector {
  layout::SectorAddress sector;
  SectorState state = SectorState::kMissing;
  std::array<int, layout::kSlotsPerSector> slots{};  // the slots it holds, from 1

  // A sector with a CRC error still has its bytes, and its records are read
  // as they stand; one missing or short gives none.
  bool recordsRead() const { return state == SectorState::kCrcError; }
};

struct Directory {
  DosInfo dos;
  int slots = 0;                                       // slots on this disk
  std::vector<FileRecord> records;                     // every used or erased record, in slot order
  std::optional<int> endSlot;                          // the slot that ends the directory, if any
  std::vector<DamagedDirectorySector> damagedSectors;  // in slot order

  // The directory sector a slot (from 1) lies in, where that one is damaged.
  const DamagedDirectorySector* damagedSectorOf(int slot) const;
  // The slots a new file could take: those read whose type is 0 (never used,
  // or erased), wherever they stand. Slots not read are not counted.
  int freeSlots() const;
};

// Reads every slot. A directory sector the container lacks or holds short
// gives no records: its slots are left out (and do not end the directory).
// One with a CRC error is read as it is. Each is named in damagedSectors.
Directory readDirectory(const DiskImage& disk);

// Decodes one 256-byte record read from a given slot.
FileRecord decodeRecord(int slot, std::string_view record);

}  // namespace samdsk::disk
