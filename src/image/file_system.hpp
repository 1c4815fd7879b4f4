#pragma once
// What the image reader needs of a file system: look a name up, open it for
// reading, read, set the read position back. Failures come back as classes;
// the reader turns them into error numbers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace samdsk {

enum class FileFailure {
  kNotFound,          // no entry of that name
  kPathNotFound,      // a directory on the path does not exist
  kAccessDenied,      // access refused; the entry is a directory
  kTooManyOpenFiles,  // no file handle left
  kInvalidDevice,     // no such device or unit
  kNotReady,          // the drive is not ready
  kMediumError,       // read fault, seek error, sector not found
  kWriteProtected,    // write protection, sharing or lock violation
  kDeviceFailure,     // any other failure of the device
};

// An open file, read-only.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  struct ReadResult {
    std::size_t count = 0;                // bytes delivered; fewer than asked at the end
    std::optional<FileFailure> failure;  // set when the medium failed
  };
  // Reads up to into.size() bytes at the read position and moves it on.
  virtual ReadResult read(std::span<std::uint8_t> into) = 0;

  // Sets the read position (0 or more).
  virtual std::optional<FileFailure> seek(std::uint64_t position) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The existence check: does an entry (file or directory) of this name exist?
  virtual std::optional<FileFailure> findEntry(std::string_view name) = 0;

  struct OpenResult {
    std::unique_ptr<ReadableFile> file;  // set on success
    std::optional<FileFailure> failure;
  };
  // Opens the named file for reading only; a directory is refused.
  virtual OpenResult openForReading(std::string_view name) = 0;
};

}  // namespace samdsk
