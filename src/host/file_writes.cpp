#include "host/file_writes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

namespace samdsk {

int FileCalls::openAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}
ssize_t FileCalls::write(int fd, const void* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}
int FileCalls::fsync(int fd) {
  return ::fsync(fd);
}
int FileCalls::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileCalls::flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int FileCalls::renameAt(int folder, const char* from, const char* to, unsigned flags) {
  return ::renameat2(folder, from, folder, to, flags);
}
int FileCalls::linkAt(int folder, const char* from, const char* to) {
  return ::linkat(folder, from, folder, to, 0);
}
int FileCalls::unlinkAt(int folder, const char* name) {
  return ::unlinkat(folder, name, 0);
}
int FileCalls::close(int fd) {
  return ::close(fd);
}

FileCalls& systemFileCalls() {
  static FileCalls calls;
  return calls;
}

namespace {

// How long a temporary must have gone unwritten before a sweep takes it:
// a writer that has not written for so long is gone, or holds its lock.
constexpr std::time_t kAbandonedAfterSeconds = 60;

// Blocks the signals that end a run in this thread for as long as it lives,
// so that none interrupts a step of the write here (another thread takes
// it, or it waits for the end of the write); the mask it found is restored
// at its end.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Writes all of `bytes`, again after an interruption; the errno of the
// failure, or 0.
int writeAll(FileCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = calls.write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

std::string temporaryName() {
  thread_local std::minstd_rand random{std::random_device{}()};
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
  return std::string(kTemporaryPrefix) + digits + std::string(kTemporarySuffix);
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

FileWritten writeFileBeside(FileCalls& calls, signals::EndingDeferral& deferral, int folder,
                            const std::string& name, std::string_view bytes, bool replace) {
  struct stat status {};
  if (!replace && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return {true, 0};
  }
  const signals::WriteInProgress section(deferral);
  const EndingSignalsHeld held;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryName();
    // O_NOFOLLOW and O_EXCL: a name planted as a link cannot send the write
    // elsewhere.
    fd = calls.openAt(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) return {false, errno};
  }
  int error = 0;
  // Held until the temporary has its name or is gone: a sweep leaves it.
  if (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
  struct stat replaced {};
  if (error == 0 && replace &&
      ::fstatat(folder, name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(replaced.st_mode) && calls.fchmod(fd, replaced.st_mode & 07777) != 0) {
    error = errno;
  }
  if (error == 0) error = writeAll(calls, fd, bytes);
  if (error == 0 && calls.fsync(fd) != 0) error = errno;
  bool renamed = false;
  if (error == 0) {
    if (calls.renameAt(folder, temporary.c_str(), name.c_str(), replace ? 0 : RENAME_NOREPLACE) ==
        0) {
      renamed = true;
    } else {
      error = errno;
      // A file system without the no-replace rename: a hard link, which
      // never replaces either.
      if (error == EINVAL && !replace) {
        error = calls.linkAt(folder, temporary.c_str(), name.c_str()) == 0 ? 0 : errno;
      }
    }
  }
  if (!renamed) calls.unlinkAt(folder, temporary.c_str());
  // The bytes were flushed before the rename, so a failing close has
  // nothing left to lose.
  calls.close(fd);
  if (error == EEXIST && !replace) return {true, 0};
  return {false, error};
}

void sweepTemporaries(int folder, std::time_t now) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listed), &::closedir);
  if (!listing) {
    ::close(listed);
    return;
  }
  while (const dirent* found = ::readdir(listing.get())) {
    const std::string_view name = found->d_name;
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) continue;
    struct stat seen {};
    if (::fstatat(folder, found->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(seen.st_mode) || now - seen.st_mtime < kAbandonedAfterSeconds) {
      continue;
    }
    const int fd =
        ::openat(folder, found->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Removed only while locked, and only if the name is still the file
    // locked: another sweep may have removed it, and a writer taken the name.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(folder, found->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(held, named)) {
      ::unlinkat(folder, found->d_name, 0);
    }
    ::close(fd);
  }
}

}  // namespace samdsk
