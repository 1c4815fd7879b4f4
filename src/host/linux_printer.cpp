#include "host/linux_printer.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/host.hpp"
#include "host/run_end.hpp"

extern char** environ;

namespace samdsk::printer {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for a busy printer or a full device lasts before the
// status is read or the write tried again.
constexpr int kRetryStepMilliseconds = 10;

// The search path used when PATH is not set, as for execvp.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

// The spooler's command line, fixed: submit silently (-s, no "request id"
// line), and send the bytes to the printer untouched (-o raw).
constexpr const char* kLpArguments[] = {"lp", "-s", "-o", "raw", nullptr};

// The one place where a failed write to the printer, or a failed status
// query, becomes the port's status bits.
// ENOSPC is what the line-printer driver answers for paper out (and what
// /dev/full gives); everything else that is not a retry is an I/O error.
std::uint8_t statusForError(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
      return printer_status::kOutOfPaper;
    default:
      return printer_status::kIoError;
  }
}

void ignoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

// Sleeps for up to `milliseconds`, or until `fd` is writable when fd >= 0.
// Returns true when poll() said the descriptor is writable. Every wait of the
// printer and the spooler passes here, in steps of a few milliseconds, so a
// signal that ends the run ends it here.
bool waitBriefly(int fd, int milliseconds) {
  pollfd entry{fd, POLLOUT, 0};
  int ready = fd >= 0 ? ::poll(&entry, 1, milliseconds) : ::poll(nullptr, 0, milliseconds);
  run_end::actOnSignals();
  return fd >= 0 && ready > 0;
}

// The next wait before `deadline`, rounded up to whole milliseconds so that a
// time-out is never reported early; 0 once the deadline has passed.
int millisecondsUntil(Clock::time_point deadline) {
  Clock::duration remaining = deadline - Clock::now();
  if (remaining <= Clock::duration::zero()) return 0;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(remaining);
  return static_cast<int>(std::min<long long>(left.count(), kRetryStepMilliseconds));
}

// Closes a descriptor when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Writes all of `bytes` to a non-blocking `fd`, retrying short writes and
// interruptions and waiting while the reader is behind; false when the pipe
// broke or failed, or the reader did not take it all before `deadline`.
bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (Clock::now() >= deadline) return false;
      waitBriefly(fd, millisecondsUntil(deadline));
      continue;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Waits for the child until `deadline` and tells whether it exited with
// status 0; a child still running then is killed.
bool exitedCleanly(pid_t child, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) return false;
    if (ended == 0) {
      if (Clock::now() >= deadline) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
      }
      waitBriefly(-1, millisecondsUntil(deadline));
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts `program` with the fixed lp arguments, its standard input the read
// end of `jobPipe`, its output and errors thrown away. The child gets the
// default SIGPIPE back, which this process ignores.
std::optional<pid_t> startSpooler(const std::string& program, int jobReadEnd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_adddup2(&actions, jobReadEnd, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  pid_t child = -1;
  int started = ::posix_spawn(&child, program.c_str(), &actions, &attributes,
                              const_cast<char* const*>(kLpArguments), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::nullopt;
  return child;
}

// A spooler that has not taken its whole job when the run ends (a signal
// arrived while it was being handed over or awaited) is killed before its
// input is closed, so that the job is withdrawn, never submitted half-way.
class UnfinishedJob {
 public:
  explicit UnfinishedJob(pid_t child) : child_(child) {}
  ~UnfinishedJob() {
    if (child_ < 0) return;
    ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  UnfinishedJob(const UnfinishedJob&) = delete;
  UnfinishedJob& operator=(const UnfinishedJob&) = delete;
  // The child has been waited for.
  void settled() { child_ = -1; }

 private:
  pid_t child_;
};

// Makes the choice of PrinterSearch at the first byte and then hands every
// call to the port chosen.
class ChoosingPrinterPort final : public PrinterPort {
 public:
  explicit ChoosingPrinterPort(PrinterSearch search) : search_(std::move(search)) {}

  std::uint8_t sendByte(std::uint8_t byte) override {
    if (!chosen_) chosen_ = choose();
    return chosen_->sendByte(byte);
  }

  std::uint8_t endJob() override { return chosen_ ? chosen_->endJob() : printer_status::kReady; }

 private:
  std::unique_ptr<PrinterPort> choose() const {
    // A device node that does not open (no port behind it, no permission)
    // is passed over: the spooler may well reach the same printer.
    for (const std::string& path : search_.devices) {
      auto device = std::make_unique<DevicePrinterPort>(path, search_.deviceTimeOut);
      if (device->isOpen()) return device;
    }
    if (auto lp = findProgram("lp", search_.searchPath)) {
      return std::make_unique<SpoolerPrinterPort>(*lp);
    }
    return std::make_unique<AbsentPrinterPort>();
  }

  PrinterSearch search_;
  std::unique_ptr<PrinterPort> chosen_;
};

}  // namespace

DevicePrinterPort::DevicePrinterPort(const std::string& path, std::chrono::milliseconds timeOut)
    : timeOut_(timeOut) {
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  // A FIFO bound there whose reader has gone must be a failed byte, not the
  // end of the run.
  if (fd_ >= 0) ignoreBrokenPipes();
}

DevicePrinterPort::~DevicePrinterPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint8_t> DevicePrinterPort::readPortStatus() {
  if (!statusReadable_) return printer_status::kReady;
  int status = 0;
  if (::ioctl(fd_, LPGETSTATUS, &status) < 0) {
    if (errno == ENOTTY || errno == EINVAL) {
      statusReadable_ = false;  // a plain file, a pipe or a terminal: no port status
      return printer_status::kReady;
    }
    if (errno == EINTR) return std::nullopt;  // read it again
    return statusForError(errno);
  }
  return decodePortStatus(status);
}

std::uint8_t DevicePrinterPort::sendByte(std::uint8_t byte) {
  if (fd_ < 0) return printer_status::kIoError;
  const Clock::time_point deadline = Clock::now() + timeOut_;

  while (true) {
    std::optional<std::uint8_t> status = readPortStatus();
    if (status) {
      if (*status != printer_status::kReady) return *status;
      break;
    }
    int step = millisecondsUntil(deadline);
    if (step == 0) return printer_status::kTimeOut;
    waitBriefly(-1, step);
  }

  bool pollSaidWritable = false;
  while (true) {
    ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return printer_status::kReady;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return statusForError(errno);
    // The device is full or busy: wait for it, within the byte's time-out.
    // Some drivers have no poll() and always say writable; once that has
    // been seen, plain short sleeps keep the retry from spinning.
    if (pollSaidWritable) pollReportsWritable_ = false;
    int step = millisecondsUntil(deadline);
    if (step == 0) return printer_status::kTimeOut;
    pollSaidWritable = waitBriefly(pollReportsWritable_ ? fd_ : -1, step);
  }
}

std::uint8_t DevicePrinterPort::endJob() {
  return printer_status::kReady;
}

SpoolerPrinterPort::SpoolerPrinterPort(std::string lpProgram, std::chrono::milliseconds patience)
    : lpProgram_(std::move(lpProgram)), patience_(patience) {
  ignoreBrokenPipes();
}

std::uint8_t SpoolerPrinterPort::sendByte(std::uint8_t byte) {
  job_.push_back(static_cast<char>(byte));
  return printer_status::kReady;
}

std::uint8_t SpoolerPrinterPort::endJob() {
  if (job_.empty()) return printer_status::kReady;
  std::string job = std::exchange(job_, {});

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) return printer_status::kIoError;
  ScopedFd readEnd(ends[0]);
  ScopedFd writeEnd(ends[1]);

  std::optional<pid_t> child = startSpooler(lpProgram_, readEnd.get());
  readEnd.reset();
  if (!child) return printer_status::kIoError;

  UnfinishedJob unfinished(*child);  // after writeEnd, so it is undone first
  const Clock::time_point deadline = Clock::now() + patience_;
  ::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
  // A job not handed over whole is withdrawn: lp is killed before it sees
  // the end of its input.
  if (!writeAll(writeEnd.get(), job, deadline)) return printer_status::kIoError;
  writeEnd.reset();  // end of the job for lp
  const bool accepted = exitedCleanly(*child, deadline);
  unfinished.settled();
  return accepted ? printer_status::kReady : printer_status::kIoError;
}

std::optional<std::uint8_t> decodePortStatus(int lpStatus) {
  // LP_POUTPA is active high; LP_PERRORP is active low (the bit is set while
  // there is no error); LP_PBUSY is the inverted BUSY line, so the bit is
  // clear while the printer is busy.
  std::uint8_t failure = printer_status::kReady;
  if ((lpStatus & LP_POUTPA) != 0) failure |= printer_status::kOutOfPaper;
  if ((lpStatus & LP_PERRORP) == 0) failure |= printer_status::kIoError;
  if (failure != printer_status::kReady) return failure;
  if ((lpStatus & LP_PBUSY) == 0) return std::nullopt;
  return printer_status::kReady;
}

std::optional<std::string> findProgram(std::string_view program, std::string_view searchPath) {
  while (true) {
    std::size_t colon = searchPath.find(':');
    std::string_view directory = searchPath.substr(0, colon);
    std::string candidate = directory.empty() ? std::string(program)
                                              : std::string(directory) + "/" + std::string(program);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(colon + 1);
  }
}

std::unique_ptr<PrinterPort> makeChoosingPrinterPort(PrinterSearch search) {
  return std::make_unique<ChoosingPrinterPort>(std::move(search));
}

}  // namespace samdsk::printer

namespace samdsk {

std::unique_ptr<PrinterPort> makeLinuxPrinterPort() {
  const char* path = std::getenv("PATH");
  return printer::makeChoosingPrinterPort({
      .devices = {std::string(printer::kLinePrinterDevice),
                  std::string(printer::kUsbPrinterDevice)},
      .searchPath = path != nullptr ? std::string(path) : std::string(printer::kDefaultSearchPath),
      .deviceTimeOut = printer::kDeviceTimeOut,
  });
}

}  // namespace samdsk
