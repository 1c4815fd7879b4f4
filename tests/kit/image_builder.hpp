#pragma once
// Builds raw SAM Coupe disk images for fixtures and samples: a directory of 80
// records and files laid out as chains of 512-byte sectors (510 data bytes,
// then the link pair). Images can be damaged on purpose in one line each.
//
// Part of the test kit, which is independent of src/: it includes none of
// the program's headers and links none of its code, and writes each record
// from its own table (record_layout.hpp). The program's readers are checked
// against what it builds, so a slip the two shared would pass every test.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basic_tokeniser.hpp"  // tokeniseBasic, for the BASIC files of a description

namespace samdsk::imaging {

// A sector named as on disk: track byte (128 and up for side 1) and sector 1..10.
struct SectorAddress {
  int track;
  int sector;
};

// A SAM file as a DOS saves it: a 9-byte header in front of the body, and
// a record holding the sector count, the sector address map, a copy of the
// header, the start, length, execution address or auto-RUN line, and a date.
struct SamFile {
  std::string name;
  int type = 19;  // 16 BASIC, 17 and 18 arrays, 19 CODE, 20 SCREEN$
  std::string body;
  long start = 32768;          // load address
  std::optional<long> exec;    // CODE: run address
  std::optional<int> autorun;  // BASIC: auto-RUN line
  // Day, month, year byte, hour, minute, as stored; none writes 0xFF.
  std::optional<std::array<int, 5>> date;
  bool hidden = false;
  bool isProtected = false;
  std::optional<int> slot;  // the slot (from 1) to use; the next free one otherwise
  int screenMode = 1;       // SCREEN$: its mode, 1-4, recorded at 221 as mode - 1

  // What real disks hold where a DOS is meant to write otherwise; no loader
  // minds any of it. Left at their defaults, the file is written as above.
  //
  // Added to the record's sector count (11-12): -1 counts one sector fewer
  // than the chain holds, as one disk tool writes; the map still matches the
  // chain.
  int sectorCountSkew = 0;
  // The nine bytes at 211-219 (nine zeros, another file's header); the
  // file's own header unless given.
  std::optional<std::string> headerCopy;
  // Bits 5-7 of the start page, in the header (byte 8) and the record (236):
  // left-over video-mode bits, 0x60 giving start page 0x61 for 32768.
  int startPageHighBits = 0;
  // The start the first sector's header gives where it differs from the
  // record's (236-238), as a packed program or a loader that moves itself
  // has it.
  std::optional<long> headerStart;
  // Header bytes 5-6, unused: FF FF as a DOS leaves them, other values on
  // some disks.
  std::array<int, 2> unusedHeaderBytes = {0xFF, 0xFF};
  // Bit 5 of the record's type byte (0x33 for CODE), while the header keeps
  // the plain type (0x13), as one real DOS wrote a CODE file.
  bool typeFlag = false;
  // Byte 220: 0x20 on most files real DOSes save.
  int recordFlags = 0;
  // BASIC: the program length T1, then T1 + numeric variables and that +
  // gap, as 221-229 record them; all three the body's length unless given.
  std::optional<std::array<long, 3>> programAreas;
  // Every one of the 1,560 bits of the sector map set, as on one real disk's
  // first file.
  bool mapClaimsWholeDisk = false;
};

// The 9 bytes a DOS writes in front of a SAM file's body: type, length mod
// 16384, start offset, bytes 5-6, length pages, start page (headerStart
// and the page bits taken into account).
std::string samFileHeader(const SamFile& file);

class ImageBuilder {
 public:
  // An empty, formatted disk: 819,200 zero bytes.
  ImageBuilder();

  // Byte offset of a sector (track byte, sector byte) in the image. Sector
  // bytes outside 1..10 reach past the track side as the disk format does;
  // throws std::out_of_range for a pair that lies in front of the image.
  static std::size_t sectorOffset(SectorAddress address);
  // Byte offset of directory record k (1..80); std::out_of_range otherwise.
  static std::size_t recordOffset(int record);
  // The bit of the sector address map (0..1559) that stands for a data
  // sector: sector 1 + i % 10 of linear track 4 + i / 10, side 1 counting on
  // from linear track 80. std::out_of_range for a directory sector or none.
  static int mapBit(SectorAddress address);

  // Directory record k: type, name (padded with spaces to 10 bytes, cut at
  // 10), first sector. The record then counts as taken for addFile, even
  // with type 0.
  ImageBuilder& setRecord(int record, int type, std::string_view name, SectorAddress first);

  // Writes `data` over the given sectors in order, 510 bytes each (the last
  // padded with zeros), linking each to the next and the last to (0, 0).
  // The sectors count as used from then on. Throws std::invalid_argument when
  // the data does not fit in them.
  ImageBuilder& writeChain(const std::vector<SectorAddress>& sectors, std::string_view data);

  // A whole file: the next free directory record, sectors taken in disk order
  // from the first unused data sector (side 1 of track 0 on), the chain
  // written. An empty file still takes one sector. Returns the record number
  // used; throws std::runtime_error when the directory or the disk is full.
  int addFile(std::string_view name, std::string_view data, int type = 10);

  // The first `count` unused data sectors in disk order, now marked used
  // (side 0 of tracks 0-3 is never handed out). Throws std::runtime_error
  // when the disk has fewer left.
  std::vector<SectorAddress> allocateSectors(int count);

  // A SAM file with its header and a full record (see SamFile). Returns the
  // slot used (from 1); throws std::runtime_error when the directory or the
  // disk is full.
  int addSamFile(const SamFile& file);

  // A file with no header of its own, OPENTYPE unless `type` says, as a
  // DOS writes it: the next free slot (or `slot`), its sectors taken as
  // addFile takes them, and a record holding the sector count, the first
  // sector, the sector map and the length (210, 212-213). Returns the slot.
  int addHeaderlessFile(std::string_view name, std::string_view data, int type = 10,
                        std::optional<int> slot = std::nullopt);

  // Byte offset of directory slot k (from 1) on a disk with more directory
  // tracks than four: slots from 81 on skip track 4 sector 1.
  static std::size_t slotOffset(int slot);
  // Directory tracks: 4 unless set; more (up to 39) gives a MasterDOS
  // directory of 20 x tracks - 2 slots. Set it before adding files.
  ImageBuilder& setDirectoryTracks(int tracks);
  // The disk label of MasterDOS (10 bytes; also records the directory
  // tracks) or BDOS (16 bytes, with its mark) in slot 1's record.
  ImageBuilder& setMasterDosLabel(std::string_view label);
  ImageBuilder& setBdosLabel(std::string_view label);
  // Bytes at an offset (0-255) of a slot's record.
  ImageBuilder& pokeRecord(int slot, int offset, std::string_view bytes);

  // From now on sectors are handed out as a DOS does, in sector map order:
  // side 0 from track 4 sector 1 on, then side 1 from track 0.
  ImageBuilder& allocateAsDos();

  // One byte at an offset; the image grows with zeros when it lies beyond.
  ImageBuilder& poke(std::size_t offset, std::uint8_t value);
  // Sets the link bytes (511, 512) of a sector.
  ImageBuilder& link(SectorAddress from, SectorAddress to);

  // Damage in one line each: cut the image to (or pad it with zeros to)
  // `length` bytes; invert all eight bits of one byte (std::out_of_range
  // beyond the image).
  ImageBuilder& truncate(std::size_t length);
  ImageBuilder& flipByte(std::size_t offset);

  const std::string& bytes() const { return bytes_; }

 private:
  // The slot given, else the first free one; std::runtime_error when the
  // directory is full.
  int slotFor(std::optional<int> slot) const;
  // Writes `data` at `offset`, growing the image with zeros where needed.
  void writeAt(std::size_t offset, std::string_view data);

  std::string bytes_;
  std::vector<bool> sectorUsed_;  // by linear sector index, directory area marked
  std::vector<bool> recordUsed_;  // by record number - 1
  int directoryTracks_ = 4;
  bool allocateAsDos_ = false;
};

// Builds an image from a short text description (see tools/mkimage.cpp for
// the format). Throws std::runtime_error with a line number on a bad line.
std::string buildImageFromDescription(std::string_view description, std::string_view baseDirectory);

}  // namespace samdsk::imaging
