/*
 * Keeps a fixed table of undo steps and replays it as a stack, from the newest to the oldest. The
 * push functions each fill in a step and append it through one helper. run() removes nothing, so
 * the same list can be replayed until clear() empties it.
 */
#include "host/terminal/terminal_restore.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/terminal/terminal_painter.hpp"

namespace samdsk::terminal_restore {
namespace {

enum class StepKind { kBytes, kModes, kCursorPlacement };

struct Step {
  StepKind kind;
  int fd;
  std::array<char, 32> bytes;
  std::size_t length;
  termios modes;
};

// A fixed table, so that a signal handler never meets a half-grown container:
// a step is complete before the count that makes it visible grows.
constexpr std::size_t kMaxSteps = 16;
std::array<Step, kMaxSteps> steps;
std::atomic<std::size_t> stepCount{0};
// Of a type that a handler can read whole even when it interrupts recordCursor().
volatile std::sig_atomic_t cursorRow = 1;

void push(const Step& step) {
  const std::size_t count = stepCount.load();
  // A step pushed onto a full table is dropped silently.
  if (count == kMaxSteps) return;
  steps[count] = step;
  stepCount.store(count + 1);
}

void writeAll(int fd, const char* bytes, std::size_t length) noexcept {
  while (length > 0) {
    // The terminal may take only part: if 20 of 32 bytes go out, the loop retries with the
    // remaining 12.
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal has gone: nothing more can be put right
    }
  }
}

}  // namespace

void pushBytes(int fd, std::string_view bytes) {
  Step step{};
  step.kind = StepKind::kBytes;
  step.fd = fd;
  step.length = std::min(bytes.size(), step.bytes.size());
  std::memcpy(step.bytes.data(), bytes.data(), step.length);
  push(step);
}

void pushModes(int fd, const termios& modes) {
  Step step{};
  step.kind = StepKind::kModes;
  step.fd = fd;
  step.modes = modes;
  push(step);
}

void pushCursorPlacement(int fd) {
  Step step{};
  step.kind = StepKind::kCursorPlacement;
  step.fd = fd;
  push(step);
}

void recordCursor(int row) noexcept {
  cursorRow = row;
}

void run() noexcept {
  // A handler may interrupt code that has yet to read its own errno.
  const int savedErrno = errno;
  // With three steps, i goes 3, 2, 1 and the slots 2, 1, 0; an empty table runs nothing.
  for (std::size_t i = stepCount.load(); i > 0; --i) {
    const Step& step = steps[i - 1];
    switch (step.kind) {
      case StepKind::kBytes:
        writeAll(step.fd, step.bytes.data(), step.length);
        break;
      case StepKind::kModes:
        ::tcsetattr(step.fd, TCSADRAIN, &step.modes);
        break;
      case StepKind::kCursorPlacement: {
        std::array<char, 16> move{};
        // Column 1 of a fresh line below the cursor's row.
        const std::size_t length = TerminalPainter::formatCursorMove(
            TerminalPainter::Position{static_cast<int>(cursorRow), 1}, move);
        writeAll(step.fd, move.data(), length);
        // From row 5 this ends on row 6; on the bottom row the line feed scrolls instead.
        writeAll(step.fd, "\r\n", 2);
        break;
      }
    }
  }
  errno = savedErrno;
}

void clear() noexcept {
  // The old slots stay filled but unseen, and the next push overwrites slot 0.
  stepCount.store(0);
}

}  // namespace samdsk::terminal_restore
