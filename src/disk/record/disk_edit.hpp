#pragma once
// Changes to a disk, made as a SAM DOS makes them: a new formatted disk, a
// file written (its chain and its whole directory record), a file put back
// from the record it had, a file erased. Each operation takes a disk and
// gives a new one whole, or a refusal and nothing: the disk it was given is
// never touched, so a failure part-way leaves nothing half made.
//
// A disk with damage is never given a sector: its free space cannot be
// trusted (a broken chain may own sectors no map names). Erasing a file and
// setting the label give none away, and work on one. Warnings do not refuse.
//
// Free space is what the DOS counts, the union of the sector maps of every
// used record (an erased one's map does not count), and on a MasterDOS disk
// with more than 4 directory tracks the extra directory sectors; to that we
// add every sector a used file's chain reads, so that a map that forgets one
// of them (a warning on real disks) cannot get a live sector given away;
// a sector the image lacks, holds short or with a CRC error is never given
// (sectorsInUse in damage.hpp). A new file takes the first free slot, and the first free sectors in
// map order, linked in that order.
//
// Names are 10 bytes padded with spaces and compared as such, byte for
// byte: "ABC" and "ABC  " are one name, "abc" another. On MasterDOS only
// names in the same directory clash (record byte 254; 0 and 0xFF are both
// the root, where every new file goes).
//
// Nothing here prints or reads the clock: refusals are values with fields,
// worded by refusalMessage, and dates come from the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/byte_string.hpp"
#include "disk/basic/basic_program.hpp"
#include "disk/record/directory.hpp"
#include "disk/record/disk_image.hpp"
#include "disk/record/problems.hpp"

namespace samdsk::disk {

// The SAM's memory as a file's fields can name it: load addresses from
// 16,384 (RAM page 0) to 540,671 (the last byte of RAM page 31), a body of
// at most 31 pages of 16K, execution addresses in the 16K blocks 0-31.
namespace sam_memory {
inline constexpr long kMaxBodyBytes = 31L * layout::kPageBytes;     // 507,904
inline constexpr long kLowestStart = layout::kPageBytes;            // 16,384
inline constexpr long kEnd = 33L * layout::kPageBytes;              // 540,672
inline constexpr long kHighestExec = 32L * layout::kPageBytes - 1;  // 524,287
inline constexpr long kHighestAutorunLine = 0xFEFF;                 // 65,279
inline constexpr long kBasicStart = 23'765;    // where SAM BASIC keeps its program
inline constexpr long kCodeStart = 32'768;     // the start a CODE file gets unless told
inline constexpr long kScreenStart = 507'904;  // where SAVE SCREEN$ puts a screen: page 30
}  // namespace sam_memory

// Record byte 220: what a DOS sets on every file it saves, and CODE's
// merge-protect bit; bits 3-2 mark a compressed SAVE.
inline constexpr int kSavedFlags = 0x20;
inline constexpr int kMergeProtectBit = 0x02;
inline constexpr int kCompressionBits = 0x0C;

// A record field that only some types have.
enum class RecordField { kExec, kAutorun, kBasicAreas, kScreenMode, kArrayName, kMergeProtect };

// Why a change was not made. The fields are those the reason names; the
// others stay at their defaults.
struct EditRefusal {
  enum class Reason {
    kDamagedDisk,        // damage: the first problem of damage found, and its slot
    kNameTaken,          // name; slot: the file that has it
    kNameTooLong,        // name (as given); given: its bytes; limit: 10
    kUnusableName,       // name: empty or blank, or starting with byte 0
    kNoFreeSlot,         // name; limit: the directory's slots
    kNoRoom,             // name; freeSectors, neededSectors
    kTypeNotWritable,    // given: the type
    kFieldNotForType,    // field; given: the type
    kBodyTooLong,        // given: the body's bytes; limit: 507,904
    kStartOutOfRange,    // given: the start; limit: 16,384 or 540,671, the bound it passed
    kEndOutOfRange,      // given: start + length; limit: 540,672
    kExecOutOfRange,     // given: the address; limit: 524,287
    kAutorunOutOfRange,  // given: the line; limit: 65,279
    kBadScreenMode,      // given: the mode (0: none given)
    kScreenTooShort,     // given: the body's bytes; limit: the mode's least; mode
    kBadBasicAreas,      // given: the body's bytes; t1, t2, t3 as given
    kBasicStructure,     // basicBreak; given: the body's bytes; limit: T1
    kArrayNameTooLong,   // given: its bytes; limit: 10
    kBadDate,            // the date as given
    kRecordSize,         // given: the record's bytes; limit: 256
    kHeaderSize,         // given: the header's bytes; limit: 9
    kBodyLengthDiffers,  // given: the body's bytes; limit: the record's length
    kFileNotFound,       // name, or slot when one was asked for by its slot
    kLabelTooLong,       // label; given: its bytes; limit: 10
    kUnreadableLabel,    // label: it would not read back as itself (a first byte of 0,
                         // 0xFF or '*', or a byte above 127)
    kLabelNeedsMasterDos,
    kNoLabelOnSamdos,            // a SAMDOS disk keeps no label to set or clear
    kBlankLabel,                 // a label of nothing but blanks
    kLabelByteTooHigh,           // label; given: the byte (above 127, which a label masks)
    kBdosLabelStartsWithZero,    // label: byte 210 of 0 reads as no label
    kDirectoryUnreadable,        // the directory's first sector, holding the label, is not whole
    kDirectoryTracksOutOfRange,  // given: the tracks asked for; limit: 39
    kDirectoryTracksNeedMasterDos,
    kNotErased,          // slot: it holds no erased record
    kTypeNotTold,        // slot; given: the first sector's byte 0 (-1: no sector to read)
    kUnknownType,        // given: the type asked for
    kSectorInUse,        // slot: the file using it (0: the directory); sector
    kAfterDirectoryEnd,  // slot: after the record that ends the directory
    kUndeletedDamaged,   // slot; damage: what would be wrong with the file back
    kSectorsTaken,       // name; sectors: those of its old place another file has
    kDirectorySize,      // given: the directory's bytes; limit: those its DOS's tracks hold
    kRecordDiffers,      // slot: the file's record is not the directory's
    kNoSuchSlot,         // slot: past the directory's slots
    kChainOffDisk,       // slot, name; sector: a pair that names no sector of the disk
    kChainRepeats,       // slot, name; sector: named twice
    kChainInDirectory,   // slot, name; sector: a directory sector
    kChainShared,        // slot, name; sector; limit: the other file's slot
  };
  Reason reason;
  ByteString name{};  // the file's name: 10 bytes, padded, where it has one
  ByteString label{};
  int slot = 0;  // from 1
  long given = 0;
  long limit = 0;
  int freeSectors = 0;
  int neededSectors = 0;
  int mode = 0;
  long t1 = 0, t2 = 0, t3 = 0;
  std::optional<RecordField> field{};
  std::optional<Problem> damage{};
  std::optional<int> damagedSlot{};  // the file the damage belongs to, if any
  std::optional<BasicStructureBreak> basicBreak{};
  std::optional<DateTime> date{};
  std::optional<layout::SectorAddress> sector{};
  std::vector<layout::SectorAddress> sectors{};
};

// The refusal for a person, e.g. "no room for GAME: it needs 12 sectors and
// 3 are free". Names and labels as listings show them.
std::string refusalMessage(const EditRefusal& refusal);

// ---- A new disk

enum class NewDiskDos { kSamdos, kMasterdos };

struct DiskFormat {
  NewDiskDos dos = NewDiskDos::kSamdos;
  // MasterDOS: the label, up to 10 bytes; none (or blank) is '*', no label.
  std::optional<ByteString> label;
  // MasterDOS: the disk's 16-bit serial at 252-253, low byte first. The DOS
  // makes one up; we take the caller's, 0 unless given, so that the same
  // call always makes the same disk.
  std::uint16_t serial = 0;
  // MasterDOS: the directory tracks, 4-39 (byte 255 holds them less 4).
  int directoryTracks = layout::kStandardDirectoryTracks;
};

// Every sector present and zero but, on MasterDOS, slot 0's label (210-219,
// padded with spaces), serial (252-253) and extra directory tracks (255:
// 0, for 4 tracks). No DOS file is on it, so it does not boot. Refuses a
// label on SAMDOS, one longer than 10 bytes, and one that would not read
// back as given, and directory tracks outside 4-39 or, on SAMDOS, other
// than 4.
std::variant<DiskImage, EditRefusal> formatDisk(const DiskFormat& format);

// ---- Writing a file

// A SAM file with its 9-byte header: BASIC, DATA, DATA$, CODE, SCREEN$,
// DRIVER APP or DRIVER BOOT (types 16-20, 22, 23).
struct NewFile {
  int type = layout::type::kCode;
  ByteString name;  // up to 10 bytes
  bool hidden = false;
  bool isProtected = false;
  ByteString body;  // the data after the header; at most 507,904 bytes
  // The load address: 16,384-540,671, the body ending by 540,672. None:
  // 23,765 for BASIC, 507,904 for SCREEN$, 32,768 for the rest.
  std::optional<long> start;
  std::optional<long> exec;     // CODE: 0-524,287; none: not run
  std::optional<long> autorun;  // BASIC: the line RUN from, 0-65,279; none: not run
  // BASIC: T1 (the lines and their 0xFF), T2 (and the numeric variables),
  // T3 (and the gap), T1 <= T2 <= T3 <= the body's length. None: all three
  // the body's length, a program with nothing after its lines.
  struct BasicAreas {
    long t1, t2, t3;
  };
  std::optional<BasicAreas> basicAreas;
  std::optional<int> screenMode;  // SCREEN$: 1-4, needed
  // DATA, DATA$: up to 10 bytes. Byte 221 holds its length with 0x20 for
  // DATA, 0x40 for DATA$, as real records have it.
  std::optional<ByteString> arrayName;
  bool mergeProtected = false;  // CODE only
  // The date and time saved (years 1980-2079); none writes none.
  std::optional<DateTime> date;
};

struct WriteOptions {
  // A file of the same name is erased first (in the new disk only, so a
  // refusal still leaves it where it was).
  bool replace = false;
  // A file of the same name stays, and the new one goes beside it (a
  // folder's two files of one name put back as they were).
  bool sameNameAllowed = false;
};

// The new disk and the slot (from 1) the change was made in.
struct EditedDisk {
  DiskImage disk;
  int slot = 0;
};
using EditResult = std::variant<EditedDisk, EditRefusal>;

// Writes the file: the chain from its header and body, the last sector's
// link 0, 0 and its unused bytes 0, and a record holding exactly the chain
// (count, first sector, map), the header's copy at 211-219, byte 220 0x20
// (CODE's merge-protect bit 1 as asked), the type's fields at 221-231,
// FF at 232-235, start, length, exec or auto-RUN line (FF FF FF for none)
// and date (FF at 245 for none). In slot 0 of a MasterDOS or BDOS disk the
// label and the DOS's other bytes stay the disk's. Refuses a bad field of
// the file before looking at the disk; then a damaged disk, a name taken,
// a full directory, too few free sectors.
EditResult writeFile(const DiskImage& disk, const NewFile& file, WriteOptions options = {});

// A file put back with the record it had: every byte of `record` kept but
// those of its chain (count, first sector, map), made anew, and a
// compressed SAVE's bits 3-2 of byte 220, cleared, since the body given is
// the expanded one. Every type with data goes back: the SAM's and the
// Spectrum's with a header in front of the body, the others as their body
// alone; SPECIAL and UNIDOS DIR files, whole sectors in map order without
// links, go back at the very sectors of their map, record whole, or are
// refused (kSectorsTaken) where another file has any of them. DIR entries
// (no data; their first sector is their own directory sector) go back too.
struct RestoredFile {
  ByteString record;  // 256 bytes
  ByteString body;    // as LOAD leaves it; its length what restoredBodyLength says
  // The first sector's 9 bytes as they were (their start may differ from
  // the record's on real files); none: a SAM file's is made from the
  // record's type, start and length, bytes 5-6 FF FF. A Spectrum file with
  // a header needs its own.
  std::optional<ByteString> header;
  // From 1: its old slot, used where it is free and no never-used slot
  // stands before it (that would end the directory in front of it, and the
  // DOS would not see the file); else the first free slot.
  std::optional<int> slot;
};
// The body's length a record needs: its recorded length, or for SPECIAL
// and UNIDOS DIR 512 bytes for each sector of its map; none for a type
// read to the end of its chain (any length) and for DIR entries (no body).
std::optional<long> restoredBodyLength(std::string_view record);
EditResult restoreFile(const DiskImage& disk, const RestoredFile& file, WriteOptions options = {});

// ---- A disk made again from what get recorded

// One file of the directory as get recorded it.
struct RebuiltFile {
  int slot = 0;       // from 1
  ByteString record;  // 256 bytes: the directory's own, or the disk is refused
  // What its sectors held in chain order after any 9-byte header: its body,
  // or a compressed SAVE's stored stream. None: the file is passed over and
  // its record is written erased (byte 0 cleared, the rest as recorded).
  // A DIR entry has no data: its record alone is written.
  std::optional<ByteString> body;
  std::optional<ByteString> header;  // the 9 bytes in front of it, for the types that have one
  std::vector<layout::SectorAddress> chain;  // the sectors read, in order
  // The last sector's link as stored (a DOS stops before it); 0, 0 ends.
  layout::SectorAddress lastLink = layout::kEndOfChain;
};

struct DiskRebuild {
  ByteString directory;  // every directory sector in slot order, as the disk held it
  std::vector<RebuiltFile> files;
};

struct RebuiltDisk {
  DiskImage disk;
  // Files whose body does not fill the sectors of their chain (changed
  // since): passed over, their records written erased; by slot, from 1.
  std::vector<int> unfitSlots;
};

// The disk the directory and the files describe: every sector zero and
// present, the directory as given (slot 0 tells the DOS and how many
// tracks it has), then each file's sectors where its chain names them with
// the same links: a chain's next sector, and the last sector's link as
// stored; SPECIAL and UNIDOS DIR as whole sectors. Refused whole: a
// directory that is not the size its DOS's tracks hold, a record that is
// not the directory's, a slot past the directory, and, among the files
// written, a chain that names a sector twice, off the disk or in the
// directory, or one that another file's chain names.
std::variant<RebuiltDisk, EditRefusal> rebuildDisk(const DiskRebuild& rebuild);

// ---- Erasing a file

// Erases the file as the DOS does: its record's byte 0 becomes 0 and the
// rest stays, so its sectors are free again. That gives no sector away, so
// a damaged disk is no refusal: the damaged file itself can be erased.
// Refuses a file not found.
// By its slot (from 1).
EditResult eraseFileInSlot(const DiskImage& disk, int slot);
// By its name: the first used record of that name in slot order, in any
// directory; a name longer than 10 bytes is refused as such.
EditResult eraseFile(const DiskImage& disk, const ByteString& name);

// ---- Bringing an erased file back

// Undoes an erase: the erased record in `slot` (from 1) gets its type back,
// `type` when given, else the type its first sector's header names. The
// flags of byte 0 (bit 5, protected, hidden) went with the erase and do not
// come back. Refuses a damaged disk; a slot holding no erased record, or
// standing after the end of the directory; a type that is none of the
// table's, or one that cannot be told; a sector of its map or its first
// sector used by a live file (or the directory); a name a live file has in
// its directory; and a file that would not load whole.
EditResult undeleteFile(const DiskImage& disk, int slot, std::optional<int> type = std::nullopt);

// ---- The label

// Sets the label of a MasterDOS (at most 10 bytes) or BDOS disk (at most
// 16), padded with blanks, or clears it with none: '*' on MasterDOS, byte
// 210 made 0 on BDOS, so that the disk still reads as its own DOS. Only
// slot 0's label bytes change, whatever the rest of the disk holds, damage
// included. Refuses a SAMDOS disk, a directory whose first sector is not
// whole, a blank label, one too long, a byte above 127, and one that would
// read back as no label.
EditResult setLabel(const DiskImage& disk, const std::optional<ByteString>& label);

}  // namespace samdsk::disk
