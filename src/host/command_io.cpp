// Files are read whole into memory with one open, one fstat and as few reads
// as the size allows, so that an image changing while it is read cannot be
// seen half old, half new by the decoders: they work on this one copy.
// Standard output is written with write(2), unbuffered, so that a failure
// is seen at once; EPIPE ends the process by SIGPIPE's default action, as
// other tools do when the reader of their pipe goes away.
//
// A file the command line writes (a PNG picture) is written under a
// temporary name beside its final one, flushed to the disk, and only then
// renamed into place, so that a reader never sees half of it and a failure
// leaves what was there before. Without leave to replace, the rename itself
// refuses an existing name (RENAME_NOREPLACE, or link(2) where the file
// system lacks it), so that nothing created meanwhile is overwritten either.

#include "host/command_io.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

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

// Writes all of `bytes` to `fd`; the errno of a failure, 0 when all went.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

// The folder part of `path` with its slash ("" for the current folder).
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Moves `from` to `to`; without `replace`, only where nothing is named `to`.
int moveIntoPlace(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: link(2) refuses an existing name
  // just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

[[noreturn]] void endBySigpipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

class PosixCommandIo : public commands::CommandIo {
 public:
  FileContents readWholeFile(const std::string& path, std::size_t limit) override {
    FileContents contents;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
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

  bool standardOutputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }

  std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                            bool replace) override {
    // Created new with the usual 0666 less the umask, as any file a tool
    // writes; the name is short, whatever the length of the final one.
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, ".samdsk-%ld-%08x.tmp", static_cast<long>(::getpid()),
                    random());
      temporary = folderOf(path) + name;
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0 && errno != EEXIST) return reasonOf(errno);
    }
    if (fd < 0) return reasonOf(EEXIST);
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) error = moveIntoPlace(temporary, path, replace);
    if (error != 0) {
      ::unlink(temporary.c_str());
      return reasonOf(error);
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
