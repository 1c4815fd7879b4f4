#pragma once
// Finds the SAM disks in a file's bytes, from their content alone: raw MGT
// and IMG images, SAD, EDSK and plain DSK, each bare or inside gzip and zip,
// zips inside zips, zips of several images. Each kind is a small reader that
// recognises its own magic and hands on what it unwrapped (format_module.hpp
// and containers/wrappers.hpp), so that a zip holding a gzip holding an EDSK
// is no special case.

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
// Archives inside archives deeper than this are refused.
inline constexpr int kMaxNesting = 8;

// Where in the file an image was found: the zip members on the way to it,
// outermost first (empty for a file that is no zip).
struct ImagePlace {
  std::vector<Container> containers;  // outermost first
  std::vector<std::string> members;   // zip member names, outermost first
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

// The message for bytes that hold no SAM disk.
inline constexpr std::string_view kNotASamDiskImage = "not a SAM disk image";

// Calls `each` once for every image found in `bytes`, in the order stored,
// and once with a failure for each that could not be read. A file that
// holds no image at all gives exactly one failure. Members of a zip that are
// not disk images are passed over. Never throws for any input bytes.
void decodeImages(std::string_view bytes, const std::function<void(DecodeOutcome&&)>& each);
// The same for bytes given away: a raw image in them becomes its disk with
// no copy made.
void decodeImages(std::string&& bytes, const std::function<void(DecodeOutcome&&)>& each);

// The one image `bytes` hold. A zip of several is a failure that names them
// ("holds 2 disk images: A.MGT, B.DSK"); the image's own failure otherwise.
DecodeOutcome decodeOneImage(std::string_view bytes);

// How many bytes from a file's start beginsLikeContainer looks at.
inline constexpr std::size_t kSignatureBytes = 64;
// True when the bytes begin with the signature of a container or of an
// image format that has one (gzip, zip, SAD, EDSK, DSK), whether or not the
// rest decodes. A raw image has no signature: it never begins like one.
bool beginsLikeContainer(std::string_view head);

}  // namespace samdsk::disk
