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
//             nothing: a file read as EDSK or DSK is written back as it stood
//             (every track, the creator, what follows the last track), only
//             the sectors changed since put in.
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
#include <vector>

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
// those of the format table (".mgt" and ".dsk" for raw MGT, ".edsk" for
// EDSK, ...), each also followed by ".gz" for gzipped; none for any other.
std::optional<OutputFormat> outputFormatOfPath(std::string_view path);

// The format and container an image was read in, so that it can be written
// back as it was: none for one inside a zip (zips are not written) or in
// gzip inside gzip.
std::optional<OutputFormat> outputFormatOf(const DecodedImage& image);

// The disk's bytes in the format. Throws std::bad_alloc when memory runs
// out, and std::runtime_error when compression fails otherwise.
std::string writeImage(const DiskImage& disk, OutputFormat format);
// The same for a disk read from a file whose reader kept it (`kept`, may be
// null): where the format can hold the file as it stood, it is written so,
// with the sectors the disk changed since put in.
std::string writeImage(const DiskImage& disk, const KeptImage* kept, OutputFormat format);

// True when the path ends in ".gz", in any ASCII case.
bool gzippedPath(std::string_view path);

// Every ending of a container or a format a file's name may carry: ".gz",
// ".tar", ".7z" and the others of kContainerEndings, ".mgt", ".dsk", ".img",
// ".sad", ".edsk".
std::vector<std::string_view> imageFileEndings();

// What writing a disk in a format loses: the sectors whose state it cannot
// hold (see above), by state, and what a file read held beyond the SAM disk
// and the format cannot keep.
struct SectorsNotKept {
  int missing = 0;    // written as zeros
  int shortened = 0;  // written with zeros for what was not stored
  int crcErrors = 0;  // written as read, the error unmarked
  // Beyond the SAM disk:
  int extraSectors = 0;    // on the SAM's tracks, not among its 1,600 (another ID, a second copy)
  int extraCylinders = 0;  // cylinders past 80 holding any sector
  int otherIds = 0;        // SAM sectors whose C or H is not the track's
  int flagged = 0;         // SAM sectors with status flags other than a CRC error
  int weakCopies = 0;      // SAM sectors stored with more bytes than their size
  int oddSizes = 0;        // SAM sectors whose size is not 512 bytes
  bool any() const {
    return missing + shortened + crcErrors + extraSectors + extraCylinders + otherIds + flagged +
               weakCopies + oddSizes >
           0;
  }
};
SectorsNotKept sectorsNotKept(const DiskImage& disk, Format format);
// The same for a disk as read, with what its reader kept of the file.
SectorsNotKept sectorsNotKept(const DiskImage& disk, const KeptImage* kept, Format format);

}  // namespace samdsk::disk
