/*
 * Builds EDSK disk images in memory, takes them apart again, and makes a set of unusual ones for
 * tests. samEdskLayout cuts a flat image into tracks and sectors, edskPatterns applies one named
 * change to a fresh layout at a time, and buildEdsk turns the layout into bytes; splitEdsk goes
 * the other way and also keeps the raw blocks. A track's place in the vector, cylinder * 2 + side,
 * ties it to its entry in the size table and to the order of the blocks, so tracks have to be
 * added in that order.
 */
#include "edsk_builder.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace samdsk::imaging {
namespace {

constexpr std::string_view kSignature = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
constexpr std::string_view kTrackSignature = "Track-Info\r\n";
constexpr std::size_t kUnit = 256;
constexpr std::size_t kTableAt = 0x34;
constexpr std::size_t kSector = 512;

// Going through unsigned char keeps bytes from 128 up from turning negative; at throws
// std::out_of_range past the end.
unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes.at(at));
}
std::size_t roundUp(std::size_t size) {
  // 104 becomes 256, 256 stays 256 and 0 stays 0.
  return (size + kUnit - 1) / kUnit * kUnit;
}

// The track's sector of ID `id`, the first listed.
EdskSector& sectorWithId(EdskLayout& layout, int cylinder, int side, int id) {
  // The reference points into the layout, so callers change the sector in place. The search goes
  // by ID and not by position, which lets it work on an interleaved track too.
  EdskTrack& track = layout.tracks.at(static_cast<std::size_t>(cylinder * 2 + side));
  for (EdskSector& sector : track.sectors) {
    if (sector.r == id) return sector;
  }
  throw std::invalid_argument("no such sector in the layout");
}

// Sectors of a track past the SAM's 80 cylinders, as a dump of a longer
// disk holds them: their own bytes, so that a lost one shows.
EdskTrack extraTrack(int cylinder, int side, int sectors) {
  EdskTrack track;
  track.cylinder = cylinder;
  track.side = side;
  for (int id = 1; id <= sectors; ++id) {
    // Size code 2 stands for 128 << 2 = 512 bytes, the length of the data. Sector 1 is filled with
    // 'b', sector 2 with 'c', and so on.
    track.sectors.push_back(
        {cylinder, side, id, 2, 0, 0, std::string(kSector, static_cast<char>('a' + id))});
  }
  return track;
}

// The patterns, each a change to a SAM disk's layout, placed on track 8 of
// side 0 (sector 5 for one sector) or past the SAM's tracks.
using Change = std::function<void(EdskLayout&)>;

// The tracks are added as 80/0, 80/1, 81/0, 81/1 to keep the table's order. The unformatted one
// needs its place as well, since 82 cylinders of two sides mean 164 entries.
void moreCylinders(EdskLayout& layout) {
  layout.cylinders = 82;
  layout.tracks.push_back(extraTrack(80, 0, 10));
  layout.tracks.push_back(extraTrack(80, 1, 10));
  layout.tracks.push_back(extraTrack(81, 0, 9));
  EdskTrack unformatted;
  unformatted.formatted = false;
  unformatted.cylinder = 81;
  unformatted.side = 1;
  layout.tracks.push_back(unformatted);
}
void extraSector(EdskLayout& layout) {
  // Track 16 in the vector is cylinder 8, side 0; the new sector comes after those already there.
  layout.tracks.at(16).sectors.push_back({8, 0, 0xF1, 2, 0, 0, std::string(kSector, 'F')});
}
void interleave(EdskLayout& layout) {
  for (EdskTrack& track : layout.tracks) {
    // Tracks past the SAM's cylinders and tracks without exactly ten sectors keep their order. The
    // lookup by id - 1 below needs the sectors to stand in order 1 to 10.
    if (track.cylinder >= 80 || track.sectors.size() != 10) continue;
    std::vector<EdskSector> skewed;
    for (int id : {1, 6, 2, 7, 3, 8, 4, 9, 5, 10}) {
      skewed.push_back(track.sectors.at(static_cast<std::size_t>(id - 1)));
    }
    track.sectors = std::move(skewed);
  }
}
void weakSector(EdskLayout& layout, int id) {
  EdskSector& sector = sectorWithId(layout, 8, 0, id);
  // Two differing copies of 512 bytes are stored while the size code still says 512; the surplus
  // length is what sets this apart from crcFlagged, whose status bytes are the same.
  sector.data = std::string(kSector, '\x11') + std::string(kSector, '\x22');
  sector.status1 = 0x20;
  sector.status2 = 0x20;
}
void crcFlagged(EdskLayout& layout, int id) {
  EdskSector& sector = sectorWithId(layout, 8, 0, id);
  sector.data = std::string(kSector, '\x33');
  sector.status1 = 0x20;
  sector.status2 = 0x20;
}
void oddSize(EdskLayout& layout, int id) {
  EdskSector& sector = sectorWithId(layout, 8, 0, id);
  // Size code 3 is 128 << 3 = 1024 bytes, so the code and the stored length agree.
  sector.n = 3;
  sector.data = std::string(2 * kSector, '\x44');
}
void otherId(EdskLayout& layout, int id) {
  EdskSector& sector = sectorWithId(layout, 8, 0, id);
  // The ID field claims cylinder 40 although the sector lies on cylinder 8; its sector number
  // stays as it was.
  sector.c = 40;
  sector.data = std::string(kSector, '\x55');
}
void deletedData(EdskLayout& layout, int id) {
  EdskSector& sector = sectorWithId(layout, 8, 0, id);
  sector.data = std::string(kSector, '\x66');
  sector.status2 = 0x40;
}
void unformattedTrack(EdskLayout& layout, int cylinder) {
  // Just side 0 of the cylinder is affected. Its sectors are gone afterwards, so sectorWithId
  // would throw for this track.
  EdskTrack& track = layout.tracks.at(static_cast<std::size_t>(cylinder * 2));
  track.formatted = false;
  track.sectors.clear();
}
void tail(EdskLayout& layout) {
  layout.tail = "Offset-Info\r\n";
  // The products pass 255 and wrap in the cast (37 * 7 = 259 becomes 3), but as 7 is odd the 64
  // bytes all differ.
  for (int k = 0; k < 64; ++k) layout.tail += static_cast<char>(k * 7);
}

}  // namespace

EdskLayout samEdskLayout(std::string_view mgt) {
  EdskLayout layout;
  for (int cylinder = 0; cylinder < 80; ++cylinder) {
    for (int side = 0; side < 2; ++side) {
      EdskTrack track;
      track.cylinder = cylinder;
      track.side = side;
      for (int id = 1; id <= 10; ++id) {
        // The flat image holds both sides of a cylinder before the next one: cylinder 1, side 0,
        // sector 1 starts at 20 * 512 = 10240.
        const std::size_t at =
            (static_cast<std::size_t>(cylinder) * 20 + static_cast<std::size_t>(side) * 10 +
             static_cast<std::size_t>(id - 1)) *
            kSector;
        // substr throws for a start past the end, so the start is held to the size; a short or
        // empty image then gives sectors filled up with zeros.
        std::string data(mgt.substr(std::min(at, mgt.size()), kSector));
        data.resize(kSector, '\0');
        track.sectors.push_back({cylinder, side, id, 2, 0, 0, std::move(data)});
      }
      layout.tracks.push_back(std::move(track));
    }
  }
  return layout;
}

std::string buildEdsk(const EdskLayout& layout) {
  std::string disk(kUnit, '\0');
  disk.replace(0, kSignature.size(), kSignature);
  // The creator has the 14 bytes from 0x22 up to the cylinder count at 0x30; a longer one is cut.
  std::string creator = layout.creator.substr(0, 14);
  disk.replace(0x22, creator.size(), creator);
  disk[0x30] = static_cast<char>(layout.cylinders);
  disk[0x31] = static_cast<char>(layout.sides);
  std::string blocks;
  for (std::size_t k = 0; k < layout.tracks.size(); ++k) {
    const EdskTrack& track = layout.tracks[k];
    // An unformatted track has no block, and its table entry stays 0.
    if (!track.formatted) continue;
    // 0x18 bytes and 8 for each sector, rounded up: up to 29 sectors fit in 256 bytes, and a 30th
    // makes it 512.
    std::string info(roundUp(0x18 + 8 * track.sectors.size()), '\0');
    info.replace(0, kTrackSignature.size(), kTrackSignature);
    info[0x10] = static_cast<char>(track.cylinder);
    info[0x11] = static_cast<char>(track.side);
    info[0x14] = static_cast<char>(track.sizeCode);
    info[0x15] = static_cast<char>(track.sectors.size());
    info[0x16] = static_cast<char>(track.gap3);
    info[0x17] = static_cast<char>(track.filler);
    std::string data;
    for (std::size_t i = 0; i < track.sectors.size(); ++i) {
      const EdskSector& sector = track.sectors[i];
      const std::size_t entry = 0x18 + 8 * i;
      info[entry] = static_cast<char>(sector.c);
      info[entry + 1] = static_cast<char>(sector.h);
      info[entry + 2] = static_cast<char>(sector.r);
      info[entry + 3] = static_cast<char>(sector.n);
      info[entry + 4] = static_cast<char>(sector.status1);
      info[entry + 5] = static_cast<char>(sector.status2);
      // The stored length is that of the data, whatever the size code says; a weak sector gives
      // 1024 = 0, 4.
      info[entry + 6] = static_cast<char>(sector.data.size() & 0xFF);
      info[entry + 7] = static_cast<char>(sector.data.size() >> 8);
      data += sector.data;
    }
    std::string block = info + data;
    block.resize(roundUp(block.size()), '\0');
    // The table counts in units of 256: ten sectors of 512 with their 256 bytes of info are 5376
    // bytes, entry 21. The entry is one byte, so a block can be at most 255 units long.
    disk[kTableAt + k] = static_cast<char>(block.size() / kUnit);
    blocks += block;
  }
  return disk + blocks + layout.tail;
}

EdskParts splitEdsk(std::string_view bytes) {
  if (bytes.size() < kUnit || bytes.substr(0, 16) != kSignature.substr(0, 16)) {
    throw std::invalid_argument("not an EDSK");
  }
  EdskParts parts;
  parts.diskBlock = std::string(bytes.substr(0, kUnit));
  // All 14 bytes are kept, so a shorter creator comes back with its zero padding.
  parts.layout.creator = std::string(bytes.substr(0x22, 14));
  parts.layout.cylinders = static_cast<int>(byteAt(bytes, 0x30));
  parts.layout.sides = static_cast<int>(byteAt(bytes, 0x31));
  const auto tracks = static_cast<std::size_t>(parts.layout.cylinders) *
                      static_cast<std::size_t>(parts.layout.sides);
  std::size_t at = kUnit;
  for (std::size_t k = 0; k < tracks; ++k) {
    const std::size_t size = byteAt(bytes, kTableAt + k) * kUnit;
    // Checked first because substr would quietly return a shorter block.
    if (at + size > bytes.size()) throw std::invalid_argument("a track block past the end");
    const std::string_view block = bytes.substr(at, size);
    at += size;
    // An unformatted track adds an empty block, so blocks and tracks share their index.
    parts.blocks.emplace_back(block);
    EdskTrack track;
    // Cylinder and side come from the place in the table, not from the bytes in the block. With no
    // sides there are no tracks, so the division is not reached.
    track.cylinder = static_cast<int>(k) / parts.layout.sides;
    track.side = static_cast<int>(k) % parts.layout.sides;
    track.formatted = size > 0;
    if (track.formatted) {
      if (block.substr(0, kTrackSignature.size()) != kTrackSignature) {
        throw std::invalid_argument("a track block without its signature");
      }
      track.sizeCode = static_cast<int>(byteAt(block, 0x14));
      track.gap3 = static_cast<int>(byteAt(block, 0x16));
      track.filler = static_cast<int>(byteAt(block, 0x17));
      const std::size_t count = byteAt(block, 0x15);
      // Sector data starts after the info rounded up as buildEdsk does it, and the sectors follow
      // one another by their stored lengths.
      std::size_t dataAt = roundUp(0x18 + 8 * count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 0x18 + 8 * i;
        EdskSector sector;
        sector.c = static_cast<int>(byteAt(block, entry));
        sector.h = static_cast<int>(byteAt(block, entry + 1));
        sector.r = static_cast<int>(byteAt(block, entry + 2));
        sector.n = static_cast<int>(byteAt(block, entry + 3));
        sector.status1 = static_cast<int>(byteAt(block, entry + 4));
        sector.status2 = static_cast<int>(byteAt(block, entry + 5));
        const std::size_t length = byteAt(block, entry + 6) | byteAt(block, entry + 7) << 8;
        if (dataAt + length > block.size())
          throw std::invalid_argument("sector data past its block");
        sector.data = std::string(block.substr(dataAt, length));
        dataAt += length;
        track.sectors.push_back(std::move(sector));
      }
    }
    parts.layout.tracks.push_back(std::move(track));
  }
  // What follows the last track's block is the tail, empty if there is nothing.
  parts.layout.tail = std::string(bytes.substr(at));
  return parts;
}

std::vector<EdskPattern> edskPatterns(std::string_view mgt) {
  const std::vector<std::pair<std::string, Change>> changes = {
      {"82-cylinders", moreCylinders},
      {"extra-sector-f1", extraSector},
      {"interleave", interleave},
      {"weak-sector", [](EdskLayout& l) { weakSector(l, 5); }},
      {"crc-flagged", [](EdskLayout& l) { crcFlagged(l, 5); }},
      {"odd-size", [](EdskLayout& l) { oddSize(l, 5); }},
      {"other-id", [](EdskLayout& l) { otherId(l, 5); }},
      {"deleted-data", [](EdskLayout& l) { deletedData(l, 5); }},
      {"unformatted-track", [](EdskLayout& l) { unformattedTrack(l, 8); }},
      {"tail", tail},
      {"all-at-once",
       [](EdskLayout& l) {
         // interleave comes first, while track 8 still has ten sectors; after extraSector it would
         // be skipped. The single-sector changes use IDs 5 to 9 so that none undoes another, and
         // the unformatted track is cylinder 9 because cylinder 8 holds them.
         interleave(l);
         moreCylinders(l);
         extraSector(l);
         weakSector(l, 5);
         crcFlagged(l, 6);
         oddSize(l, 7);
         otherId(l, 8);
         deletedData(l, 9);
         unformattedTrack(l, 9);
         tail(l);
         l.creator = "a dumper 1.0";
       }},
  };
  std::vector<EdskPattern> patterns;
  for (const auto& [name, change] : changes) {
    // Starting from a new layout keeps one pattern's change out of the next.
    EdskLayout layout = samEdskLayout(mgt);
    change(layout);
    patterns.push_back({name, buildEdsk(layout)});
  }
  return patterns;
}

}  // namespace samdsk::imaging
