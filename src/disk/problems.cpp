/*
 * Turns the recorded fields of a problem into one sentence, and gives its name, severity and
 * summary from a constant table. The message function switches on the code and puts the sentence
 * together from small helpers for places, counts, links, types and stream faults. The count and
 * expected fields change meaning with the code, so each case has to be read with what was stored
 * for it.
 */
#include "disk/problems.hpp"

#include <algorithm>

namespace samdsk::disk {
namespace {

using layout::SectorAddress;

// Each code of the enum needs a row here, because the lookup by code dereferences what it finds
// without a test for the end. The row count is also part of the type that the header declares, so
// both change together.
constexpr std::array<ProblemKind, 12> kTable = {{
    {ProblemCode::kChainLoops, "chain-loops", Severity::kDamage,
     "a sector repeats before the length is read"},
    {ProblemCode::kLinkOffDisk, "link-off-disk", Severity::kDamage,
     "a link names no sector of the disk"},
    {ProblemCode::kLinkIntoDirectory, "link-into-directory", Severity::kDamage,
     "a link names a directory sector"},
    {ProblemCode::kChainShort, "chain-short", Severity::kDamage,
     "the chain ends before the length is read"},
    {ProblemCode::kSectorMissing, "sector-missing", Severity::kDamage,
     "a sector is missing, short or has a CRC error"},
    {ProblemCode::kSharedSector, "shared-sector", Severity::kDamage,
     "a sector belongs to two files (named for both)"},
    {ProblemCode::kBasicStructure, "basic-structure", Severity::kDamage,
     "a BASIC program's lines do not end within its length"},
    {ProblemCode::kBadCompression, "bad-compression", Severity::kDamage,
     "a compressed SAVE does not expand to its length"},
    {ProblemCode::kSectorsDiffer, "sectors-differ", Severity::kWarning,
     "the sector count is not the sectors read"},
    {ProblemCode::kMapDiffers, "map-differs", Severity::kWarning,
     "the sector map is not the sectors read"},
    {ProblemCode::kHeaderDiffers, "header-differs", Severity::kWarning,
     "the header and the record differ in type or length"},
    {ProblemCode::kAfterEndOfDirectory, "after-end-of-directory", Severity::kWarning,
     "a record after the directory's end: the DOS skips it"},
}};

std::string where(SectorAddress a) {
  return "track " + std::to_string(a.track) + " sector " + std::to_string(a.sector);
}

// Just 1 takes the singular; 0 gives "0 sectors".
std::string counted(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}
std::string sectors(long count) {
  return counted(count, "sector", "sectors");
}
std::string bytes(long count) {
  return counted(count, "byte", "bytes");
}

// Where a link leads: "sector 2 of the chain links back to track 4 sector
// 3"; for the record's own first sector, "the record's first sector, track 4
// sector 3,".
std::string linkText(const Problem& problem, std::string_view verb, const std::string& to) {
  // The verb is not used for the record's own first sector. The text stops at a comma so that the
  // caller can go on with its own ending, such as " is not on the disk".
  if (problem.chainPosition == 0) return "the record's first sector, " + to + ",";
  return "sector " + std::to_string(problem.chainPosition) + " of the chain " + std::string(verb) +
         " " + to;
}

std::string sectorStateText(SectorState state) {
  switch (state) {
    case SectorState::kPresent:
      return "is present";
    case SectorState::kMissing:
      return "is missing from the image";
    case SectorState::kShort:
      return "is stored short";
    case SectorState::kCrcError:
      return "was stored with a CRC error";
  }
  // Reached only by a value outside the enum. With no default label above, compilers that warn
  // about unhandled enum values can point out a state added later.
  return "is missing from the image";
}

// A type without a name in the layout is shown by its number, so the message still tells what was
// found.
std::string typeText(int type) {
  const std::optional<std::string_view> name = layout::typeName(type);
  return name ? std::string(*name) : "type " + std::to_string(type);
}

// The expected length is used for a length mismatch alone. That case and the missing screen mode
// leave out the stream offset; the others give it, as in "ends at byte 12 of the stream".
std::string faultText(const ExpandFault& fault, long expected) {
  const std::string at = " at byte " + std::to_string(fault.streamOffset) + " of the stream";
  switch (fault.kind) {
    case ExpandFault::Kind::kStreamEnds:
      return "the compressed stream ends" + at + ", before it is whole";
    case ExpandFault::Kind::kBadHead:
      return "a block of the compressed stream has a bad head byte" + at;
    case ExpandFault::Kind::kBlockMismatch:
      return "a block of the compressed stream does not give its length" + at;
    case ExpandFault::Kind::kLengthMismatch:
      return "the compressed stream does not expand to the file's " + bytes(expected);
    case ExpandFault::Kind::kNoPaletteEnd:
      return "no 0xFF ends the palette after the pixels" + at;
    case ExpandFault::Kind::kRunPastPixels:
      return "a run of the compressed stream goes past the last pixel" + at;
    case ExpandFault::Kind::kNoScreenMode:
      return "nibble runs need a screen mode of 1 to 4, the record has none";
  }
  return "the compressed stream is damaged" + at;
}

}  // namespace

std::string problemMessage(const Problem& p) {
  // Built before the switch for every code, also those that do not print it, so a problem without
  // a sector must be allowed here.
  const std::string at = p.sector ? where(*p.sector) : std::string("a sector");
  switch (p.code) {
    case ProblemCode::kChainLoops:
      return linkText(p, "links back to", at) + ", already in the chain";
    case ProblemCode::kLinkOffDisk:
      return p.chainPosition == 0 ? linkText(p, "", at) + " is not on the disk"
                                  : linkText(p, "links to", at) + ", which is not on the disk";
    // Position 0 gives "the record's first sector, track 0 sector 3, is in the directory";
    // position 2 gives "sector 2 of the chain links into the directory at track 0 sector 3".
    case ProblemCode::kLinkIntoDirectory:
      return p.chainPosition == 0 ? linkText(p, "", at) + " is in the directory"
                                  : linkText(p, "links into the directory at", at);
    case ProblemCode::kChainShort:
      // For a compressed file the expected byte count is left out, as the end of the stream is
      // what was not reached. Otherwise 3 sectors against 2000 bytes gives "the chain ends after 3
      // sectors, before the file's 2000 bytes are read".
      return "the chain ends after " + sectors(p.count) +
             (p.compressed ? ", before the compressed stream does"
                           : ", before the file's " + bytes(p.expected) + " are read");
    case ProblemCode::kSectorMissing:
      return (p.inDirectory ? "directory " : "") + at + " " + sectorStateText(p.state);
    case ProblemCode::kSharedSector:
      // The verb has to agree with the number, so the singular is written out whole.
      return (p.count == 1 ? "1 sector also belongs" : sectors(p.count) + " also belong") +
             " to slot " + std::to_string(p.otherSlot.value_or(0)) + ", the first " + at;
    case ProblemCode::kBasicStructure:
      // Here the two numbers are the program's body bytes and its T1. They are cast to an unsigned
      // type, so neither may be negative.
      return p.basicBreak ? describeBreak(*p.basicBreak, static_cast<std::size_t>(p.count),
                                          static_cast<std::size_t>(p.expected))
                          : "the program's lines are broken";
    case ProblemCode::kBadCompression:
      return p.compressionFault
                 ? faultText(*p.compressionFault, p.expected)
                 : std::string("the compressed stream does not expand to its length");
    case ProblemCode::kSectorsDiffer:
      // Expected is the record's own count and count is what was read: 5 and 4 give "the record
      // counts 5 sectors, the file is read from 4".
      return "the record counts " + sectors(p.expected) + ", the file is read from " +
             std::to_string(p.count);
    case ProblemCode::kMapDiffers:
      // The map can mark as many sectors as were read and still mark different ones. With 4 and 4
      // the text says "not those 4 sectors", with 5 and 4 "not the 4 sectors".
      return "the sector map marks " + sectors(p.expected) +
             (p.expected == p.count ? ", not those " : ", not the ") + sectors(p.count) +
             " the file is read from";
    case ProblemCode::kHeaderDiffers:
      return "the header in the first sector says " + typeText(p.headerType) + " of " +
             bytes(p.headerLength) + ", the record " + typeText(p.recordType) + " of " +
             bytes(p.recordLength);
    case ProblemCode::kAfterEndOfDirectory:
      // The count is a slot number in this case, not a quantity, so it is printed without a unit.
      return "the directory ends at slot " + std::to_string(p.count) +
             ": the DOS will not see this record";
  }
  // Every code of the enum returns above. A code added to the enum and the table but not to the
  // switch would show its summary.
  return std::string(problemKind(p.code).summary);
}

std::string_view severityName(Severity severity) {
  // Anything but damage reads as a warning, so a third severity would need its own branch.
  return severity == Severity::kDamage ? "damage" : "warning";
}

const std::array<ProblemKind, 12>& problemTable() {
  return kTable;
}

const ProblemKind& problemKind(ProblemCode code) {
  // The reference points into the constant table and stays valid for the whole run.
  return *std::find_if(kTable.begin(), kTable.end(),
                       [code](const ProblemKind& kind) { return kind.code == code; });
}

}  // namespace samdsk::disk
