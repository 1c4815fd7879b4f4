#pragma once
// One SAM disk, whatever it was read from: 1,600 sectors of 512 bytes
// addressed by track byte and sector, each with what the container knew of
// it. A raw image holds every sector; an EDSK may lack some, hold one short
// or mark it with a CRC error. Those are facts about the disk, kept for the
// damage report, never failures.

#include <string>
#include <string_view>
#include <vector>

#include "disk/record/layout.hpp"

namespace samdsk::disk {

enum class SectorState {
  kPresent,   // all 512 bytes, as recorded
  kMissing,   // the container has no such sector, or no data for it
  kShort,     // fewer than 512 bytes stored; the rest read as zeros
  kCrcError,  // 512 bytes, but recorded with a CRC error
};

class DiskImage {
 public:
  // A disk with every sector missing.
  DiskImage();
  // A disk from 819,200 bytes in MGT order; bytes beyond the end are missing
  // sectors, bytes past 819,200 are ignored.
  static DiskImage fromMgtOrder(std::string_view bytes);
  // The same, keeping the bytes given rather than a copy of them.
  static DiskImage fromMgtOrder(std::string&& bytes);

  struct Sector {
    std::string_view bytes;  // always 512 bytes: zeros where nothing was stored
    SectorState state;
  };
  // The sector at a disk address; `address` must be on the disk.
  Sector sector(layout::SectorAddress address) const;

  // Stores a sector: `bytes` beyond 512 are ignored, fewer are padded with
  // zeros (the state is then at least kShort). A sector stored is one as a
  // DOS writes it: no longer held as found (below).
  void setSector(layout::SectorAddress address, std::string_view bytes, SectorState state);

  // Marks a sector its container holds as no DOS writes one: weak copies,
  // another size, status flags, or an ID whose cylinder or side is not the
  // track's. Its bytes read as any other's; it is kept as found.
  void holdAsFound(layout::SectorAddress address);
  // True for a sector a DOS may write a file into: all 512 bytes there,
  // no CRC error, and not held as found. A writer allocates no other.
  bool takesWrites(layout::SectorAddress address) const;

  // The whole disk in MGT order, missing sectors as zeros.
  const std::string& mgtBytes() const { return bytes_; }

 private:
  // 819,200 bytes in MGT order, every sector missing until marked.
  explicit DiskImage(std::string&& bytes);

  std::string bytes_;                // 819,200 bytes in MGT order
  std::vector<SectorState> states_;  // by MGT sector index
  std::vector<bool> heldAsFound_;    // by MGT sector index
};

}  // namespace samdsk::disk
