#pragma once
// The damage analysis: every file read as a DOS loads it, and what the disk
// shows wrong with it. A file with a 9-byte header is read along its chain
// for the header and its recorded length, whatever its sector count says; a
// compressed SAVE until its stream ends; SPECIAL and UNIDOS DIR files are
// whole sectors in map order; any other file is its chain to the link 0, 0.
// The sector count and the sector map are bookkeeping: where they disagree
// with what was read, that is a warning, not damage. Damage is data: a
// broken chain is recorded and the reading goes on with the next file.
// Nothing here prints; problems carry fields, worded by the problem table.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_string.hpp"
#include "disk/record/directory.hpp"
#include "disk/record/disk_image.hpp"
#include "disk/record/problems.hpp"
#include "disk/screen/compressed_save.hpp"

namespace samdsk::disk {

// What reading a broken file on along its sector map gave: where its chain
// broke and the first sectors of its map, in map order, are the sectors the
// chain read, the map's next sectors are read on, 510 bytes each, until the
// length is reached.
struct Salvage {
  enum class Refusal {
    kNotBroken,          // the chain held: there is nothing to salvage
    kNoLength,           // the file has no recorded length to read to
    kCompressed,         // a compressed SAVE's stream cannot be pieced together so
    kMapDoesNotBegin,    // the map's first sectors are not the chain's
    kMapNamesDirectory,  // the map names a directory sector
  };
  std::optional<Refusal> refused;
  std::size_t bytesFromMap = 0;  // of the body, read from the map
  bool whole = false;            // the length was reached
};

struct FileReport {
  FileRecord record;
  // What was read as a DOS loads the file, header included: for a file with
  // a header, the header and its length (less where the chain broke); for a
  // compressed SAVE, the header and the stored stream.
  ByteString data;
  std::optional<ByteString> expanded;        // a compressed SAVE's body, expanded
  std::vector<layout::SectorAddress> chain;  // the sectors read, in order
  std::vector<Problem> problems;
  std::optional<Salvage> salvage;  // when asked for, for a damaged file
  // The length of the body as cat writes it: the record's where it gives
  // one, damaged or not; else the bytes read (whole sectors in map order,
  // or a chain to its end). None for a file with no data of its own (a DIR
  // entry, an erased record). Kept when the data is not.
  std::optional<long> bodyLength;

  // The file's body as LOAD leaves it in memory: a SAM file's data without
  // its 9-byte header, a compressed SAVE expanded; the whole data for other
  // types.
  std::string_view body() const;
  // The body as stored: a compressed SAVE's stream as it stands on the disk;
  // any other file's body.
  std::string_view storedBody() const;
  Compression compression() const;
  bool damaged() const;  // a problem of damage severity
};

struct DiskReport {
  Directory directory;
  std::vector<FileReport> files;  // one for each record of the directory, in slot order
  std::vector<Problem> problems;  // those that belong to no one file
  int freeSlots = 0;              // the directory's (Directory::freeSlots)
  int freeSectors = 0;            // those a new file could take (sectorsInUse)
  bool bootable = false;          // BOOT finds its mark in the first data sector

  bool damaged() const;      // any problem of damage severity
  bool hasWarnings() const;  // any warning
  // The free sectors' data, 510 bytes each, in KB of 1,024, rounded down.
  long freeKilobytes() const;
};

// True when any of the problems is damage.
bool anyDamage(const std::vector<Problem>& problems);

struct AnalysisOptions {
  // A file whose chain breaks is read on along its sector map where it can
  // be (see Salvage); its damage is reported all the same. Only files whose
  // data is kept are salvaged.
  bool salvage = false;
  // The files whose data (and expanded body) the report keeps: every file's
  // when not set. The rest are read and checked all the same, so that the
  // damage found is the same whatever is kept.
  std::function<bool(const FileRecord&)> keepsData{};
  // Called for every record in slot order once its file has been read and
  // checked on its own, its data still there: what is wrong with it
  // together with other files (a shared sector) is not found yet.
  std::function<void(const FileReport&)> eachRead{};
  // What the image's reader found wrong around the disk (a raw image cut
  // short or too long), reported first among the disk's own problems.
  std::vector<Problem> imageProblems{};
};

// Reads the directory and every file of the disk, and checks them.
DiskReport analyseDisk(const DiskImage& disk, const AnalysisOptions& options = {});

// By sector map bit: the sectors no new file may take. Those the DOS counts
// as used, the union of the maps of the report's files that `counts` (by
// index; every one not erased when not given), and on a MasterDOS disk with
// more than 4 directory tracks the extra directory sectors; to those we add
// every sector such a file's chain reads, so that a map that forgets one of
// them (a warning on real disks) cannot get a live sector given away; and
// every sector the image lacks, holds short or with a CRC error, since what
// is written there could not be read back.
std::vector<bool> sectorsInUse(const DiskImage& disk, const DiskReport& report,
                               const std::function<bool(std::size_t)>& counts = {});

// True when BOOT would run the disk: the first data sector is whole and
// holds the mark.
bool isBootable(const DiskImage& disk);

}  // namespace samdsk::disk
