#pragma once
// The program's only access to the disk image: forms the file name from the
// user's answer, checks that the file exists, opens it read-only and hands out
// its bytes front to back, counting the 256-byte units consumed. It turns a
// track/sector pair into a byte position of the raw image, by the disk's
// layout. Failures are raised as error numbers; reading at or past the end of
// the image is not one.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/byte_string.hpp"
#include "image/file_system.hpp"

namespace samdsk {

class ImageReader {
 public:
  // No read asks the file system for more: one track side.
  static constexpr int kLargestReadBytes = 5120;

  explicit ImageReader(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

  // The name handed to the file system: answer + ".dsk", the first 255 bytes,
  // a-z made A-Z.
  static ByteString formFileName(std::string_view answer);

  // Forms the name, checks that it exists and opens it; raises 64 for '*' or
  // '?' (without asking the file system), 53 for a missing file, 75 for a
  // directory, and the number of any other failure class.
  void openImage(std::string_view answer);

  // The next n bytes (256, 512 or 5120), fewer or none where the image ends;
  // unitsRead grows by n / 256 either way. Raises the number of a medium
  // failure.
  ByteString readBytes(int n);

  int unitsRead() const { return unitsRead_; }

  // Byte position of a sector; may lie outside the image, even before it.
  static std::int64_t sectorPosition(int trackByte, int sectorByte);

  // The 512 bytes of a sector, fewer where the image ends, none in front of
  // it. Moves forward by reading the units on the way (in blocks of up to
  // 5,120 bytes, never past the sector's start), back by seeking.
  ByteString readSector(int trackByte, int sectorByte);

  // Closes the image; nothing when none is open.
  void closeImage();

  bool isOpen() const { return file_ != nullptr; }

 private:
  FileSystem& fileSystem_;
  std::unique_ptr<ReadableFile> file_;
  // Reads into.size() bytes (a whole number of units) at the read position,
  // or what the image still holds there; the count delivered.
  std::size_t readInto(std::span<std::uint8_t> into);

  int unitsRead_ = 0;
  // The read position: 256 x unitsRead after whole reads; it stays at the end
  // of the image once a read met it. Negative while it lies in front of the
  // image, where reads deliver nothing.
  std::int64_t position_ = 0;
  // Where the units on the way to a distant sector are read and dropped.
  std::array<std::uint8_t, kLargestReadBytes> discarded_{};
};

}  // namespace samdsk
