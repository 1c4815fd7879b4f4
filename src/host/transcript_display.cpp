// The transcript: the screen written as plain text, for a standard output
// that is a pipe or a file. A row is written as one line when it scrolls off
// the top of the text area, and at the end the final screen's rows, from row 1
// to the last one that is not blank. A line is the row's 80 cells as the UTF-8
// of their code page 437 glyphs (0x00 as a space), without trailing cells of
// 32 or 0, ended by LF. Colours, the border and the cursor are not shown.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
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

// The number of cells left when the trailing blank cells are dropped. Most
// rows end in a long run of blanks, so four cells are tested at a time: a
// character byte is blank when nothing but bit 5 may be set (0x20 or 0x00).
std::size_t trimmedLength(std::span<const Cell> cells) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0);
  constexpr std::uint64_t kCharacterBitsButSpace = 0x00DF00DF00DF00DFull;
  std::size_t end = cells.size();
  while (end >= 4) {
    std::uint64_t four;
    std::memcpy(&four, &cells[end - 4], sizeof four);
    if ((four & kCharacterBitsButSpace) != 0) break;
    end -= 4;
  }
  while (end > 0 && isBlankCell(cells[end - 1])) --end;
  return end;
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

  // The transcript shows no changes, only rows, so it leaves the change marks
  // alone: clearing them on every operation would cost more than the write.
  void refresh(Screen&, const CursorState& cursor, int) override {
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
    const std::size_t end = trimmedLength(cells);
    // Room for the longest glyphs (3 bytes each) and the LF, trimmed after.
    const std::size_t start = pending_.size();
    pending_.resize(start + end * 3 + 1);
    char* out = pending_.data() + start;
    for (std::size_t i = 0; i < end; ++i) {
      const std::uint8_t character = cells[i].character;
      if (character >= 0x20 && character < 0x7F) {
        *out++ = static_cast<char>(character);  // printable ASCII is its own glyph
      } else {
        const std::string_view glyph = cp437::toUtf8(character);
        out = std::copy(glyph.begin(), glyph.end(), out);
      }
    }
    *out++ = '\n';
    pending_.resize(static_cast<std::size_t>(out - pending_.data()));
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
