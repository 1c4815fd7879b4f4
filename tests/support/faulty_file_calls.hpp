#pragma once
// The host's real file calls, recorded one by one, any one of which can be
// made to fail with an error number or have an ending signal come just
// before it runs; and writes cut short, as a pipe or a full disk gives them.

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "host/file_writes.hpp"
#include "host/signals.hpp"

namespace samdsk::testing {

class FaultyFileCalls : public FileCalls {
 public:
  enum class Call { kOpen, kWrite, kFsync, kFchmod, kFlock, kRename, kLink, kUnlink, kClose };

  // What happens at the call numbered `at` (from 0, every kind counted):
  // it fails with `error`, or `signal` arrives at `deferral` and the call
  // then runs as it would have.
  struct Fault {
    std::size_t at = 0;
    int error = 0;
    int signal = 0;
  };

  explicit FaultyFileCalls(signals::EndingDeferral* deferral = nullptr) : deferral_(deferral) {}

  std::vector<Fault> faults;
  std::size_t mostWritten = std::size_t(-1);  // bytes one write takes at most
  std::vector<Call> made;                     // every call, in order

  int openAt(int folder, const char* name, int flags, mode_t mode) override {
    return failed(Call::kOpen) ? -1 : FileCalls::openAt(folder, name, flags, mode);
  }
  ssize_t write(int fd, const void* bytes, std::size_t count) override {
    return failed(Call::kWrite) ? -1 : FileCalls::write(fd, bytes, std::min(count, mostWritten));
  }
  int fsync(int fd) override { return failed(Call::kFsync) ? -1 : FileCalls::fsync(fd); }
  int fchmod(int fd, mode_t mode) override {
    return failed(Call::kFchmod) ? -1 : FileCalls::fchmod(fd, mode);
  }
  int flock(int fd, int operation) override {
    return failed(Call::kFlock) ? -1 : FileCalls::flock(fd, operation);
  }
  int renameAt(int folder, const char* from, const char* to, unsigned flags) override {
    return failed(Call::kRename) ? -1 : FileCalls::renameAt(folder, from, to, flags);
  }
  int linkAt(int folder, const char* from, const char* to) override {
    return failed(Call::kLink) ? -1 : FileCalls::linkAt(folder, from, to);
  }
  int unlinkAt(int folder, const char* name) override {
    return failed(Call::kUnlink) ? -1 : FileCalls::unlinkAt(folder, name);
  }
  // A close that fails has closed the descriptor all the same, as Linux does.
  int close(int fd) override {
    const bool fails = failed(Call::kClose);
    const int closed = FileCalls::close(fd);
    if (!fails) return closed;
    errno = failure_;
    return -1;
  }

 private:
  bool failed(Call call) {
    const std::size_t at = made.size();
    made.push_back(call);
    for (const Fault& fault : faults) {
      if (fault.at != at) continue;
      if (fault.signal != 0) {
        deferral_->arrived(fault.signal);
      } else {
        failure_ = errno = fault.error;
        return true;
      }
    }
    return false;
  }

  signals::EndingDeferral* deferral_;
  int failure_ = 0;
};

}  // namespace samdsk::testing
