// The transcript: the screen written as plain text, for a standard output
// that is a pipe or a file. A row is written as one line when it scrolls off
// the top of the text area, and at the end the final screen's rows, from row 1
// to the last one that is not blank. A line is the row's W cells as the UTF-8
// of their code page 437 glyphs (0x00 as a space), without trailing cells of
// 32 or 0, ended by LF. Colours, the border and the cursor are not shown.
//
// On a terminal that cannot be painted the transcript is written as the run
// goes, for a person to read: before each question's first key the rows not
// yet written go out, the question's own row up to the cursor and without a
// line end; the terminal's echo of the answer completes that line. No row is
// written twice.
//
// When the run ends early the transcript is finished as at a normal end. A
// write that fails ends the run: a reader that went away by SIGPIPE, any
// other failure with the exit status of an unwritable transcript.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "host/cp437.hpp"
#include "host/host.hpp"
#include "host/run_end.hpp"
#include "host/signals.hpp"

namespace samdsk {
namespace {

constexpr std::size_t kTranscriptWidth = 80;
// The longest line: 80 glyphs of 3 bytes and the LF.
constexpr std::size_t kLongestLine = kTranscriptWidth * 3 + 1;
// The output is written once this much has gathered.
constexpr std::size_t kFlushThreshold = 1 << 16;

// The number of cells left when the trailing blank cells are dropped.
std::size_t trimmedLength(std::span<const Cell> cells) {
  std::size_t end = cells.size();
  while (end > 0 && isBlank(cells[end - 1])) --end;
  return end;
}

// The number of bytes left when the trailing spaces of `text` are dropped,
// eight bytes tested at a time: in the first eight that are not all spaces,
// the bytes above the highest one that differs are the spaces at the end.
std::size_t trimmedLength(const char* text, std::size_t length) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ull;
  while (length >= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, text + length - 8, sizeof eight);
    const std::uint64_t differs = eight ^ kEightSpaces;
    if (differs != 0) return length - static_cast<std::size_t>(std::countl_zero(differs)) / 8;
    length -= 8;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// Sixteen bytes as one value of the vector registers.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Mask16 = std::int8_t __attribute__((vector_size(16)));

// Copies the character bytes of the 80 `cells` to `line`, sixteen at a time:
// the even bytes of 32 bytes of cells. True when every one is printable ASCII,
// 0x20 to 0x7E: one more than such a byte is, as a signed byte, above 32, and
// one more than any other is not (0x7F to 0xFF wrap to -128 to 0).
bool copyPrintableAscii(const Cell* cells, char* line) {
  static_assert(sizeof(Cell) == 2 && kTranscriptWidth % 16 == 0);
  Mask16 printable = ~Mask16{};
  for (std::size_t block = 0; block < kTranscriptWidth; block += 16) {
    Bytes16 first;
    Bytes16 second;
    std::memcpy(&first, cells + block, sizeof first);
    std::memcpy(&second, cells + block + 8, sizeof second);
    const Bytes16 characters = __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14, 16,
                                                       18, 20, 22, 24, 26, 28, 30);
    std::memcpy(line + block, &characters, sizeof characters);
    printable &= std::bit_cast<Mask16>(characters + 1) > 32;
  }
  std::array<std::uint64_t, 2> halves;
  std::memcpy(halves.data(), &printable, sizeof halves);
  return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

char* appendGlyph(char* out, std::uint8_t character) {
  const std::string_view glyph = cp437::toUtf8(character);
  return std::copy(glyph.begin(), glyph.end(), out);
}

// How long the writes that finish an ended run may wait for a reader that
// is not reading: the run ends within a tenth of a second all the same.
constexpr auto kFinishingPatience = std::chrono::milliseconds(50);

class TranscriptDisplay : public Display, public run_end::Finisher {
 public:
  // `interactive`: written for a person at a terminal, whose echo completes
  // the question rows; the keys typed at `keyboardFd` (if >= 0) that nothing
  // asked for are discarded at the end.
  TranscriptDisplay(int outputFd, int width, bool interactive, int keyboardFd)
      : fd_(outputFd),
        width_(static_cast<std::size_t>(width)),
        interactive_(interactive),
        keyboardFd_(keyboardFd),
        pending_(std::make_unique_for_overwrite<char[]>(kFlushThreshold + kLongestLine)),
        capacity_(kFlushThreshold + kLongestLine) {
    run_end::enlist(*this);
  }
  ~TranscriptDisplay() override {
    run_end::dismiss(*this);
    // Left without finish (an unexpected exception): what has scrolled off
    // is still written, quietly.
    if (!finished_) write(Writing::kQuietly);
  }

  int width() const override { return static_cast<int>(width_); }
  CursorState initialCursor() const override { return {}; }

  void beforeScroll(const Screen& screen) override {
    lastScreen_ = &screen;
    if (firstUnwritten_ <= 1) {
      appendLine(screen.row(1));
      firstUnwritten_ = 2;
    }
    if (used_ >= kFlushThreshold) write(Writing::kMayEnd);
    // The rows move up by one.
    --firstUnwritten_;
  }

  // Only rows that scroll off and the final screen are written: nothing is
  // shown between keys. On a person's terminal every operation is looked at,
  // to see where a question begins and its answer ends.
  bool showsEveryOperation() const override { return interactive(); }

  // Plain: a key is about to be awaited, and whatever has scrolled off so far
  // goes out now, so nothing waits in memory while the program waits for its
  // user. The transcript shows no changes, only rows, so it leaves the change
  // marks alone.
  void refresh(Screen& screen, const CursorState& cursor, int) override {
    lastScreen_ = &screen;
    if (!interactive()) {
      write(Writing::kMayEnd);
      return;
    }
    // The visible cursor is a question's: at its first key the rows above
    // and the question's row up to the cursor go out.
    if (cursor.visible && !answering_ && cursor.row >= firstUnwritten_) {
      for (int row = firstUnwritten_; row < cursor.row; ++row) appendLine(screen.row(row));
      appendCells(screen.row(cursor.row).first(static_cast<std::size_t>(cursor.column - 1)));
      firstUnwritten_ = cursor.row + 1;
      answering_ = true;
      write(Writing::kMayEnd);
    }
    answering_ = cursor.visible;
  }

  void finish(const Screen& screen, const CursorState&) override {
    appendFinalRows(screen);
    finished_ = true;
    // Still enlisted: a signal while the final rows go out lets them finish.
    write(Writing::kMayEnd);
    run_end::dismiss(*this);
    discardUnaskedKeys();
  }

  void finishEarly() noexcept override {
    run_end::dismiss(*this);
    if (!finished_ && !broken_ && lastScreen_ != nullptr) appendFinalRows(*lastScreen_);
    finished_ = true;
    write(Writing::kFinishing);
    discardUnaskedKeys();
  }

 private:
  enum class Writing {
    kMayEnd,     // a failure or a signal met while writing ends the run
    kFinishing,  // the run is ending: a reader that does not read is left behind
    kQuietly,    // nothing is acted on; a failure only stops the writing
  };

  bool interactive() const { return interactive_; }

  void appendFinalRows(const Screen& screen) {
    // A question whose answer was never ended: the terminal's line is still open.
    if (answering_) appendBytes("\n");
    answering_ = false;
    int lastRow = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      if (trimmedLength(screen.row(row)) > 0) lastRow = row;
    }
    for (int row = std::max(firstUnwritten_, 1); row <= lastRow; ++row) appendLine(screen.row(row));
    firstUnwritten_ = lastRow + 1;
  }

  void discardUnaskedKeys() {
    if (keyboardFd_ >= 0) ::tcflush(keyboardFd_, TCIFLUSH);
  }

  void makeRoom() {
    if (capacity_ >= used_ + kLongestLine) return;
    // Only the final rows, appended at once, can pass the usual room.
    const std::size_t larger = used_ + kLongestLine + kFlushThreshold;
    auto grown = std::make_unique_for_overwrite<char[]>(larger);
    std::copy_n(pending_.get(), used_, grown.get());
    pending_ = std::move(grown);
    capacity_ = larger;
  }

  void appendBytes(std::string_view bytes) {
    makeRoom();
    std::copy(bytes.begin(), bytes.end(), pending_.get() + used_);
    used_ += bytes.size();
  }

  // The cells as they are, trailing blanks kept, without a line end.
  void appendCells(std::span<const Cell> cells) {
    makeRoom();
    char* out = pending_.get() + used_;
    for (const Cell& cell : cells) out = appendGlyph(out, cell.character);
    used_ = static_cast<std::size_t>(out - pending_.get());
  }

  // The line goes straight into the output buffer, which always has room
  // for the longest one: a full buffer is written out when it can be.
  void appendLine(std::span<const Cell> cells) {
    assert(cells.size() == width_);
    makeRoom();
    char* const line = pending_.get() + used_;
    char* out = line;
    if (width_ == kTranscriptWidth) {
      // Nearly every row holds only printable ASCII, each byte its own glyph.
      // So the row's character bytes are first copied as they are, and the
      // copy's trailing spaces then dropped; any other row is built again
      // glyph by glyph.
      if (copyPrintableAscii(cells.data(), line))
        out += trimmedLength(line, kTranscriptWidth);
      else
        out = appendTrimmedGlyphs(line, cells);
    } else {
      out = appendTrimmedGlyphs(line, cells);
    }
    *out++ = '\n';
    used_ = static_cast<std::size_t>(out - pending_.get());
  }

  static char* appendTrimmedGlyphs(char* out, std::span<const Cell> cells) {
    const std::size_t end = trimmedLength(cells);
    for (std::size_t i = 0; i < end; ++i) out = appendGlyph(out, cells[i].character);
    return out;
  }

  void write(Writing writing) {
    const auto deadline = std::chrono::steady_clock::now() + kFinishingPatience;
    while (written_ < used_ && !broken_) {
      if (writing == Writing::kFinishing && !writableBefore(deadline)) break;
      // While finishing, at most what a pipe takes whole once it is writable.
      const std::size_t most = writing == Writing::kFinishing
                                   ? std::min<std::size_t>(used_ - written_, PIPE_BUF)
                                   : used_ - written_;
      // A signal that came while the program was busy ends the run here.
      if (writing == Writing::kMayEnd) run_end::actOnSignals();
      const ssize_t n = ::write(fd_, pending_.get() + written_, most);
      if (n > 0) {
        written_ += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        if (writing == Writing::kMayEnd) run_end::actOnSignals();
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!writableBefore(writing == Writing::kFinishing
                                ? deadline
                                : std::chrono::steady_clock::time_point::max()))
          break;
      } else {
        broken_ = true;
        const int error = n < 0 ? errno : ENOSPC;
        if (writing != Writing::kMayEnd) break;
        if (error == EPIPE && signals::brokenPipeEndsTheRun()) run_end::endBySignal(SIGPIPE);
        run_end::endByUnwritableTranscript(error);
      }
    }
    written_ = 0;
    used_ = 0;
  }

  // Waits until the output takes bytes, acting on nothing; false when the
  // deadline passed first.
  bool writableBefore(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      int wait = -1;
      if (deadline != std::chrono::steady_clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        wait = static_cast<int>(left.count());
      }
      pollfd output{fd_, POLLOUT, 0};
      const int ready = ::poll(&output, 1, wait);
      if (ready > 0) return true;
      if (ready == 0) return false;
      if (errno != EINTR) return true;  // the write says what is wrong
    }
  }

  int fd_;
  std::size_t width_;  // W: 80, or the live display's W beside it
  bool interactive_;
  int keyboardFd_;  // the person's terminal, or -1
  // The output buffer, never zeroed: room for a full one and a line.
  std::unique_ptr<char[]> pending_;
  std::size_t capacity_;
  std::size_t used_ = 0;                // bytes of it waiting to be written
  std::size_t written_ = 0;             // of those, already written
  const Screen* lastScreen_ = nullptr;  // the console's screen, seen at its last refresh
  int firstUnwritten_ = 1;              // the first row of the screen not yet written
  bool answering_ = false;              // a question's row went out and its answer is being typed
  bool finished_ = false;
  bool broken_ = false;  // the output failed: nothing more is written
};

}  // namespace

std::unique_ptr<Display> makeTranscriptDisplay(int outputFd, int width) {
  return std::make_unique<TranscriptDisplay>(outputFd, width, false, -1);
}

std::unique_ptr<Display> makeTerminalTranscriptDisplay(int outputFd, int keyboardFd) {
  return std::make_unique<TranscriptDisplay>(outputFd, static_cast<int>(kTranscriptWidth), true,
                                             keyboardFd);
}

}  // namespace samdsk
