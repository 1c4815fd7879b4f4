#pragma once
// Writes files onto a disk image as MasterBASIC's SAVE stores them
// compressed: the 9-byte header with the expanded length, then the stored
// stream, in a chain only as long as the stream needs, and a record that
// says how the file was compressed.
//
// Independent of src/, as the whole test kit is: the program's expanders
// are tested and fuzzed against the files written here.

#include <optional>

#include "image_builder.hpp"

namespace samdsk::imaging {

enum class SaveCompression {
  kByteRuns,    // record byte 220 bits 3-2 = 01; any file
  kNibbleRuns,  // bits 3-2 = 11; SCREEN$ files
};

// Adds `file` compressed by `kind`: the header (type, the body's expanded
// length, the start) and the stream in a chain of ceil((9 + stream) / 510)
// sectors taken with the builder's allocation, the rest of the last sector
// zero; the record as ImageBuilder::addSamFile writes it, with the chain's
// sector count and map, byte 220 = 0x20 and the compression bits, and for a
// SCREEN$ (type 20) byte 221 = `screenMode` - 1. The slot is file.slot, else
// the first of slots 1-80 whose type and first name byte are both 0. Returns
// the slot. Throws std::invalid_argument when a SCREEN$ or nibble runs lack
// a screen mode 1-4 (or the body cannot be coded, see encodeNibbleRuns),
// std::runtime_error when the directory or the disk is full.
int addCompressedSave(ImageBuilder& image, const SamFile& file, SaveCompression kind,
                      std::optional<int> screenMode = std::nullopt);

}  // namespace samdsk::imaging
