// The image file on Linux. Names come from the user as code page 437 bytes,
// with '/' or '\' between their parts, and are matched part by part against
// the entries of each directory without regard to ASCII letter case, the way
// a DOS file system matches them: an entry whose name is exactly the part
// wins, else the first matching entry in byte order. Bytes 128 and up are
// code page 437 characters and stand for their UTF-8 on disk.
//
// The image is only ever opened read-only. Only regular files (and block
// devices, which read like an image) are opened; a directory is refused as
// access denied, and a FIFO, socket or character device as an invalid device,
// before it is opened, so that a name bound to a pipe or a terminal can never
// leave the program waiting.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.hpp"
#include "host/cp437.hpp"
#include "host/host.hpp"
#include "host/image_files.hpp"
#include "image/file_system.hpp"

namespace samdsk {
namespace {

// What a missing name means where it was looked up: the last part of the name
// is the file itself; any earlier part is a directory on the path.
enum class NameRole { kLastPart, kEarlierPart };

// The one place where an errno becomes a failure class.
FileFailure failureFromErrno(int errorCode, NameRole role) {
  switch (errorCode) {
    case ENOENT:
      return role == NameRole::kLastPart ? FileFailure::kNotFound : FileFailure::kPathNotFound;
    case ENOTDIR:
      return FileFailure::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileFailure::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return FileFailure::kTooManyOpenFiles;
    case EIO:
      return FileFailure::kMediumError;
    case ENXIO:
    case ENODEV:
      return FileFailure::kInvalidDevice;
    case EROFS:
    case ETXTBSY:
      return FileFailure::kWriteProtected;
    default:
      return FileFailure::kDeviceFailure;
  }
}

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// The parts of a name; empty parts (from "//" or a separator at either end)
// name nothing and are dropped.
std::vector<std::string_view> splitParts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isSeparator(name[i])) {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// A part as it would be spelt on disk: ASCII bytes as themselves, bytes 128
// and up as the UTF-8 of their code page 437 character.
std::string diskSpelling(std::string_view part) {
  std::string spelt;
  for (char c : part) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      spelt += c;
    } else {
      spelt += cp437::toUtf8(byte);
    }
  }
  return spelt;
}

std::string joinPath(const std::string& directory, std::string_view entry) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += entry;
  return joined;
}

struct Lookup {
  std::optional<std::string> entry;  // the name on disk, when one matched
  std::optional<int> errorCode;      // the directory could not be searched
};

// The entry of `directory` that `part` names.
Lookup findInDirectory(const std::string& directory, std::string_view part) {
  // No name on disk holds a zero byte, so such a part names nothing (and must
  // never reach a system call, which would cut it short).
  if (part.find('\0') != std::string_view::npos) return {};
  const std::string spelt = diskSpelling(part);

  struct stat status {};
  if (::lstat(joinPath(directory, spelt).c_str(), &status) == 0) return {spelt, std::nullopt};
  // A part too long for any name simply has no entry.
  if (errno != ENOENT && errno != ENAMETOOLONG) return {std::nullopt, errno};

  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), &::closedir);
  if (!listing) return {std::nullopt, errno};
  std::optional<std::string> best;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(listing.get());
    if (found == nullptr) {
      if (errno != 0) return {std::nullopt, errno};
      break;
    }
    const std::string_view candidate = found->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (ascii::equalIgnoringCase(candidate, spelt) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  return {best, std::nullopt};
}

struct Resolved {
  std::string path;                    // the path on disk, when every part was found
  std::optional<FileFailure> failure;  // why not
};

// Walks the name part by part from the root or the working directory. "."
// and ".." keep their usual meaning; every other part is matched against its
// directory's entries.
Resolved resolve(std::string_view name) {
  const std::vector<std::string_view> parts = splitParts(name);
  std::string path = (!name.empty() && name.front() == '/') ? "/" : ".";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const NameRole role = i + 1 == parts.size() ? NameRole::kLastPart : NameRole::kEarlierPart;
    const std::string_view part = parts[i];
    if (part == "." || part == "..") {
      path = joinPath(path, part);
    } else {
      const Lookup lookup = findInDirectory(path, part);
      if (lookup.errorCode) return {{}, failureFromErrno(*lookup.errorCode, role)};
      if (!lookup.entry) return {{}, failureFromErrno(ENOENT, role)};
      path = joinPath(path, *lookup.entry);
    }
    if (role == NameRole::kEarlierPart) {
      struct stat status {};
      if (::stat(path.c_str(), &status) != 0) return {{}, failureFromErrno(errno, role)};
      if (!S_ISDIR(status.st_mode)) return {{}, failureFromErrno(ENOTDIR, role)};
    }
  }
  return {path, std::nullopt};
}

// Which kinds of entry may be opened as an image.
std::optional<FileFailure> refusalFor(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return failureFromErrno(EISDIR, NameRole::kLastPart);
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return std::nullopt;
  // A pipe, a socket or a character device is no disk image: reading it
  // could wait forever, and it cannot be set back to an earlier sector.
  return failureFromErrno(ENXIO, NameRole::kLastPart);
}

class PosixFile : public ReadableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Reads until the span is full or the file ends: a short read from the
  // system is not the end of the image, and a signal is no failure.
  ReadResult read(std::span<std::uint8_t> into) override {
    std::size_t total = 0;
    while (total < into.size()) {
      const ssize_t got = ::read(fd_, into.data() + total, into.size() - total);
      if (got < 0) {
        if (errno == EINTR) continue;
        return {total, failureFromErrno(errno, NameRole::kLastPart)};
      }
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    return {total, std::nullopt};
  }

  std::optional<FileFailure> seek(std::uint64_t position) override {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return failureFromErrno(EINVAL, NameRole::kLastPart);
    }
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
      return failureFromErrno(errno, NameRole::kLastPart);
    }
    return std::nullopt;
  }

 private:
  int fd_;
};

// Opens a path found on disk, if it is of a kind that may be read.
FileSystem::OpenResult openResolved(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return {nullptr, failureFromErrno(errno, NameRole::kLastPart)};
  }
  if (auto refusal = refusalFor(status)) return {nullptr, refusal};

  // O_NONBLOCK keeps the open itself from waiting, should the entry have
  // been swapped for a pipe since it was looked at; it is cleared once the
  // file is known to be one that may be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {nullptr, failureFromErrno(errno, NameRole::kLastPart)};
  auto file = std::make_unique<PosixFile>(fd);
  if (::fstat(fd, &status) != 0) return {nullptr, failureFromErrno(errno, NameRole::kLastPart)};
  if (auto refusal = refusalFor(status)) return {nullptr, refusal};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return {nullptr, failureFromErrno(errno, NameRole::kLastPart)};
  }
  return {std::move(file), std::nullopt};
}

class PosixFileSystem : public FileSystem {
 public:
  std::optional<FileFailure> findEntry(std::string_view name) override {
    checked_.reset();
    const Resolved resolved = resolve(name);
    if (resolved.failure) return resolved.failure;
    // Follows a symbolic link: one whose target is gone names no file.
    struct stat status {};
    if (::stat(resolved.path.c_str(), &status) != 0) {
      return failureFromErrno(errno, NameRole::kLastPart);
    }
    checked_ = Checked{std::string(name), resolved.path};
    return std::nullopt;
  }

  OpenResult openForReading(std::string_view name) override {
    // The open that follows the existence check of the same name opens the
    // entry the check found, without searching the directories again.
    std::optional<Checked> checked = std::move(checked_);
    checked_.reset();
    if (checked && checked->name == name) return openResolved(checked->path);
    const Resolved resolved = resolve(name);
    if (resolved.failure) return {nullptr, resolved.failure};
    return openResolved(resolved.path);
  }

 private:
  // What the last existence check found, kept for the open that follows it.
  struct Checked {
    std::string name;  // as asked for
    std::string path;  // the entry on disk
  };
  std::optional<Checked> checked_;
};

// Every name is the one path, looked up as it stands.
class ExactPathFileSystem : public FileSystem {
 public:
  explicit ExactPathFileSystem(std::string path) : path_(std::move(path)) {}

  std::optional<FileFailure> findEntry(std::string_view) override {
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) return failureFromErrno(errno, NameRole::kLastPart);
    return std::nullopt;
  }

  OpenResult openForReading(std::string_view) override { return openResolved(path_); }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<FileSystem> makeExactPathFileSystem(std::string path) {
  return std::make_unique<ExactPathFileSystem>(std::move(path));
}

}  // namespace samdsk
