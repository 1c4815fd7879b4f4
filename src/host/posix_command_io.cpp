// Files are read whole into memory with one open, one fstat and as few reads
// as the size allows, so that an image changing while it is read cannot be
// seen half old, half new by the decoders: they work on this one copy.
// Standard input is read to its end the same way.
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
// A file the command line writes (an extracted file, a PNG picture, an
// image) is written into a folder opened once, by host/file_writes: under a
// temporary name, flushed, then renamed into place, so that a reader never
// sees half of it and a failure leaves what was there before. Without leave
// to replace, the rename itself refuses an existing name. A file replaced
// (an image rewritten in place) gives its permissions to the new one, so
// that a private image stays private; an image named through a symbolic
// link is replaced where the link points, so that the link stays a link.
// Opening a folder to write in sweeps it of the temporaries killed writers
// left there.
//
// An image rewritten in place is locked with flock(2) from its read to the
// rename over it. flock, not fcntl's record locks: those belong to the
// process, so that closing any descriptor of the file (a read of it) would
// drop them. The rename replaces the file, so a writer that waited may hold
// the lock of a file no longer named: it looks again, by device and inode.

#include "host/posix_command_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "common/exit_status.hpp"
#include "host/file_writes.hpp"
#include "host/signals.hpp"
#include "host/system_error.hpp"

namespace samdsk {
namespace {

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
  ::_exit(exit_status::bySignal(SIGPIPE));
}

constexpr std::string_view kNotARegularFile = "not a regular file";

// Why an entry of this type is no candidate image; none for a regular file.
std::optional<std::string> refusalOfType(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return systemReason(EISDIR);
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
  bool passedOverFolder = false;  // a subfolder not walked into
};

// The folder's names, sorted, or the system's reason.
std::pair<std::vector<std::string>, std::optional<std::string>> namesIn(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
  if (!listing) return {{}, systemReason(errno)};
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(listing.get());
    if (found == nullptr) {
      if (errno != 0) return {{}, systemReason(errno)};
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
      if (errno != ENOENT) walk.each({path, systemReason(errno)});
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      if (walk.recursive) walkInto(path, status, walk);
      walk.passedOverFolder = walk.passedOverFolder || !walk.recursive;
      continue;
    }
    if (S_ISLNK(status.st_mode)) {
      // The link's target: a folder is passed over, a missing target or a
      // loop of links is reported.
      if (::stat(path.c_str(), &status) != 0) {
        walk.each({path, systemReason(errno)});
        continue;
      }
      if (S_ISDIR(status.st_mode)) continue;
    }
    walk.each({path, refusalOfType(status.st_mode)});
  }
}

// Writes all of `bytes` to `fd`, again after an interruption; false with
// the errno of the failure in `error` when a write fails.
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
  // The folder's abandoned temporaries are swept as it is opened for writing.
  explicit PosixOutputFolder(int fd) : folder_(fd) { sweepTemporaries(fd, std::time(nullptr)); }

  Written writeFile(const std::string& name, std::string_view bytes, bool replace) override {
    const FileWritten written = writeFileBeside(systemFileCalls(), signals::writesDeferral(),
                                                folder_.get(), name, bytes, replace);
    if (written.error != 0) return {false, systemReason(written.error)};
    return {written.existed, std::nullopt};
  }

  std::optional<std::string> finish() override {
    if (::fsync(folder_.get()) != 0) return systemReason(errno);
    return std::nullopt;
  }

 private:
  FileDescriptor folder_;
};

// The lock on an image being rewritten: an exclusive flock on its file,
// released as the descriptor is closed.
class PosixImageLock : public commands::ImageLock {
 public:
  explicit PosixImageLock(int fd) : file_(fd) {}
  int descriptor() const { return file_.get(); }

 private:
  FileDescriptor file_;
};

// Reads `fd`, whose status is `status`, to its end; more than `limit` bytes
// are refused with `tooLarge` as the reason.
commands::CommandIo::FileContents readToEnd(int fd, const struct stat& status, std::size_t limit,
                                            std::string_view tooLarge) {
  commands::CommandIo::FileContents contents;
  auto refused = [&contents, tooLarge]() {
    contents.bytes.clear();
    contents.failure = std::string(tooLarge);
    contents.tooLarge = true;
    return contents;
  };
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > limit) {
    return refused();
  }
  // The size is a first guess; the file is read to its end whatever it is.
  const std::size_t capacity =
      S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 65536;
  contents.bytes.resize(capacity);
  std::size_t filled = 0;
  for (;;) {
    if (filled == contents.bytes.size()) {
      if (contents.bytes.size() > limit) return refused();
      contents.bytes.resize(contents.bytes.size() * 2);
    }
    const ssize_t got = ::read(fd, contents.bytes.data() + filled, contents.bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      contents.bytes.clear();
      contents.failure = systemReason(errno);
      return contents;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return refused();
  contents.bytes.resize(filled);
  return contents;
}

class PosixCommandIo : public commands::CommandIo {
 public:
  FileContents readStandardInput(std::size_t limit) override {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) return {{}, systemReason(errno)};
    if (S_ISDIR(status.st_mode)) return {{}, systemReason(EISDIR)};
    return readToEnd(STDIN_FILENO, status, limit, "too large");
  }

  bool outputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }

  OpenedFolder openOutputFolder(const std::string& path) override {
    if (const int error = makeFolders(path)) return {nullptr, systemReason(error)};
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {nullptr, systemReason(errno)};
    return {std::make_unique<PosixOutputFolder>(fd), std::nullopt};
  }

  FileContents readWholeFile(const std::string& path, std::size_t limit) override {
    return read(path, limit, false);
  }

  FileContents readRegularFile(const std::string& path, std::size_t limit) override {
    return read(path, limit, true);
  }

  FileContents readFileInFolder(const std::string& folder, const std::string& name,
                                std::size_t limit) override {
    FileContents contents;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      contents.failure = systemReason(EINVAL);
      return contents;
    }
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) {
      contents.failure = systemReason(errno);
      return contents;
    }
    // O_NOFOLLOW refuses a link (ELOOP); O_NONBLOCK keeps a FIFO's open from
    // waiting before it is refused.
    const FileDescriptor file(::openat(opened.get(), name.c_str(),
                                       O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (file.get() < 0) {
      contents.failure =
          errno == ELOOP ? "a symbolic link, which is not followed" : systemReason(errno);
      return contents;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
      contents.failure = systemReason(errno);
      return contents;
    }
    if (auto refusal = refusalOfType(status.st_mode)) {
      contents.failure = std::move(refusal);
      return contents;
    }
    return readToEnd(file.get(), status, limit, "too large for a disk image");
  }

  std::optional<commands::LocalTime> localTimeNow() override {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) {
      return std::nullopt;
    }
    return commands::LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min};
  }

  std::optional<std::string> environmentValue(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::uint32_t randomNumber() override {
    std::uint32_t number = 0;
    if (::getrandom(&number, sizeof number, 0) == static_cast<ssize_t>(sizeof number)) {
      return number;
    }
    // No getrandom (an old kernel, a sandbox): the library's own source.
    return std::random_device{}();
  }

  std::optional<FileStamp> fileStamp(const std::string& path) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileStamp{
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<std::int64_t>(status.st_ino)};
  }

  std::optional<std::string> absolutePath(const std::string& path) override {
    std::filesystem::path whole(path);
    if (whole.is_relative()) {
      std::vector<char> folder(4096);
      if (::getcwd(folder.data(), folder.size()) == nullptr) return std::nullopt;
      whole = std::filesystem::path(folder.data()) / whole;
    }
    std::string normal = whole.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
  }

  std::optional<std::string> removeFile(const std::string& path) override {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return systemReason(errno);
  }

  bool errorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }

  bool isFolder(const std::string& path) override {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  bool walkFolder(const std::string& folder, bool recursive,
                  const std::function<void(FoundEntry&&)>& each) override {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      each({folder, systemReason(errno)});
      return false;
    }
    Walk walk{recursive, each, {}};
    walkInto(folder, status, walk);
    return walk.passedOverFolder;
  }

 private:
  FileContents read(const std::string& path, std::size_t limit, bool regularOnly) {
    FileContents contents;
    if (regularOnly) {
      struct stat status {};
      if (::stat(path.c_str(), &status) != 0) {
        contents.failure = systemReason(errno);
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
      contents.failure = systemReason(errno);
      return contents;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
      contents.failure = systemReason(errno);
      return contents;
    }
    if (S_ISDIR(status.st_mode)) {
      contents.failure = systemReason(EISDIR);
      return contents;
    }
    if (regularOnly) {
      if (auto refusal = refusalOfType(status.st_mode)) {
        contents.failure = std::move(refusal);
        return contents;
      }
    }
    return readToEnd(file.get(), status, limit, "too large for a disk image");
  }

 public:
  bool exists(const std::string& path) override {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
  }

  std::optional<std::string> writeOutput(std::string_view bytes) override {
    int error = 0;
    if (writeAll(STDOUT_FILENO, bytes, error)) return std::nullopt;
    if (error == EPIPE && !sigpipeIgnoredAtStart_) endBySigpipe();
    return systemReason(error);
  }

  std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                            bool replace) override {
    if (path.empty() || path.back() == '/') return systemReason(EISDIR);
    const auto [folderPath, name] = splitPath(path);
    const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return systemReason(errno);
    PosixOutputFolder folder(fd);
    const commands::OutputFolder::Written written = folder.writeFile(name, bytes, replace);
    if (written.failure) return written.failure;
    if (written.existed) return systemReason(EEXIST);
    // The new name itself made lasting too.
    return folder.finish();
  }

  std::optional<std::string> rewriteFileInPlace(const std::string& path,
                                                std::string_view bytes) override {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      // Written through: the rename happens beside the file the link names.
      const std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr),
                                                               &std::free);
      if (!target) return systemReason(errno);
      return writeWholeFile(target.get(), bytes, true);
    }
    return writeWholeFile(path, bytes, true);
  }

  LockedImage lockImage(const std::string& path, std::chrono::milliseconds patience) override {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::minstd_rand jitter{std::random_device{}()};
    for (;;) {
      // O_NONBLOCK: a FIFO's open must not wait; it is refused as it is read.
      auto file = std::make_unique<PosixImageLock>(
          ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      const int fd = file->descriptor();
      if (fd < 0) return {nullptr, systemReason(errno)};
      struct stat locked {};
      if (::fstat(fd, &locked) != 0) return {nullptr, systemReason(errno)};
      if (!S_ISREG(locked.st_mode)) return {};
      while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return {nullptr, systemReason(errno)};
        if (std::chrono::steady_clock::now() >= deadline) {
          return {nullptr, std::string(commands::kImageInUse), true};
        }
        // Waiters spread out, so that none is always the last to look.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + jitter() % 12));
      }
      struct stat named {};
      if (::stat(path.c_str(), &named) != 0) return {nullptr, systemReason(errno)};
      if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
        return {std::move(file), std::nullopt};
      }
    }
  }

  void writeError(std::string_view bytes) override {
    int ignored = 0;  // standard error has nowhere to report its own failure
    writeAll(STDERR_FILENO, bytes, ignored);
  }

 private:
  // The caller started samdsk with SIGPIPE ignored: a reader that went away
  // is then a failed write, as for any program so started.
  const bool sigpipeIgnoredAtStart_ = signals::ignoredAtStart(SIGPIPE);
};

}  // namespace

std::unique_ptr<commands::CommandIo> makePosixCommandIo() {
  return std::make_unique<PosixCommandIo>();
}

}  // namespace samdsk
