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
//
// On a terminal a full buffer goes out through a writer thread, so that the
// rows go on being formatted while the terminal, whose own buffer is small,
// takes the last; before a key is awaited and at the end everything handed
// is written first, and a write of the writer's that failed is acted on at
// the next hand-over or wait as if this thread had made it. A pipe holds a
// megabyte ahead of its reader and a write to a file does not wait, so the
// program writes there itself: a thread would only cost it the switches.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/blocks.hpp"
#include "host/cp437.hpp"
#include "host/host.hpp"
#include "host/output_writer.hpp"
#include "host/run_end.hpp"
#include "host/signals.hpp"

namespace samdsk {
namespace {

constexpr std::size_t kTranscriptWidth = 80;
// The longest line: 80 glyphs of 3 bytes and the LF.
constexpr std::size_t kLongestLine = kTranscriptWidth * 3 + 1;
// The output is handed to the writer once this much has gathered.
constexpr std::size_t kFlushThreshold = 1 << 16;
// The room of the output buffer: a full one and a line.
constexpr std::size_t kBufferRoom = kFlushThreshold + kLongestLine;
// A pipe is asked to hold this much (the most an unprivileged process may
// ask for), so that an unpaced print is not put to sleep at every write
// until the reader has taken the last one: a pipe holds 64 KB unless asked.
constexpr int kPipeCapacity = 1 << 20;

// The number of character bytes left when the trailing blank ones are
// dropped.
std::size_t trimmedLength(std::span<const std::uint8_t> characters) {
  std::size_t end = characters.size();
  while (end > 0 && isBlank(characters[end - 1])) --end;
  return end;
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
        writer_(outputFd),
        throughTheWriter_(::isatty(outputFd) == 1),
        pending_(kBufferRoom, '\0') {
    // Anything but a pipe refuses, and is written to as it is.
    ::fcntl(fd_, F_SETPIPE_SZ, kPipeCapacity);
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

  void beforeScroll(Screen& screen, const CursorState&, int) override {
    lastScreen_ = &screen;
    if (firstUnwritten_ <= 1) {
      appendLine(screen, 1);
      firstUnwritten_ = 2;
    }
    if (used_ >= kFlushThreshold) handOver();
    // The rows move up by one.
    --firstUnwritten_;
  }

  // Only rows that scroll off and the final screen are written, so only a key
  // matters: whatever has scrolled off so far goes out before it is awaited,
  // so nothing waits in memory while the program waits for its user. The
  // transcript shows no changes, only rows, so it leaves the change marks
  // alone.
  void beforeWait(Screen& screen, const CursorState& cursor, int, Wait wait) override {
    lastScreen_ = &screen;
    if (wait != Wait::kKey) return;
    if (!interactive()) {
      write(Writing::kMayEnd);
      return;
    }
    // On a person's terminal, at a question's first key the rows above and
    // the question's row up to the cursor go out; the terminal's echo of the
    // answer completes that line.
    if (!answering_ && cursor.row >= firstUnwritten_) {
      for (int row = firstUnwritten_; row < cursor.row; ++row) appendLine(screen, row);
      appendCells(screen.glyphs(cursor.row).first(static_cast<std::size_t>(cursor.column - 1)));
      firstUnwritten_ = cursor.row + 1;
      write(Writing::kMayEnd);
    }
    answering_ = true;
  }

  void answerTaken() override { answering_ = false; }

  void finish(const Screen& screen, const CursorState&, int) override {
    appendFinalRows(screen);
    finished_ = true;
    // Still enlisted: a signal while the final rows go out lets them finish.
    write(Writing::kMayEnd);
    run_end::dismiss(*this);
    writer_.finish(OutputWriter::Clock::now());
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
      if (trimmedLength(screen.glyphs(row)) > 0) lastRow = row;
    }
    for (int row = std::max(firstUnwritten_, 1); row <= lastRow; ++row) appendLine(screen, row);
    firstUnwritten_ = lastRow + 1;
  }

  void discardUnaskedKeys() {
    if (keyboardFd_ >= 0) ::tcflush(keyboardFd_, TCIFLUSH);
  }

  void makeRoom() {
    // Only the final rows, appended at once, can pass the usual room.
    if (pending_.size() < used_ + kLongestLine) [[unlikely]]
      grow();
  }
  // Out of line, as are the other rare paths below: a row's line is made at
  // every scroll, and its code needs fewer registers saved without them.
  [[gnu::noinline]] void grow() { pending_.resize(used_ + kLongestLine + kFlushThreshold); }

  void appendBytes(std::string_view bytes) {
    makeRoom();
    std::copy(bytes.begin(), bytes.end(), pending_.data() + used_);
    used_ += bytes.size();
  }

  // The cells as they are, trailing blanks kept, without a line end.
  void appendCells(std::span<const std::uint8_t> characters) {
    makeRoom();
    char* out = pending_.data() + used_;
    for (const std::uint8_t character : characters) out = appendGlyph(out, character);
    used_ = static_cast<std::size_t>(out - pending_.data());
  }

  // Row `row` as a line. It goes straight into the output buffer, which
  // always has room for the longest one: a full buffer is written out when it
  // can be. Nearly every row holds only printable ASCII, each byte its own
  // glyph: the row's characters are copied as they stand and the copy's
  // trailing spaces dropped, as far as the row can hold glyphs. Any other row
  // is built again glyph by glyph.
  void appendLine(const Screen& screen, int row) {
    const std::span<const std::uint8_t> characters = screen.glyphs(row);
    assert(characters.size() == width_);
    const auto extent = static_cast<std::size_t>(screen.glyphExtent(row));
    makeRoom();
    char* const line = pending_.data() + used_;
    // Printable ASCII, 0x20 to 0x7E: each byte its own glyph.
    const std::optional<std::size_t> copied =
        blocks::copyCoveringInRange(characters, extent, line, 0x20, 0x7E);
    if (!copied) [[unlikely]] {
      appendGlyphByGlyph(characters);
      return;
    }
    // Past `extent` the copy holds only spaces, and the row's last written
    // cell nearly always holds a glyph.
    const std::size_t length = extent > 0 && line[extent - 1] != ' '
                                   ? extent
                                   : blocks::lengthWithoutTrailing({line, *copied}, ' ');
    line[length] = '\n';
    used_ += length + 1;
  }
  [[gnu::noinline]] void appendGlyphByGlyph(std::span<const std::uint8_t> characters) {
    char* out = pending_.data() + used_;
    const std::size_t end = trimmedLength(characters);
    for (std::size_t i = 0; i < end; ++i) out = appendGlyph(out, characters[i]);
    *out++ = '\n';
    used_ = static_cast<std::size_t>(out - pending_.data());
  }

  // A full buffer goes out, through the writer on a terminal, and a fresh
  // one takes the rows that follow. A signal that came while the program was busy, or that comes
  // while the writer has no room, ends the run here, and so does a write of
  // the writer's that failed.
  [[gnu::noinline]] void handOver() {
    if (!throughTheWriter_) {
      write(Writing::kMayEnd);
      return;
    }
    if (broken_) {
      used_ = 0;
      return;
    }
    run_end::actOnSignals();
    endIfTheWriterFailed();
    if (!writer_.hand(pending_, used_)) {
      // The rows stay for the end.
      run_end::actOnSignals();
      return;
    }
    // A spare buffer, as it was left, or a new one.
    if (pending_.size() < kBufferRoom) pending_.resize(kBufferRoom);
    used_ = 0;
  }

  // A write of the writer's that failed ends the run as one of this
  // thread's own would.
  void endIfTheWriterFailed() {
    if (const int error = writer_.failure(); error != 0 && !broken_) {
      broken_ = true;
      endByFailedWrite(error);
    }
  }

  [[noreturn]] static void endByFailedWrite(int error) {
    if (error == EPIPE && signals::brokenPipeEndsTheRun()) run_end::endBySignal(SIGPIPE);
    run_end::endByUnwritableTranscript(error);
  }

  // Everything handed to the writer is written before this thread writes
  // the rest itself. False when nothing more is to be written: the writer
  // failed, or while the run ends the reader did not take what it held in
  // time (a cut there would leave a gap inside the transcript). A run that
  // is already ending goes on as finishing.
  bool settleTheWriter(Writing& writing, std::chrono::steady_clock::time_point deadline) {
    if (writing == Writing::kMayEnd) {
      if (!writer_.drain()) {
        run_end::actOnSignals();  // no return, but while the run already ends
        writing = Writing::kFinishing;
      } else {
        endIfTheWriterFailed();
        return !broken_;
      }
    }
    if (writer_.finish(deadline) != OutputWriter::Finished::kWritten) return false;
    if (writer_.failure() != 0) broken_ = true;
    return !broken_;
  }

  void write(Writing writing) {
    const auto deadline = std::chrono::steady_clock::now() + kFinishingPatience;
    if (!settleTheWriter(writing, deadline)) {
      used_ = 0;
      return;
    }
    while (written_ < used_ && !broken_) {
      if (writing == Writing::kFinishing && !writableBefore(deadline)) break;
      // While finishing, at most what a pipe takes whole once it is writable.
      const std::size_t most = writing == Writing::kFinishing
                                   ? std::min<std::size_t>(used_ - written_, PIPE_BUF)
                                   : used_ - written_;
      // A signal that came while the program was busy ends the run here.
      if (writing == Writing::kMayEnd) run_end::actOnSignals();
      const ssize_t n = ::write(fd_, pending_.data() + written_, most);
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
        endByFailedWrite(error);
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
  int keyboardFd_;         // the person's terminal, or -1
  OutputWriter writer_;    // the full buffers, on a terminal
  bool throughTheWriter_;  // the output is a terminal
  // The output buffer: room for a full one and a line; its size is the room.
  std::string pending_;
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
