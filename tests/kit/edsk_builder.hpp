#pragma once
// EDSK files track by track, for fixtures of what real EDSKs hold beyond a
// SAM disk: more cylinders, extra and odd-sized sectors, skewed IDs, weak
// copies, status flags, unformatted tracks and bytes after the last track.
// A layout is built into a file, and a file parsed back into its layout and
// its raw track blocks, so that a test can compare two files track by
// track.
//
// Part of the test kit, independent of src/: written from the EDSK layout
// itself (disk block, track table, track info, 8-byte sector entries), so
// that the program's reader and writer are checked against a parse that
// cannot share their mistakes.

#include <string>
#include <string_view>
#include <vector>

namespace samdsk::imaging {

// One sector entry and the bytes stored for it.
struct EdskSector {
  int c = 0;
  int h = 0;
  int r = 1;         // the ID
  int n = 2;         // 128 << n bytes
  int status1 = 0;   // ST1
  int status2 = 0;   // ST2
  std::string data;  // as stored: its length is the entry's stored length
};

struct EdskTrack {
  bool formatted = true;  // false: table byte 0, no block
  int cylinder = 0;
  int side = 0;
  int sizeCode = 2;
  int gap3 = 0x4E;
  int filler = 0xE5;
  std::vector<EdskSector> sectors;  // in physical order
};

struct EdskLayout {
  std::string creator = "samdsk tests";  // at most 14 bytes
  int cylinders = 80;
  int sides = 2;
  std::vector<EdskTrack> tracks;  // c0h0, c0h1, c1h0 ...
  std::string tail;               // after the last track block
};

// The SAM disk of a raw MGT-order image (819,200 bytes) as a DOS formats
// it: 80 cylinders, 2 sides, IDs 1-10 in order, N = 2.
EdskLayout samEdskLayout(std::string_view mgt);
// The file: disk block, table, one block a formatted track (info rounded
// to 256 bytes, data in list order, the block rounded to 256), the tail.
std::string buildEdsk(const EdskLayout& layout);

// A file split as its table says: the disk block, each track's raw block
// (empty for an unformatted one) with its parse, and what follows.
struct EdskParts {
  std::string diskBlock;
  std::vector<std::string> blocks;
  EdskLayout layout;
};
// Throws std::invalid_argument for bytes that are no EDSK.
EdskParts splitEdsk(std::string_view bytes);

// A SAM EDSK holding one pattern of what real dumps hold, all placed on
// sectors no file of the disk uses (track 8 of side 0, and past it).
struct EdskPattern {
  std::string name;
  std::string bytes;
};
// Each of: 82 cylinders, an extra sector F1, an interleave 1,6,2,7,..., a
// weak sector stored twice, a CRC-flagged sector, a sector of 1,024 bytes,
// a sector whose ID names another cylinder, one of deleted data (ST2 0x40),
// an unformatted track, and a
// tail after the last track; all of them on one disk last. `mgt` is the
// disk, and its track 8 of side 0 must be free.
std::vector<EdskPattern> edskPatterns(std::string_view mgt);

}  // namespace samdsk::imaging
