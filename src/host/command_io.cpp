// Files are read whole into memory with one open, one fstat and as few reads
// as the size allows, so that an image changing while it is read cannot be
// seen half old, half new by the decoders: they work on this one copy.
// Standard output is written with write(2), unbuffered, so that a failure
// is seen at once; EPIPE ends the process by SIGPIPE's default action, as
// other tools do when the reader of their pipe goes away.
//
// A folder is walked with lstat alone: nothing found in it is opened until
// it is known to be a regular file, so that a FIFO or a device there never
// leaves the walk waiting. Links to files are followed (a collection may be
// a tree of links); links to folders are not, as find(1) does by default, so
// that a link loop, or a link back to a parent, cannot make the walk go
// round or list an image twice. Each folder's names are read whole and
// sorted before any is visited, and no folder is kept open while its
// subfolders are walked; a folder met again (a bind mount of a parent) is
// passed over by its device and inode.
//
// A new file is written under a temporary name in its own folder, flushed
// to the disk, then given its name only if that name is still free
// (renameat2 with RENAME_NOREPLACE, or link(2) where the file system has no
// such rename), so that it appears whole or not at all and never replaces
// anything; on any failure the temporary is removed.

#include "host/command_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace samdsk {
namespace {

std::string reasonOf(int error) {
  return std::strerror(error);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void endBySigpipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

constexpr std::string_view kNotARegularFile = "not a regular file";

// Why an entry of this type is no candidate image; none for a regular file.
std::optional<std::string> refusalOfType(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return reasonOf(EISDIR);
  if (S_ISFIFO(mode)) return std::string(kNotARegularFile) + " (a FIFO)";
  if (S_ISSOCK(mode)) return std::string(kNotARegularFile) + " (a socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return std::string(kNotARegularFile) + " (a device)";
  return std::string(kNotARegularFile);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  bool recursive;
  const std::function<void(commands::CommandIo::FoundEntry&&)>& each;
  std::set<FolderId> seen;
};

// The folder's names, sorted, or the system's reason.
std::pair<std::vector<std::string>, std::optional<std::string>> namesIn(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
  if (!listing) return {{}, reasonOf(errno)};
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(listing.get());
    if (found == nullptr) {
      if (errno != 0) return {{}, reasonOf(errno)};
      break;
    }
    const std::string_view name = found->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return {std::move(names), std::nullopt};
}

void walkInto(const std::string& folder, const struct stat& folderStatus, Walk& walk) {
  if (!walk.seen.insert({folderStatus.st_dev, folderStatus.st_ino}).second) return;
  auto [names, failure] = namesIn(folder);
  if (failure) {
    walk.each({folder, std::move(failure)});
    return;
  }
  for (const std::string& name : names) {
    const std::string path = joinPath(folder, name);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      // Gone since the folder was read: nothing to report.
      if (errno != ENOENT) walk.each({path, reasonOf(errno)});
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      if (walk.recursive) walkInto(path, status, walk);
      continue;
    }
    if (S_ISLNK(status.st_mode)) {
      // The link's target: a folder is passed over, a missing target or a
      // loop of links is reported.
      if (::stat(path.c_str(), &status) != 0) {
        walk.each({path, reasonOf(errno)});
        continue;
      }
      if (S_ISDIR(status.st_mode)) continue;
    }
    walk.each({path, refusalOfType(status.st_mode)});
  }
}

std::optional<std::string> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return reasonOf(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return std::nullopt;
}

// Gives the temporary its name unless the name is taken.
std::optional<std::string> nameWithoutReplacing(const std::string& temporary,
                                                const std::string& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return std::nullopt;
  }
  if (errno != EINVAL && errno != ENOSYS) return reasonOf(errno);
  if (::link(temporary.c_str(), path.c_str()) != 0) return reasonOf(errno);
  ::unlink(temporary.c_str());
  return std::nullopt;
}

std::optional<std::string> writeNew(const std::string& path, std::string_view bytes) {
  if (path.empty() || path.back() == '/') return reasonOf(EISDIR);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  std::string temporary = joinPath(folder, ".samdsk-XXXXXX");
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return reasonOf(errno);
  std::optional<std::string> failure;
  {
    FileDescriptor file(fd);
    // The mode a newly created file gets: mkostemp's 0600 widened by the
    // umask as open(2) would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) failure = reasonOf(errno);
    if (!failure) failure = writeAll(fd, bytes);
    if (!failure && ::fsync(fd) != 0) failure = reasonOf(errno);
  }
  if (!failure) failure = nameWithoutReplacing(temporary, path);
  if (failure) {
    ::unlink(temporary.c_str());
    return failure;
  }
  // The new name itself made lasting too.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return std::nullopt;
}

class PosixCommandIo : public commands::CommandIo {
 public:
  std::optional<std::string> writeNewFile(const std::string& path,
                                          std::string_view bytes) override {
    return writeNew(path, bytes);
  }

  FileContents readWholeFile(const std::string& path, std::size_t limit) override {
    return read(path, limit, false);
  }

  FileContents readRegularFile(const std::string& path, std::size_t limit) override {
    return read(path, limit, true);
  }

  bool isFolder(const std::string& path) override {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  void walkFolder(const std::string& folder, bool recursive,
                  const std::function<void(FoundEntry&&)>& each) override {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      each({folder, reasonOf(errno)});
      return;
    }
    Walk walk{recursive, each, {}};
    walkInto(folder, status, walk);
  }

 private:
  FileContents read(const std::string& path, std::size_t limit, bool regularOnly) {
    FileContents contents;
    if (regularOnly) {
      struct stat status {};
      if (::stat(path.c_str(), &status) != 0) {
        contents.failure = reasonOf(errno);
        return contents;
      }
      if (auto refusal = refusalOfType(status.st_mode)) {
        contents.failure = std::move(refusal);
        return contents;
      }
    }
    // O_NONBLOCK keeps the open of a regular file only from waiting, should
    // the entry have been swapped for a FIFO since it was looked at.
    FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0)));
    if (file.get() < 0) {
      contents.failure = reasonOf(errno);
      return contents;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
      contents.failure = reasonOf(errno);
      return contents;
    }
    if (S_ISDIR(status.st_mode)) {
      contents.failure = reasonOf(EISDIR);
      return contents;
    }
    if (regularOnly) {
      if (auto refusal = refusalOfType(status.st_mode)) {
        contents.failure = std::move(refusal);
        return contents;
      }
    }
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > limit) {
      contents.failure = "too large for a disk image";
      return contents;
    }
    // The size is a first guess; the file is read to its end whatever it is.
    std::size_t capacity =
        S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 65536;
    contents.bytes.resize(capacity);
    std::size_t filled = 0;
    for (;;) {
      if (filled == contents.bytes.size()) {
        if (contents.bytes.size() > limit) {
          contents.bytes.clear();
          contents.failure = "too large for a disk image";
          return contents;
        }
        contents.bytes.resize(contents.bytes.size() * 2);
      }
      const ssize_t got =
          ::read(file.get(), contents.bytes.data() + filled, contents.bytes.size() - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        contents.bytes.clear();
        contents.failure = reasonOf(errno);
        return contents;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    if (filled > limit) {
      contents.bytes.clear();
      contents.failure = "too large for a disk image";
      return contents;
    }
    contents.bytes.resize(filled);
    return contents;
  }

 public:
  bool exists(const std::string& path) override {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
  }

  std::optional<std::string> writeOutput(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (wrote < 0) {
        if (errno == EINTR) continue;
        if (errno == EPIPE) endBySigpipe();
        return reasonOf(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return std::nullopt;
  }

  void writeError(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(STDERR_FILENO, bytes.data(), bytes.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }
};

}  // namespace

std::unique_ptr<commands::CommandIo> makePosixCommandIo() {
  return std::make_unique<PosixCommandIo>();
}

}  // namespace samdsk
