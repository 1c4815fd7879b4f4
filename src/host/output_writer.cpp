#include "host/output_writer.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "host/signals.hpp"

namespace samdsk {
namespace {

// Buffers handed and not yet written: one being written, one waiting.
constexpr std::size_t kMostUnwritten = 2;
// A buffer goes out in writes of at most this much, so that a stop takes
// effect soon even on a terminal that takes its input slowly.
constexpr std::size_t kLargestPiece = 1 << 12;
// How long finish() waits, past its deadline, for the write in progress.
constexpr auto kStopPatience = std::chrono::milliseconds(30);
// How often a thread that waits for a descriptor left non-blocking looks
// whether it is to stop.
constexpr int kWritableLookMilliseconds = 10;

struct Handed {
  std::string bytes;
  std::size_t length;
};

struct PieceResult {
  int error;  // errno of a failed write, else 0
  bool cut;   // a stop came before the last byte
};

}  // namespace

struct OutputWriter::Shared {
  explicit Shared(int outputFd)
      : fd(outputFd), progress(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Shared() {
    if (progress >= 0) ::close(progress);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // Tells a waiting main thread that something changed.
  void reportProgress() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(progress, &one, sizeof one);
  }

  // Writes `bytes` to the descriptor in pieces, looking between pieces
  // whether to stop. A write that returns 0 counts as a full device.
  PieceResult writeInPieces(const char* bytes, std::size_t length) const;

  // Moves the buffers still waiting to the spares; true when there were any.
  bool dropWaiting() {
    const bool any = !waiting.empty();
    unwritten -= waiting.size();
    for (Handed& handed : waiting) spares.push_back(std::move(handed.bytes));
    waiting.clear();
    return any;
  }

  const int fd;
  const int progress;  // an eventfd the thread counts up at each step it makes
  std::atomic<bool> stopping{false};

  std::mutex mutex;                 // guards everything below
  std::condition_variable work;     // the thread waits here for a buffer or a stop
  std::deque<Handed> waiting;       // handed, not yet taken by the thread
  std::vector<std::string> spares;  // written, to be filled again
  std::size_t unwritten = 0;        // handed and neither written nor dropped
  int failure = 0;                  // errno of the write that failed
  bool cut = false;                 // a stop dropped bytes
  bool ended = false;               // the thread has left its loop
};

OutputWriter::OutputWriter(int fd) : fd_(fd) {}

OutputWriter::~OutputWriter() {
  if (shared_ != nullptr) finish(Clock::now());
}

void OutputWriter::start() {
  shared_ = std::make_shared<Shared>(fd_);
  if (shared_->progress < 0) return;  // no thread: hand() writes itself
  // The thread is born with every signal blocked, so that none is ever
  // delivered to it and each interrupts the main thread as before.
  sigset_t everything;
  sigset_t previous;
  sigfillset(&everything);
  pthread_sigmask(SIG_SETMASK, &everything, &previous);
  try {
    thread_ = std::thread([shared = shared_] {
      std::unique_lock lock(shared->mutex);
      for (;;) {
        shared->work.wait(lock, [&] { return !shared->waiting.empty() || shared->stopping; });
        if (shared->stopping) break;
        Handed next = std::move(shared->waiting.front());
        shared->waiting.pop_front();
        lock.unlock();
        const PieceResult result = shared->writeInPieces(next.bytes.data(), next.length);
        lock.lock();
        if (result.error != 0) {
          shared->failure = result.error;
          shared->dropWaiting();
        }
        shared->cut = shared->cut || result.cut;
        shared->spares.push_back(std::move(next.bytes));
        --shared->unwritten;
        shared->reportProgress();
      }
      shared->ended = true;
      shared->reportProgress();
    });
  } catch (const std::system_error&) {
    // No thread to be had: hand() writes itself.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool OutputWriter::hand(std::string& buffer, std::size_t length) {
  if (abandoned_) return true;
  if (shared_ == nullptr) start();
  Shared& shared = *shared_;
  if (!thread_.joinable()) {
    if (shared.failure == 0) {
      const PieceResult result = shared.writeInPieces(buffer.data(), length);
      shared.failure = result.error;
      shared.cut = shared.cut || result.cut;
    }
    return true;
  }
  std::unique_lock lock(shared.mutex);
  while (shared.unwritten >= kMostUnwritten && shared.failure == 0) {
    lock.unlock();
    if (!awaitProgress(Clock::time_point::max(), true)) return false;
    lock.lock();
  }
  if (shared.failure != 0) return true;  // dropped, as everything after a failure
  shared.waiting.push_back(Handed{std::move(buffer), length});
  ++shared.unwritten;
  if (shared.spares.empty()) {
    buffer = std::string();
  } else {
    buffer = std::move(shared.spares.back());
    shared.spares.pop_back();
  }
  lock.unlock();
  shared.work.notify_one();
  return true;
}

bool OutputWriter::drain() {
  if (shared_ == nullptr || !thread_.joinable()) return true;
  std::unique_lock lock(shared_->mutex);
  while (shared_->unwritten > 0) {
    lock.unlock();
    if (!awaitProgress(Clock::time_point::max(), true)) return false;
    lock.lock();
  }
  return true;
}

OutputWriter::Finished OutputWriter::finish(Clock::time_point deadline) {
  if (shared_ == nullptr) return abandoned_ ? Finished::kStuck : Finished::kWritten;
  Shared& shared = *shared_;
  bool ended = !thread_.joinable();
  if (!ended) {
    std::unique_lock lock(shared.mutex);
    while (shared.unwritten > 0 && Clock::now() < deadline) {
      lock.unlock();
      awaitProgress(deadline, false);
      lock.lock();
    }
    if (shared.dropWaiting()) shared.cut = true;
    shared.stopping = true;
    lock.unlock();
    shared.work.notify_one();
    const auto stopDeadline = std::max(deadline, Clock::now()) + kStopPatience;
    lock.lock();
    while (!shared.ended && Clock::now() < stopDeadline) {
      lock.unlock();
      awaitProgress(stopDeadline, false);
      lock.lock();
    }
    ended = shared.ended;
  }
  if (!ended) {
    // Left inside a write to a reader that takes nothing: the process's end
    // takes it; the state it shares stays alive with it.
    thread_.detach();
    abandoned_ = true;
    shared_.reset();
    return Finished::kStuck;
  }
  if (thread_.joinable()) thread_.join();
  // The thread is gone: what it left is read without a lock.
  if (failure_ == 0) failure_ = shared.failure;
  const bool cut = shared.cut;
  shared_.reset();
  return cut ? Finished::kCut : Finished::kWritten;
}

int OutputWriter::failure() const {
  if (failure_ != 0 || shared_ == nullptr) return failure_;
  if (!thread_.joinable()) return shared_->failure;
  const std::lock_guard lock(shared_->mutex);
  return shared_->failure;
}

bool OutputWriter::awaitProgress(Clock::time_point deadline, bool endRequestWakes) {
  const auto endRequested = [&] { return endRequestWakes && signals::terminationRequested() != 0; };
  // The program's signals are blocked but inside ppoll, so that one that
  // arrives just before the sleep still wakes it.
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals::handledSignals(), &previous);
  if (!endRequested()) {
    timespec limit{};
    const timespec* limitOrNone = nullptr;
    if (deadline != Clock::time_point::max()) {
      const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
      const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      limit = timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
      limitOrNone = &limit;
    }
    pollfd progress{shared_->progress, POLLIN, 0};
    ::ppoll(&progress, 1, limitOrNone, &previous);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  std::uint64_t steps = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(shared_->progress, &steps, sizeof steps);
  return !endRequested();
}

PieceResult OutputWriter::Shared::writeInPieces(const char* bytes, std::size_t length) const {
  while (length > 0) {
    if (stopping) return PieceResult{0, true};
    const ssize_t written = ::write(fd, bytes, std::min(length, kLargestPiece));
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      // Only where no thread could start: a request to end the run cuts the
      // write, as on the main thread's own writes.
      if (signals::terminationRequested() != 0) return PieceResult{0, true};
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone left the descriptor non-blocking: wait until it takes more.
      pollfd output{fd, POLLOUT, 0};
      ::poll(&output, 1, kWritableLookMilliseconds);
    } else {
      return PieceResult{written < 0 ? errno : ENOSPC, false};
    }
  }
  return PieceResult{0, false};
}

}  // namespace samdsk
