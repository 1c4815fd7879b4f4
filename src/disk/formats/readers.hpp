#pragma once
// The format readers the container stack is made of, beside the wrappers
// (containers/wrappers.hpp) that unwrap gzip and zip and hand each member
// back to the stack: a format reader (EDSK, DSK, SAD, raw) turns bytes into
// a disk. Each first bids on the bytes: a cheap look at its magic (or, for
// raw images, the size) that says whether it is the one to read them.
// Readers report bytes they cannot read by throwing DecodeError with the
// reason; the stack turns it into a DecodeFailure.

#include <string>
#include <string_view>

#include "disk/containers/wrappers.hpp"
#include "disk/formats/decode_images.hpp"

namespace samdsk::disk::readers {

using containers::byteOf;
using containers::DecodeError;
using containers::le16;

// What a format reader makes of the bytes.
struct ReadDisk {
  Format format;  // the format the bytes turned out to be
  DiskImage disk;
};

struct FormatReader {
  bool (*bid)(std::string_view bytes);
  // The disk the bytes hold. `owned`, when not null, holds those same bytes
  // and is the reader's to take: a raw image becomes the disk without a
  // copy.
  ReadDisk (*read)(std::string_view bytes, std::string* owned);
};

// The readers, each in a file of its own.
extern const FormatReader kEdskReader;
extern const FormatReader kDskReader;
extern const FormatReader kSadReader;
extern const FormatReader kRawReader;

}  // namespace samdsk::disk::readers
