#include "image/image_reader.hpp"

#include <algorithm>

#include "common/ascii.hpp"
#include "common/failure.hpp"
#include "common/typed_line.hpp"
#include "disk/record/layout.hpp"

namespace samdsk {
namespace {

inline constexpr std::string_view kImageSuffix = ".dsk";
// Reads are counted in units of a directory record's size.
inline constexpr int kUnitBytes = layout::kRecordBytes;

// The one place where a failure class of the file system becomes the error
// number the trap reports. Only a missing file is 53.
int errorNumberFor(FileFailure failure) {
  switch (failure) {
    case FileFailure::kNotFound:
      return error::kImageNotFound;
    case FileFailure::kPathNotFound:
      return error::kPathNotFound;
    case FileFailure::kAccessDenied:
      return error::kAccessDenied;
    case FileFailure::kTooManyOpenFiles:
      return error::kTooManyFiles;
    case FileFailure::kInvalidDevice:
      return error::kInvalidDevice;
    case FileFailure::kNotReady:
      return error::kNotReady;
    case FileFailure::kMediumError:
      return error::kMediumError;
    case FileFailure::kWriteProtected:
      return error::kWriteProtected;
    case FileFailure::kDeviceFailure:
      return error::kDeviceFailure;
  }
  return error::kDeviceFailure;
}

void raiseIfFailed(const std::optional<FileFailure>& failure) {
  if (failure) raise(errorNumberFor(*failure));
}

}  // namespace

ByteString ImageReader::formFileName(std::string_view answer) {
  ByteString name(answer);
  name += kImageSuffix;
  if (name.size() > kMaxTypedBytes) name.resize(kMaxTypedBytes);
  for (char& c : name) c = ascii::toUpper(c);
  return name;
}

void ImageReader::openImage(std::string_view answer) {
  // At most one image is open; a new open starts from nothing, and a failed
  // one leaves none open.
  closeImage();
  const ByteString name = formFileName(answer);
  if (name.find_first_of("*?") != ByteString::npos) raise(error::kBadFileName);
  raiseIfFailed(fileSystem_.findEntry(name));
  FileSystem::OpenResult opened = fileSystem_.openForReading(name);
  raiseIfFailed(opened.failure);
  if (!opened.file) raise(error::kDeviceFailure);
  file_ = std::move(opened.file);
  unitsRead_ = 0;
  position_ = 0;
}

ByteString ImageReader::readBytes(int n) {
  // The bytes go straight into the string handed back.
  ByteString bytes(static_cast<std::size_t>(n), '\0');
  bytes.resize(readInto({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}));
  return bytes;
}

std::size_t ImageReader::readInto(std::span<std::uint8_t> into) {
  const auto n = static_cast<std::int64_t>(into.size());
  unitsRead_ += static_cast<int>(n / kUnitBytes);
  const std::int64_t start = position_;
  if (!file_ || start < 0) {
    // In front of the image there is nothing to deliver, and a read that
    // begins there delivers nothing at all (a sector is never shown with its
    // front cut off). The position moves on by n all the same, so that it
    // stays 256 x unitsRead; on reaching the image the file is set there.
    position_ = start + n;
    if (file_ && start < 0 && position_ >= 0) {
      raiseIfFailed(file_->seek(static_cast<std::uint64_t>(position_)));
    }
    return 0;
  }
  ReadableFile::ReadResult result = file_->read(into);
  raiseIfFailed(result.failure);
  const std::size_t count = std::min(result.count, into.size());
  // A short read means the image ended: the position stays at its end.
  position_ = start + static_cast<std::int64_t>(count);
  return count;
}

std::int64_t ImageReader::sectorPosition(int trackByte, int sectorByte) {
  return layout::mgtSectorOffset(trackByte, sectorByte);
}

ByteString ImageReader::readSector(int trackByte, int sectorByte) {
  const std::int64_t position = sectorPosition(trackByte, sectorByte);
  // Every sector position is a multiple of 512, so this division is exact,
  // also for positions in front of the image.
  const int unit = static_cast<int>(position / kUnitBytes);
  constexpr int kLargestReadUnits = kLargestReadBytes / kUnitBytes;
  while (unit > unitsRead_) {
    int units = std::min(unit - unitsRead_, kLargestReadUnits);
    // A block in front of the image ends where the image begins, so that
    // none of the image's own bytes are passed over unread. While the
    // position lies in front, it is 256 x unitsRead.
    if (unitsRead_ < 0) units = std::min(units, -unitsRead_);
    readInto(std::span(discarded_).first(static_cast<std::size_t>(units) * kUnitBytes));
  }
  if (unit < unitsRead_) {
    // Behind the read position: set the reader back. A position in front of
    // the image is only noted; the file is set when a read reaches it.
    if (file_ && position >= 0) raiseIfFailed(file_->seek(static_cast<std::uint64_t>(position)));
    position_ = position;
    unitsRead_ = unit;
  }
  return readBytes(layout::kSectorBytes);
}

void ImageReader::closeImage() {
  file_.reset();
}

}  // namespace samdsk
