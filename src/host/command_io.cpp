// Files are read whole into memory with one open, one fstat and as few reads
// as the size allows, so that an image changing while it is read cannot be
// seen half old, half new by the decoders: they work on this one copy.
// Standard output is written with write(2), unbuffered, so that a failure
// is seen at once; EPIPE ends the process by SIGPIPE's default action, as
// other tools do when the reader of their pipe goes away.
//
// A file the command line writes (an extracted file, a PNG picture) is
// written into a folder opened once: created relative to it under a
// temporary name (openat with O_EXCL and O_NOFOLLOW, so that a name planted
// there as a symlink cannot send the write elsewhere), flushed to the disk,
// and only then renamed into place, so that a reader never sees half of it
// and a failure leaves what was there before. Without leave to replace, the
// rename itself refuses an existing name (RENAME_NOREPLACE, or linkat(2)
// where the file system lacks it), so that nothing created meanwhile is
// overwritten either.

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

// The folder part of `path` ("." for the current folder) and its last part.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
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

bool writeAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Creates `path` and its missing parents, as mkdir -p does.
int makeFolders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

class PosixOutputFolder : public commands::OutputFolder {
 public:
  explicit PosixOutputFolder(int fd) : folder_(fd) {}

  Written writeFile(const std::string& name, std::string_view bytes, bool replace) override {
    struct stat status {};
    if (!replace && ::fstatat(folder_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      return {true, std::nullopt};
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random_()));
      temporary = ".samdsk-" + std::string(suffix) + ".tmp";
      fd = ::openat(folder_.get(), temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0 && (errno != EEXIST || attempt == 100)) return {false, reasonOf(errno)};
    }
    int error = 0;
    bool written = writeAll(fd, bytes, error);
    if (written && ::fsync(fd) != 0) written = false, error = errno;
    if (::close(fd) != 0 && written) written = false, error = errno;
    if (written) {
      const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
      if (::renameat2(folder_.get(), temporary.c_str(), folder_.get(), name.c_str(), flags) == 0) {
        return {false, std::nullopt};
      }
      error = errno;
      // A file system without the no-replace rename: a hard link, which
      // never replaces either.
      if (error == EINVAL && !replace) {
        error = ::linkat(folder_.get(), temporary.c_str(), folder_.get(), name.c_str(), 0) == 0
                    ? 0
                    : errno;
      }
    }
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    if (written && error == 0) return {false, std::nullopt};
    if (error == EEXIST) return {true, std::nullopt};
    return {false, reasonOf(error)};
  }

  std::optional<std::string> finish() override {
    if (::fsync(folder_.get()) != 0) return reasonOf(errno);
    return std::nullopt;
  }

 private:
  FileDescriptor folder_;
  std::minstd_rand random_{std::random_device{}()};
};

class PosixCommandIo : public commands::CommandIo {
 public:
  bool outputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }

  OpenedFolder openOutputFolder(const std::string& path) override {
    if (const int error = makeFolders(path)) return {nullptr, reasonOf(error)};
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {nullptr, reasonOf(errno)};
    return {std::make_unique<PosixOutputFolder>(fd), std::nullopt};
  }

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

  std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                            bool replace) override {
    const auto [folderPath, name] = splitPath(path);
    const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return reasonOf(errno);
    PosixOutputFolder folder(fd);
    const commands::OutputFolder::Written written = folder.writeFile(name, bytes, replace);
    if (written.failure) return written.failure;
    if (written.existed) return reasonOf(EEXIST);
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
