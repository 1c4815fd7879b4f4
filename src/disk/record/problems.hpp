#pragma once
// Every problem the disk check can find, one row a code: its name, its
// severity, a one-line summary, the fields the check records for it (which
// sector, how many, what the record said) and the message made from them.
// The table is made from the rows, so a new check is its detection and one
// row here (its code below, its row further down); the words are made here
// alone, so that the report, the help and the manual page say the same.
//
// Damage means the file's data cannot be read whole or is not its own. A
// warning means the record's bookkeeping is wrong while the data reads whole,
// as real disks written by other tools often have it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "disk/basic/basic_program.hpp"
#include "disk/record/directory.hpp"
#include "disk/record/disk_image.hpp"
#include "disk/record/layout.hpp"
#include "disk/screen/compressed_save.hpp"

namespace samdsk::disk {

enum class Severity { kDamage, kWarning };
std::string_view severityName(Severity severity);  // "damage", "warning"

// In the order the help lists them: damage first.
enum class ProblemCode {
  kChainLoops,
  kLinkOffDisk,
  kLinkIntoDirectory,
  kChainShort,
  kSectorMissing,
  kSharedSector,
  kBasicStructure,
  kBadCompression,
  kDirectorySectorMissing,
  kSectorsDiffer,
  kMapDiffers,
  kHeaderDiffers,
  kAfterEndOfDirectory,
  kDuplicateName,
  kImageShort,
  kImageLong,
  kCodes,  // not a code: how many there are
};

inline constexpr std::size_t kProblemCodes = static_cast<std::size_t>(ProblemCode::kCodes);

// What every problem of a code shares.
struct ProblemRow {
  std::string_view name;  // as listings and JSON show it: "chain-loops"
  Severity severity;
  std::string_view summary;  // one line, for the help and the manual page
};

// Each code's row: `kRow`, the fields the check records, and `message()`,
// the message for a person made from them. A field named `sector` is the
// sector the problem concerns, which the JSON gives as its track and sector.
template <ProblemCode>
struct ProblemFields;

// The words the rows' messages share.
namespace wording {
std::string where(layout::SectorAddress address);  // "track 4 sector 3"
std::string sectors(long count);                   // "1 sector", "3 sectors"
std::string bytes(long count);                     // "1 byte", "3 bytes"
std::string sectorState(SectorState state);        // "is missing from the image"
std::string typeName(int type);                    // "CODE", else "type 7"
std::string expandFault(const ExpandFault& fault, long length);
}  // namespace wording

// A link of a file's chain that the DOS cannot follow.
struct ChainLink {
  // The sector of the chain whose link is at fault, from 1; 0 when the
  // record's own first sector is.
  int chainPosition = 0;
  layout::SectorAddress sector;  // where the link (or the record) leads

  // "sector 2 of the chain VERB track 4 sector 3"; for the record's own
  // first sector, "the record's first sector, track 4 sector 3,".
  std::string text(std::string_view verb) const {
    const std::string to = wording::where(sector);
    if (chainPosition == 0) return "the record's first sector, " + to + ",";
    return "sector " + std::to_string(chainPosition) + " of the chain " + std::string(verb) + " " +
           to;
  }
};

template <>
struct ProblemFields<ProblemCode::kChainLoops> : ChainLink {
  static constexpr ProblemRow kRow{"chain-loops", Severity::kDamage,
                                   "a sector repeats before the length is read"};
  std::string message() const { return text("links back to") + ", already in the chain"; }
};

template <>
struct ProblemFields<ProblemCode::kLinkOffDisk> : ChainLink {
  static constexpr ProblemRow kRow{"link-off-disk", Severity::kDamage,
                                   "a link names no sector of the disk"};
  std::string message() const {
    return chainPosition == 0 ? text("") + " is not on the disk"
                              : text("links to") + ", which is not on the disk";
  }
};

template <>
struct ProblemFields<ProblemCode::kLinkIntoDirectory> : ChainLink {
  static constexpr ProblemRow kRow{"link-into-directory", Severity::kDamage,
                                   "a link names a directory sector"};
  std::string message() const {
    return chainPosition == 0 ? text("") + " is in the directory"
                              : text("links into the directory at");
  }
};

template <>
struct ProblemFields<ProblemCode::kChainShort> {
  static constexpr ProblemRow kRow{"chain-short", Severity::kDamage,
                                   "the chain ends before the length is read"};
  std::optional<layout::SectorAddress> sector;  // the last sector read, its link 0, 0
  long sectorsRead = 0;
  // The bytes the DOS reads the file for, its header among them; none for a
  // compressed SAVE, whose stream the chain ended inside.
  std::optional<long> bytesWanted;
  std::string message() const {
    return "the chain ends after " + wording::sectors(sectorsRead) +
           (bytesWanted ? ", before the file's " + wording::bytes(*bytesWanted) + " are read"
                        : ", before the compressed stream does");
  }
};

template <>
struct ProblemFields<ProblemCode::kSectorMissing> {
  static constexpr ProblemRow kRow{"sector-missing", Severity::kDamage,
                                   "a sector is missing, short or has a CRC error"};
  layout::SectorAddress sector;
  SectorState state = SectorState::kMissing;  // what the container holds of it
  std::string message() const { return wording::where(sector) + " " + wording::sectorState(state); }
};

template <>
struct ProblemFields<ProblemCode::kSharedSector> {
  static constexpr ProblemRow kRow{"shared-sector", Severity::kDamage,
                                   "a sector belongs to two files (named for both)"};
  layout::SectorAddress sector;  // the first the two files share
  long sectorsShared = 0;
  int otherSlot = 0;  // the other file
  std::string message() const {
    return (sectorsShared == 1 ? "1 sector also belongs"
                               : wording::sectors(sectorsShared) + " also belong") +
           " to slot " + std::to_string(otherSlot) + ", the first " + wording::where(sector);
  }
};

template <>
struct ProblemFields<ProblemCode::kBasicStructure> {
  static constexpr ProblemRow kRow{"basic-structure", Severity::kDamage,
                                   "a BASIC program's lines do not end within its length"};
  BasicStructureBreak at;  // where the walk of the lines broke
  std::size_t bodyBytes = 0;
  std::optional<std::size_t> programLength;  // the record's T1, where it has one
  std::string message() const { return describeBreak(at, bodyBytes, programLength); }
};

template <>
struct ProblemFields<ProblemCode::kBadCompression> {
  static constexpr ProblemRow kRow{"bad-compression", Severity::kDamage,
                                   "a compressed SAVE does not expand to its length"};
  ExpandFault fault;
  long length = 0;  // the recorded length the stream should expand to
  std::string message() const { return wording::expandFault(fault, length); }
};

// A directory sector the container lacks or holds short gives no records:
// what its two slots hold is not known. One with a CRC error is read as it
// stands, and its records may not be what the DOS wrote.
template <>
struct ProblemFields<ProblemCode::kDirectorySectorMissing> : DamagedDirectorySector {
  static constexpr ProblemRow kRow{"directory-sector-missing", Severity::kDamage,
                                   "a directory sector is lost, short or has a CRC error"};
  std::string message() const {
    return wording::where(sector) + " " + wording::sectorState(state) + ": slots " +
           std::to_string(slots[0]) + " and " + std::to_string(slots[1]) +
           (recordsRead() ? " are read as they stand" : " cannot be read");
  }
};

template <>
struct ProblemFields<ProblemCode::kSectorsDiffer> {
  static constexpr ProblemRow kRow{"sectors-differ", Severity::kWarning,
                                   "the sector count is not the sectors read"};
  long recorded = 0;  // the record's sector count
  long read = 0;      // the sectors the file was read from
  std::string message() const {
    return "the record counts " + wording::sectors(recorded) + ", the file is read from " +
           std::to_string(read);
  }
};

template <>
struct ProblemFields<ProblemCode::kMapDiffers> {
  static constexpr ProblemRow kRow{"map-differs", Severity::kWarning,
                                   "the sector map is not the sectors read"};
  long mapped = 0;  // the sectors the record's map marks
  long read = 0;    // the sectors the file was read from
  std::string message() const {
    return "the sector map marks " + wording::sectors(mapped) +
           (mapped == read ? ", not those " : ", not the ") + wording::sectors(read) +
           " the file is read from";
  }
};

template <>
struct ProblemFields<ProblemCode::kHeaderDiffers> {
  static constexpr ProblemRow kRow{"header-differs", Severity::kWarning,
                                   "the header and the record differ in type or length"};
  layout::SectorAddress sector;  // the file's first, which holds the header
  int headerType = 0;
  long headerLength = 0;
  int recordType = 0;
  long recordLength = 0;
  std::string message() const {
    return "the header in the first sector says " + wording::typeName(headerType) + " of " +
           wording::bytes(headerLength) + ", the record " + wording::typeName(recordType) + " of " +
           wording::bytes(recordLength);
  }
};

template <>
struct ProblemFields<ProblemCode::kAfterEndOfDirectory> {
  static constexpr ProblemRow kRow{"after-end-of-directory", Severity::kWarning,
                                   "a record after the directory's end: the DOS skips it"};
  int endSlot = 0;  // the slot the directory ends at for its DOS
  std::string message() const {
    return "the directory ends at slot " + std::to_string(endSlot) +
           ": the DOS will not see this record";
  }
};

template <>
struct ProblemFields<ProblemCode::kDuplicateName> {
  static constexpr ProblemRow kRow{"duplicate-name", Severity::kWarning,
                                   "an earlier file has this name: the DOS loads that"};
  int otherSlot = 0;  // the earlier file of the name, the one a DOS finds
  std::string message() const {
    return "slot " + std::to_string(otherSlot) +
           " has the same name: the DOS loads that file, not this one";
  }
};

// A raw image shorter than a disk: its sectors past the end are missing
// (files that need them have sector-missing damage of their own).
template <>
struct ProblemFields<ProblemCode::kImageShort> {
  static constexpr ProblemRow kRow{"image-short", Severity::kWarning,
                                   "a raw image cut short: its last sectors are missing"};
  long sectorsHeld = 0;  // the whole sectors the image holds
  std::string message() const {
    return "the image holds " + std::to_string(sectorsHeld) + " of the disk's " +
           std::to_string(layout::kSectorCount) +
           " sectors: " + wording::sectors(layout::kSectorCount - sectorsHeld) + " past its end " +
           (layout::kSectorCount - sectorsHeld == 1 ? "is" : "are") + " missing";
  }
};

// A raw image a few bytes longer than a disk: the bytes past the disk's
// 819,200 are no part of it.
template <>
struct ProblemFields<ProblemCode::kImageLong> {
  static constexpr ProblemRow kRow{"image-long", Severity::kWarning,
                                   "a raw image has a few bytes past the disk's end"};
  long extraBytes = 0;
  std::string message() const {
    return "the image has " + wording::bytes(extraBytes) + " past the disk's " +
           std::to_string(layout::kDiskBytes) + ": " + (extraBytes == 1 ? "it is" : "they are") +
           " passed over";
  }
};

namespace detail {
template <class Codes>
struct AnyProblemFields;
template <std::size_t... code>
struct AnyProblemFields<std::index_sequence<code...>> {
  using Type = std::variant<ProblemFields<static_cast<ProblemCode>(code)>...>;
};
}  // namespace detail

// One problem the check found: its code's fields, and for a problem of no
// one file, the slot it concerns, if any.
class Problem {
 public:
  template <ProblemCode kCode>
  explicit Problem(ProblemFields<kCode> fields)
      : code(kCode), fields_(std::in_place_index<static_cast<std::size_t>(kCode)>, fields) {}

  ProblemCode code;  // the code of the fields, set with them
  std::optional<int> slot;

  // The fields, for a problem of `kCode`; none for another code's.
  template <ProblemCode kCode>
  const ProblemFields<kCode>* fieldsIf() const {
    return std::get_if<static_cast<std::size_t>(kCode)>(&fields_);
  }
  // The sector the problem concerns, for a code whose fields name one.
  std::optional<layout::SectorAddress> sector() const;
  // The other file the problem names, for a code whose fields name one.
  std::optional<int> otherSlot() const;

 private:
  typename detail::AnyProblemFields<std::make_index_sequence<kProblemCodes>>::Type fields_;
};

struct ProblemKind : ProblemRow {
  ProblemCode code;
  // The message for a person: "sector 2 of the chain links back to track 4
  // sector 3, already in the chain".
  std::string (*message)(const Problem& problem);
};

// The table, a row a code, in the order of the codes.
std::span<const ProblemKind, kProblemCodes> problemTable();
const ProblemKind& problemKind(ProblemCode code);

std::string problemMessage(const Problem& problem);

}  // namespace samdsk::disk
