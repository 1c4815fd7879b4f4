// The transcript: the screen written as plain text, for a standard output
// that is a pipe or a file. A row is written as one line when it scrolls off
// the top of the text area, and at the end the final screen's rows, from row 1
// to the last one that is not blank. A line is the row's 80 cells as the UTF-8
// of their code page 437 glyphs (0x00 as a space), without trailing cells of
// 32 or 0, ended by LF. Colours, the border and the cursor are not shown.

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "host/cp437.hpp"
#include "host/host.hpp"

namespace samdsk {
namespace {

constexpr std::size_t kTranscriptWidth = 80;
// The longest line: 80 glyphs of 3 bytes and the LF.
constexpr std::size_t kLongestLine = kTranscriptWidth * 3 + 1;
// The output is written once this much has gathered.
constexpr std::size_t kFlushThreshold = 1 << 16;

bool isBlankCell(const Cell& cell) {
  return cell.character == ' ' || cell.character == 0;
}

// The number of cells left when the trailing blank cells are dropped.
std::size_t trimmedLength(std::span<const Cell> cells) {
  std::size_t end = cells.size();
  while (end > 0 && isBlankCell(cells[end - 1])) --end;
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

char* appendGlyph(char* out, std::uint8_t character) {
  const std::string_view glyph = cp437::toUtf8(character);
  return std::copy(glyph.begin(), glyph.end(), out);
}

class TranscriptDisplay : public Display {
 public:
  explicit TranscriptDisplay(int outputFd)
      : fd_(outputFd), pending_(kFlushThreshold + kLongestLine) {}
  ~TranscriptDisplay() override { flush(); }

  int width() const override { return static_cast<int>(kTranscriptWidth); }
  CursorState initialCursor() const override { return {}; }

  void beforeScroll(const Screen& screen) override { appendLine(screen.row(1)); }

  // Only rows that scroll off and the final screen are written: nothing is
  // shown between keys.
  bool showsEveryOperation() const override { return false; }

  // A key is about to be awaited: whatever has scrolled off so far goes out
  // now, so nothing waits in memory while the program waits for its user. The
  // transcript shows no changes, only rows, so it leaves the change marks
  // alone.
  void refresh(Screen&, const CursorState&, int) override { flush(); }

  void finish(const Screen& screen, const CursorState&) override {
    int lastRow = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      if (trimmedLength(screen.row(row)) > 0) lastRow = row;
    }
    for (int row = 1; row <= lastRow; ++row) appendLine(screen.row(row));
    flush();
  }

 private:
  // The line goes straight into the output buffer, which always has room
  // for the longest one: a full buffer is written out after each line.
  void appendLine(std::span<const Cell> cells) {
    assert(cells.size() == kTranscriptWidth);
    char* const line = pending_.data() + used_;
    // Nearly every row holds only printable ASCII, each byte its own glyph.
    // So the row's character bytes are first copied as they are, all 80 in
    // a loop of fixed length that the compiler makes into vector code,
    // noting whether any lies outside 0x20 to 0x7E; the copy's trailing
    // spaces are then dropped. Any other row is built again glyph by glyph.
    std::uint8_t outsideAscii = 0;  // a byte, not a bool, for the vector code
    for (std::size_t i = 0; i < kTranscriptWidth; ++i) {
      const std::uint8_t character = cells[i].character;
      line[i] = static_cast<char>(character);
      const bool outside = static_cast<std::uint8_t>(character - ' ') > '~' - ' ';
      outsideAscii |= static_cast<std::uint8_t>(outside);
    }
    char* out = line;
    if (outsideAscii == 0) {
      out += trimmedLength(line, kTranscriptWidth);
    } else {
      const std::size_t end = trimmedLength(cells);
      for (std::size_t i = 0; i < end; ++i) out = appendGlyph(out, cells[i].character);
    }
    *out++ = '\n';
    used_ = static_cast<std::size_t>(out - pending_.data());
    if (used_ >= kFlushThreshold) flush();
  }

  void flush() {
    std::size_t written = 0;
    while (written < used_ && !broken_) {
      ssize_t n = ::write(fd_, pending_.data() + written, used_ - written);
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
    used_ = 0;
  }

  int fd_;
  std::vector<char> pending_;  // the output buffer, of fixed size
  std::size_t used_ = 0;       // bytes of it waiting to be written
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Display> makeTranscriptDisplay(int outputFd) {
  return std::make_unique<TranscriptDisplay>(outputFd);
}

}  // namespace samdsk
