#pragma once
// Finds the SAM disks in a file's bytes, from their content alone: raw MGT
// and IMG images, SAD, EDSK and plain DSK, each bare or inside gzip, bzip2,
// xz, zip, 7z, rar, tar (also compressed) and lha, archives inside archives,
// archives of several images. Each kind is a reader that recognises its own
// magic and hands on what it unwrapped (format_module.hpp and
// containers/wrappers.hpp), so that a 7z holding a gzip holding an EDSK is
// no special case.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disk/containers/wrappers.hpp"
#include "disk/formats/format_table.hpp"
#include "disk/record/disk_image.hpp"
#include "disk/record/problems.hpp"

namespace samdsk::disk {

// Image files are read whole into memory to be decoded, no larger than this.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{256} << 20;
// Containers inside containers deeper than this are refused: each
// compression filter and each archive is one level.
inline constexpr int kMaxNesting = 4;

// Where in the file an image was found: the containers and the archive
// members on the way to it, outermost first (both empty for a bare image; a
// compressed file adds a container and no member).
struct ImagePlace {
  std::vector<Container> containers;  // outermost first
  std::vector<std::string> members;   // archive member names, outermost first
};

// What a format's reader keeps of the file beyond the disk it made of it,
// for the writers to write the file back as it stood (image_writers.hpp);
// opaque outside the formats.
class KeptImage;

struct DecodedImage {
  ImagePlace place;
  Format format;
  DiskImage disk;
  std::shared_ptr<const KeptImage> kept;  // none for a format that keeps nothing more
  // What is wrong with the file around the disk (a raw image cut short or
  // too long), for the disk's report (AnalysisOptions::imageProblems).
  std::vector<Problem> problems;
};

// An image, or a zip member that looked like one, that could not be decoded:
// `reason` says why ("not a SAM disk image", "truncated gzip data", ...).
struct DecodeFailure {
  ImagePlace place;
  std::string reason;
};

using DecodeOutcome = std::variant<DecodedImage, DecodeFailure>;

// The message for bytes that hold no SAM disk, and the start of that for an
// archive holding none ("no SAM disk image in the zip").
inline constexpr std::string_view kNotASamDiskImage = "not a SAM disk image";
inline constexpr std::string_view kNoImageInThe = "no SAM disk image in the ";

// True for a failure that says only that there is no image: the bytes do not
// claim to be one.
bool holdsNoImage(const DecodeFailure& failure);

// True for a name that claims an image by its ending (".mgt", ".img", ".sad",
// ".dsk", ".edsk"), also under ".gz", ".bz2" or ".xz", in any ASCII case.
bool nameClaimsImage(std::string_view name);

// Calls `each` once for every image found in `bytes`, in the order stored,
// and once with a failure for each that could not be read. A file that
// holds no image at all gives exactly one failure. Members of an archive
// that are not disk images and do not claim to be one by their names are
// passed over. Never throws for any input bytes.
void decodeImages(std::string_view bytes, const std::function<void(DecodeOutcome&&)>& each);
// The same for bytes given away: a raw image in them becomes its disk with
// no copy made.
void decodeImages(std::string&& bytes, const std::function<void(DecodeOutcome&&)>& each);

// The one image `bytes` hold. An archive of several is a failure that names them
// ("holds 2 disk images: A.MGT, B.DSK"); the image's own failure otherwise.
DecodeOutcome decodeOneImage(std::string_view bytes);

// How many bytes from a file's start beginsLikeContainer looks at: a tar's
// magic and checksum are in its first 512.
inline constexpr std::size_t kSignatureBytes = containers::kContainerMagicBytes;
// True when the bytes begin with the signature of a container or of an
// image format that has one (gzip, zip, 7z, ..., SAD, EDSK, DSK), whether or
// not the rest decodes. A raw image has no signature: it never begins like
// one.
bool beginsLikeContainer(std::string_view head);

}  // namespace samdsk::disk
