#pragma once
// The readers the container stack is made of. A wrapper (gzip, zip) unwraps
// its members and hands each back to the stack; a format reader (EDSK, DSK,
// SAD, raw) turns bytes into a disk. Each first bids on the bytes: a cheap
// look at its magic (or, for raw images, the size) that says whether it is
// the one to read them. Readers report bytes they cannot read by throwing
// DecodeError with the reason; the stack turns it into a DecodeFailure.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "disk/containers.hpp"

namespace samdsk::disk::readers {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Member {
  std::string name;  // the zip member's name; empty for a gzip's content
  std::string bytes;
};

struct Wrapper {
  Container kind;
  bool (*bid)(std::string_view bytes);
  // Calls `each` for every member; a member that cannot be unwrapped is
  // handed on through `failed` with its name and the reason.
  void (*unwrap)(std::string_view bytes, const std::function<void(Member&&)>& each,
                 const std::function<void(std::string name, std::string reason)>& failed);
};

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
extern const Wrapper kGzipWrapper;
extern const Wrapper kZipWrapper;
extern const FormatReader kEdskReader;
extern const FormatReader kDskReader;
extern const FormatReader kSadReader;
extern const FormatReader kRawReader;

// Little-endian helpers over bytes that the caller has bounds-checked.
inline unsigned byteOf(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}
inline unsigned le16(std::string_view bytes, std::size_t at) {
  return byteOf(bytes, at) | byteOf(bytes, at + 1) << 8;
}

}  // namespace samdsk::disk::readers
