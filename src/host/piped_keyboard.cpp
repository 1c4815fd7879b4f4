// Keys from a standard input that is not a terminal: every byte is one key of
// that code, except that LF is Enter and a CR followed by LF is one Enter.
// 8 and 27 keep their codes and so act as Backspace and Esc. A terminal in
// its own line mode gives its keys this way too, a line at a time.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "host/host.hpp"
#include "host/run_end.hpp"
#include "host/signals.hpp"

namespace samdsk {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

class PipedKeyboard : public Keyboard {
 public:
  explicit PipedKeyboard(int inputFd) : fd_(inputFd) {}

  std::optional<std::uint8_t> readKey() override {
    for (;;) {
      if (next_ == end_ && !fill()) return std::nullopt;
      std::uint8_t byte = buffer_[next_++];
      bool afterCarriageReturn = afterCarriageReturn_;
      afterCarriageReturn_ = byte == kCarriageReturn;
      if (byte == kLineFeed) {
        if (afterCarriageReturn) continue;  // CR LF is one Enter
        return key::kEnter;
      }
      return byte;
    }
  }

 private:
  bool fill() {
    for (;;) {
      waitForInput();
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n > 0) {
        next_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) {
        run_end::actOnSignals();
        continue;
      }
      return false;  // end of input, or input that cannot be read
    }
  }

  // Waits until input is there (or has ended), acting on a signal that ends
  // the run, also one that came while the program was busy: the signals are
  // let in only inside the wait itself, so none slips in just before it.
  void waitForInput() {
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &signals::handledSignals(), &previous);
    if (signals::terminationRequested() == 0) {
      pollfd input{fd_, POLLIN, 0};
      ::ppoll(&input, 1, nullptr, &previous);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    run_end::actOnSignals();
  }

  int fd_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool afterCarriageReturn_ = false;
};

}  // namespace

std::unique_ptr<Keyboard> makePipedKeyboard(int inputFd) {
  return std::make_unique<PipedKeyboard>(inputFd);
}

}  // namespace samdsk
