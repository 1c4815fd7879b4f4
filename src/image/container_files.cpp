/*
 * Sits between a file system and its caller and swaps a file's bytes for decoded ones at open
 * time. An open peeks at the first bytes, reads the rest only if they look like a container, and
 * either returns an in-memory file over the decoded image or rewinds the original. When the whole
 * contents are already at hand, the same choice is made once, between the caller's file system and
 * an in-memory one. In-memory files share one immutable buffer, each with its own read position.
 */
#include "image/container_files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <variant>

#include "disk/formats/decode_images.hpp"

namespace samdsk {
namespace {

// No container larger than this is read into memory.
constexpr std::size_t kMaxContainerBytes = disk::kMaxImageFileBytes;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

class MemoryFile : public ReadableFile {
 public:
  explicit MemoryFile(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  ReadResult read(std::span<std::uint8_t> into) override {
    // Testing the position first keeps the unsigned subtraction from wrapping when a seek went
    // past the end; such a read delivers 0 bytes and is no failure.
    const std::size_t count =
        position_ >= bytes_->size() ? 0 : std::min(into.size(), bytes_->size() - position_);
    std::memcpy(into.data(), bytes_->data() + position_, count);
    position_ += count;
    return {count, std::nullopt};
  }

  std::optional<FileFailure> seek(std::uint64_t position) override {
    // Clamped before the cast, so that where size_t is narrower than 64 bits a huge position stays
    // huge instead of wrapping to a small one.
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, SIZE_MAX));
    return std::nullopt;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::size_t position_ = 0;
};

class MemoryFileSystem : public FileSystem {
 public:
  explicit MemoryFileSystem(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  std::optional<FileFailure> findEntry(std::string_view) override { return std::nullopt; }
  OpenResult openForReading(std::string_view) override {
    return {std::make_unique<MemoryFile>(bytes_), std::nullopt};
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

// Up to `count` bytes from the file's read position (fewer at its end);
// none when reading failed.
std::optional<std::string> readAtMost(ReadableFile& file, std::size_t count) {
  std::string bytes;
  // The buffer grows one chunk at a time, so a small file never costs the full `count`. For
  // 150,000 bytes the reads ask for 65,536, 65,536 and 18,928.
  while (bytes.size() < count) {
    const std::size_t filled = bytes.size();
    const std::size_t want = std::min(kReadChunk, count - filled);
    bytes.resize(filled + want);
    const ReadableFile::ReadResult got =
        file.read({reinterpret_cast<std::uint8_t*>(bytes.data()) + filled, want});
    if (got.failure) return std::nullopt;
    // Cuts off the zero bytes that the resize added and the read did not fill.
    bytes.resize(filled + got.count);
    if (got.count < want) break;
  }
  return bytes;
}

class ContainerReadingFileSystem : public FileSystem {
 public:
  explicit ContainerReadingFileSystem(std::unique_ptr<FileSystem> inner)
      : inner_(std::move(inner)) {}

  std::optional<FileFailure> findEntry(std::string_view name) override {
    return inner_->findEntry(name);
  }

  OpenResult openForReading(std::string_view name) override {
    OpenResult opened = inner_->openForReading(name);
    // A failed open goes back with the inner failure unchanged.
    if (!opened.file) return opened;
    ReadableFile& file = *opened.file;
    std::optional<std::string> bytes = readAtMost(file, disk::kSignatureBytes);
    if (bytes && disk::beginsLikeContainer(*bytes)) {
      // One byte past the largest container tells that the file is larger.
      std::optional<std::string> rest = readAtMost(file, kMaxContainerBytes + 1 - bytes->size());
      if (rest && bytes->size() + rest->size() <= kMaxContainerBytes) {
        *bytes += *rest;
        disk::DecodeOutcome outcome = disk::decodeOneImage(*bytes);
        if (auto* image = std::get_if<disk::DecodedImage>(&outcome)) {
          // The temporary file system dies here, but the returned file shares ownership of the
          // bytes.
          return MemoryFileSystem(image->disk.mgtBytes()).openForReading(name);
        }
      }
    }
    // Not a container after all: the file itself, from its start.
    if (auto failure = file.seek(0)) return {nullptr, failure};
    return opened;
  }

 private:
  std::unique_ptr<FileSystem> inner_;
};

}  // namespace

std::unique_ptr<FileSystem> makeContainerReadingFileSystem(std::unique_ptr<FileSystem> inner) {
  return std::make_unique<ContainerReadingFileSystem>(std::move(inner));
}

std::unique_ptr<FileSystem> makeMemoryFileSystem(std::string bytes) {
  return std::make_unique<MemoryFileSystem>(std::move(bytes));
}

ImageFileSystem fileSystemOfImage(std::string_view contents,
                                  std::unique_ptr<FileSystem> fileItself) {
  ImageFileSystem result;
  disk::DecodeOutcome outcome = disk::decodeOneImage(contents);
  if (auto* failure = std::get_if<disk::DecodeFailure>(&outcome)) {
    result.failure = std::move(failure->reason);
    return result;
  }
  auto& image = std::get<disk::DecodedImage>(outcome);
  // Both tests are needed: an MGT image inside a gzip has the right format, yet its file holds
  // compressed bytes.
  if (image.format == disk::Format::kMgt && image.place.containers.empty()) {
    result.fileSystem = std::move(fileItself);
  } else {
    result.fileSystem = makeMemoryFileSystem(image.disk.mgtBytes());
  }
  return result;
}

}  // namespace samdsk
