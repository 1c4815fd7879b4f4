// The transcript: the screen written as plain text, for a standard output
// that is a pipe or a file. A row is written as one line when it scrolls off
// the top of the text area, and at the end the final screen's rows, from row 1
// to the last one that is not blank. A line is the row's 80 cells as the UTF-8
// of their code page 437 glyphs (0x00 as a space), without trailing cells of
// 32 or 0, ended by LF. Colours, the border and the cursor are not shown.

#include <unistd.h>

#include <algorithm>
#include <bit>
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

constexpr int kTranscriptWidth = 80;
// The longest line: 80 glyphs of 3 bytes and the LF, and 7 bytes more for
// an eight-byte store that keeps only one.
constexpr std::size_t kLongestLine = kTranscriptWidth * 3 + 1 + 7;
// The output is written once this much has gathered.
constexpr std::size_t kFlushThreshold = 1 << 16;

bool isBlankCell(const Cell& cell) {
  return cell.character == ' ' || cell.character == 0;
}

// Rows are read four cells at a time as one 64-bit word: each cell is a
// (character, attribute) byte pair, so on a little-endian host a cell's
// character is the low byte of its 16-bit lane.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0);
static_assert(std::endian::native == std::endian::little);

std::uint64_t fourCells(const Cell* cells) {
  std::uint64_t four;
  std::memcpy(&four, cells, sizeof four);
  return four;
}

// The number of cells left when the trailing blank cells are dropped. Most
// rows end in a long run of blanks, so eight cells are tested at a time: a
// character is blank when nothing but bit 5 may be set (0x20 or 0x00). In
// the first four that are not all blank, the lanes above the highest bit
// left are the blanks at the end.
std::size_t trimmedLength(std::span<const Cell> cells) {
  constexpr std::uint64_t kCharacterBitsButSpace = 0x00DF00DF00DF00DFull;
  const auto lanesBelowHighest = [](std::uint64_t set) {
    return static_cast<std::size_t>(4 - std::countl_zero(set) / 16);
  };
  std::size_t end = cells.size();
  while (end >= 8) {
    const std::uint64_t upper = fourCells(&cells[end - 4]) & kCharacterBitsButSpace;
    if (upper != 0) return end - 4 + lanesBelowHighest(upper);
    const std::uint64_t lower = fourCells(&cells[end - 8]) & kCharacterBitsButSpace;
    if (lower != 0) return end - 8 + lanesBelowHighest(lower);
    end -= 8;
  }
  while (end > 0 && isBlankCell(cells[end - 1])) --end;
  return end;
}

// The characters of eight cells as eight consecutive bytes.
std::uint64_t eightCharacters(const Cell* cells) {
  constexpr std::uint64_t kCharacterBytes = 0x00FF00FF00FF00FFull;
  const auto pack = [](std::uint64_t lanes) {
    lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
    return (lanes | (lanes >> 16)) & 0x00000000FFFFFFFFull;
  };
  return pack(fourCells(cells) & kCharacterBytes) | pack(fourCells(cells + 4) & kCharacterBytes)
                                                        << 32;
}

// The bytes of `eight` picked by `mask` (0xFF in each byte picked), tested
// at once for a byte outside 0x20 to 0x7E: such a byte has bit 7 set itself,
// or after subtracting 0x20 (below 0x20) or adding 1 (0x7F). A borrow or
// carry that crosses into the next byte starts only at such a byte, so it
// never makes a byte in the range look outside on its own.
bool anyOutsidePrintableAscii(std::uint64_t eight, std::uint64_t mask) {
  constexpr std::uint64_t kBit7 = 0x8080808080808080ull;
  const std::uint64_t outside =
      eight | (eight - 0x2020202020202020ull) | (eight + 0x0101010101010101ull);
  return (outside & kBit7 & mask) != 0;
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

  int width() const override { return kTranscriptWidth; }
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
  // The line goes straight into the output buffer, which always has room
  // for the longest one: a full buffer is written out after each line.
  // Nearly every cell holds printable ASCII, its own one-byte glyph, so the
  // characters are taken eight at a time and stored as they are when all of
  // them are; eight with another byte among them go glyph by glyph.
  void appendLine(std::span<const Cell> cells) {
    const std::size_t end = trimmedLength(cells);
    char* out = pending_.data() + used_;
    for (std::size_t i = 0; i < end; i += 8) {
      const std::size_t count = std::min<std::size_t>(8, end - i);
      if (i + 8 <= cells.size()) {
        const std::uint64_t eight = eightCharacters(&cells[i]);
        if (!anyOutsidePrintableAscii(eight, ~0ull >> (8 * (8 - count)))) {
          // All eight are stored and `count` kept: the next line or the LF
          // overwrites the rest, and the buffer has room for them.
          std::memcpy(out, &eight, sizeof eight);
          out += count;
          continue;
        }
      }
      for (std::size_t k = i; k < i + count; ++k) out = appendGlyph(out, cells[k].character);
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
