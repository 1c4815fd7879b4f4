#pragma once
// Writes a disk in each format samdsk reads: raw MGT and IMG order, SAD,
// EDSK and plain DSK, bare or gzipped, always in the SAM geometry (80
// cylinders, 2 sides, 10 sectors of 512 bytes). The same disk always gives
// the same bytes.
//
// What a format holds of a sector that is not all there:
//   EDSK      everything. A missing sector has no entry in its track; a short
//             one is stored with its bytes up to the last that is not zero
//             (1-511 of them: the rest reads back as zeros, as it did); one
//             with a CRC error has ST1 and ST2 bit 5 set. EDSK to EDSK loses
//             nothing.
//   DSK       missing sectors and CRC errors, as EDSK; every stored sector
//             has 512 bytes, so a short one is written with its zeros and
//             reads back whole.
//   MGT, IMG, SAD
//             nothing: every sector is 512 bytes as the disk holds them,
//             zeros for a missing one or for what a short one lacks, a CRC
//             error's bytes as read.
// sectorsNotKept counts what a format loses, for the caller to report.

#include <optional>
#include <string>
#include <string_view>

#include "disk/formats/decode_images.hpp"
#include "disk/record/disk_image.hpp"

namespace samdsk::disk {

struct OutputFormat {
  Format format = Format::kMgt;
  bool gzipped = false;
  friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// The format of a name: "mgt", "img", "sad", "edsk", "dsk", each also with
// ".gz" for gzipped ("edsk.gz"); none for any other.
std::optional<OutputFormat> outputFormatNamed(std::string_view name);
// Its name, as outputFormatNamed takes it.
std::string outputFormatName(OutputFormat format);

// The format a file's name asks for, by its ending in any ASCII case:
// ".mgt", ".img", ".sad", and ".dsk" for EDSK, each also followed by ".gz"
// for gzipped; none for any other ending.
std::optional<OutputFormat> outputFormatOfPath(std::string_view path);

// The format and container an image was read in, so that it can be written
// back as it was: none for one inside a zip (zips are not written) or in
// gzip inside gzip.
std::optional<OutputFormat> outputFormatOf(const DecodedImage& image);

// The disk's bytes in the format. Throws std::bad_alloc when memory runs
// out, and std::runtime_error when compression fails otherwise.
std::string writeImage(const DiskImage& disk, OutputFormat format);

// The sectors whose state a format cannot hold (see above), by state:
// writing the disk in it loses them.
struct SectorsNotKept {
  int missing = 0;    // written as zeros
  int shortened = 0;  // written with zeros for what was not stored
  int crcErrors = 0;  // written as read, the error unmarked
  bool any() const { return missing + shortened + crcErrors > 0; }
};
SectorsNotKept sectorsNotKept(const DiskImage& disk, Format format);

}  // namespace samdsk::disk
