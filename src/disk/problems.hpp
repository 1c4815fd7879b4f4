#pragma once
// Every problem the disk check can find, kept in one table: its code, its
// severity, a one-line summary, and the message made from what the check
// saw. The check records problems as fields (which sector, how many, what the
// record said); the words are made here alone, so that the report, the help
// and the manual page say the same.
//
// Damage means the file's data cannot be read whole or is not its own. A
// warning means the record's bookkeeping is wrong while the data reads whole,
// as real disks written by other tools often have it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "disk/basic_program.hpp"
#include "disk/compressed_save.hpp"
#include "disk/disk_image.hpp"
#include "disk/layout.hpp"

namespace samdsk::disk {

enum class Severity { kDamage, kWarning };
std::string_view severityName(Severity severity);  // "damage", "warning"

enum class ProblemCode {
  kChainLoops,
  kLinkOffDisk,
  kLinkIntoDirectory,
  kChainShort,
  kSectorMissing,
  kSharedSector,
  kBasicStructure,
  kBadCompression,
  kSectorsDiffer,
  kMapDiffers,
  kHeaderDiffers,
  kAfterEndOfDirectory,
};

// What the check saw, as far as the problem has it.
struct Problem {
  ProblemCode code;
  std::optional<layout::SectorAddress> sector;  // the sector concerned
  std::optional<int> slot;                      // for problems of no one file: the slot, if any
  // The sector of the chain whose link is at fault, from 1; 0 for the
  // record's first sector.
  int chainPosition = 0;
  long count = 0;            // sectors read or shared, the map's sectors, a program's body bytes...
  long expected = 0;         // ...against the bytes or sectors the record asks for, or its T1
  bool compressed = false;   // chain-short: the stream of a compressed SAVE ended early
  bool inDirectory = false;  // sector-missing: a directory sector
  SectorState state = SectorState::kPresent;  // sector-missing: what the container holds
  std::optional<int> otherSlot;               // shared-sector: the other file
  std::optional<BasicStructureBreak> basicBreak;
  std::optional<ExpandFault> compressionFault;
  // header-differs: type and length of the first sector's header and of the
  // record.
  int headerType = 0, recordType = 0;
  long headerLength = 0, recordLength = 0;
};

struct ProblemKind {
  ProblemCode code;
  std::string_view name;  // as listings and JSON show it: "chain-loops"
  Severity severity;
  std::string_view summary;  // one line, for the help and the manual page
};

// The table, in the order the help lists it: damage first.
const std::array<ProblemKind, 12>& problemTable();
const ProblemKind& problemKind(ProblemCode code);

// The message for a person: "sector 2 of the chain links back to track 4
// sector 3, already in the chain".
std::string problemMessage(const Problem& problem);

}  // namespace samdsk::disk
