#pragma once
// What one image format's module gives the stack of readers
// (decode_images.hpp) and the writers (image_writers.hpp): a bid on the
// bytes, the read, and the write. Each module is one file, and one row of
// the format table (format_table.hpp) registers it. A bid is a cheap look at
// the format's signature (or, for raw images, the size) that says whether
// the module is the one to read the bytes. Readers report bytes they cannot
// read by throwing DecodeError with the reason; the stack turns it into a
// DecodeFailure.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/containers/wrappers.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/formats/format_table.hpp"
#include "disk/formats/image_writers.hpp"
#include "disk/record/disk_image.hpp"
#include "disk/record/problems.hpp"

namespace samdsk::disk {

// What a reader kept of the file it read, beyond the disk it made of it:
// a format whose files hold more than a SAM disk (EDSK, DSK) keeps them, so
// that its file is written back as it stood.
class KeptImage {
 public:
  KeptImage() = default;
  KeptImage(const KeptImage&) = delete;
  KeptImage& operator=(const KeptImage&) = delete;
  virtual ~KeptImage() = default;

  // The file again in `format`, as it stood but for the sectors of
  // `changed` that differ from what was read, which are as `changed` holds
  // them; none when the format cannot hold the file as it stood.
  virtual std::optional<std::string> writeAs(Format format, const DiskImage& changed) const = 0;
  // True when writeAs gives the file in `format` (for a disk as read).
  virtual bool keptIn(Format format) const = 0;
  // What the file holds beyond the SAM disk (the counts of kinds beyond
  // the states of its sectors).
  virtual SectorsNotKept beyond() const = 0;
};

namespace formats {

using containers::byteOf;
using containers::DecodeError;
using containers::le16;

// What a format reader makes of the bytes.
struct ReadDisk {
  Format format;  // the format the bytes turned out to be
  DiskImage disk;
  std::shared_ptr<const KeptImage> kept = nullptr;  // none when the disk is all there is
  // What is wrong with the file around the disk: a raw image cut short or
  // too long.
  std::vector<Problem> problems{};
};

struct FormatModule {
  // True for a format known by a signature: the stack tries those before the
  // ones known by their size alone, and only they make a file begin like a
  // container.
  bool hasSignature;
  // Null where another module reads the format (the raw reader tells MGT
  // from IMG order).
  bool (*bid)(std::string_view bytes);
  // The disk the bytes hold. `owned`, when not null, holds those same bytes
  // and is the reader's to take: a raw image becomes the disk without a
  // copy.
  ReadDisk (*read)(std::string_view bytes, std::string* owned);
  // The disk in the format, always in the SAM geometry; the same disk always
  // gives the same bytes.
  std::string (*write)(const DiskImage& disk);
};

// The disk's sectors in IMG order, all of side 0 and then all of side 1:
// a raw IMG image, and the body of a SAD one (raw_format.cpp).
std::string imgOrder(const DiskImage& disk);

}  // namespace formats
}  // namespace samdsk::disk
