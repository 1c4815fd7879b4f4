#pragma once
// Wraps a raw (MGT-order) SAM disk image in the other containers people
// keep disks in, for fixtures: the IMG order, SAD, EDSK (sectors in any
// order, some missing, short or marked with a CRC error), plain DSK, gzip
// and zip. Written from the formats' own layouts, independently of the
// program's readers and writers in src/ (zlib is the only code shared): an
// image the program reads back as the raw one checks its readers, and a
// layout both sides got wrong the same way could not.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image_builder.hpp"

namespace samdsk::imaging {

// All of side 0, then all of side 1.
std::string toImgOrder(std::string_view mgt);
// A 22-byte SAD header, then the sectors side by side.
std::string toSad(std::string_view mgt);

struct EdskOptions {
  bool plain = false;  // plain DSK: one track size, no stored lengths
  std::vector<int> sectorOrder{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // IDs in the order stored
  std::vector<SectorAddress> missing;                           // left out of their track
  std::vector<SectorAddress> crcErrors;                         // stored with ST1 and ST2 CRC bits
  std::vector<SectorAddress> shortSectors;  // stored with 256 of their 512 bytes
  int cylinders = 80;                       // as the disk block states them
  int storedTracks = 160;                   // track blocks actually written
};
std::string toEdsk(std::string_view mgt, const EdskOptions& options = {});

// gzip, deflated, with the original name given when not empty.
std::string gzipBytes(std::string_view data, std::string_view name = {});
// A zip archive of the members, each deflated (or stored when `stored`).
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& members,
                       bool stored = false);

// The raw image in one of the formats "mgt", "img", "sad", "edsk" or "dsk",
// gzipped when asked. Throws std::invalid_argument for another name.
std::string inContainer(std::string_view mgt, std::string_view format, bool gzip);

}  // namespace samdsk::imaging
