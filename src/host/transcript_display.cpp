// The transcript: the screen written as plain text, for a standard output
// that is a pipe or a file. A row is written as one line when it scrolls off
// the top of the text area, and at the end the final screen's rows, from row 1
// to the last one that is not blank. A line is the row's 80 cells as the UTF-8
// of their code page 437 glyphs (0x00 as a space), without trailing cells of
// 32 or 0, ended by LF. Colours, the border and the cursor are not shown.

#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/cp437.hpp"
#include "host/host.hpp"

namespace samdsk {
namespace {

constexpr int kTranscriptWidth = 80;
constexpr std::size_t kFlushThreshold = 1 << 16;

bool isBlankCell(const Cell& cell) {
  return cell.character == ' ' || cell.character == 0;
}

class TranscriptDisplay : public Display {
 public:
  explicit TranscriptDisplay(int outputFd) : fd_(outputFd) { pending_.reserve(kFlushThreshold); }
  ~TranscriptDisplay() override { flush(); }

  int width() const override { return kTranscriptWidth; }
  CursorState initialCursor() const override { return {}; }

  void beforeScroll(const Screen& screen) override {
    appendLine(screen.row(1));
    if (pending_.size() >= kFlushThreshold) flush();
  }

  void refresh(Screen& screen, const CursorState& cursor, int) override {
    screen.clearChanges();
    // A key is awaited: whatever has scrolled off so far goes out now, so
    // nothing waits in memory while the program waits for its user.
    if (cursor.visible) flush();
  }

  void finish(const Screen& screen, const CursorState&) override {
    int lastRow = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (const Cell& cell : screen.row(row)) {
        if (!isBlankCell(cell)) {
          lastRow = row;
          break;
        }
      }
    }
    for (int row = 1; row <= lastRow; ++row) appendLine(screen.row(row));
    flush();
  }

 private:
  void appendLine(std::span<const Cell> cells) {
    std::size_t end = cells.size();
    while (end > 0 && isBlankCell(cells[end - 1])) --end;
    for (std::size_t i = 0; i < end; ++i) pending_.append(cp437::toUtf8(cells[i].character));
    pending_.push_back('\n');
  }

  void flush() {
    std::size_t written = 0;
    while (written < pending_.size() && !broken_) {
      ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // The reader went away (a closed pipe) or the file cannot grow: the
        // rest of the transcript has nowhere to go.
        broken_ = true;
      }
    }
    pending_.clear();
  }

  int fd_;
  std::string pending_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Display> makeTranscriptDisplay(int outputFd) {
  return std::make_unique<TranscriptDisplay>(outputFd);
}

}  // namespace samdsk
