#pragma once
// The screen model: W x 25 cells of (character byte, attribute byte). The
// console keeps it; displays show it. Rows and columns are 1-based. Each row
// remembers which of its columns changed since a display last looked, so a
// display can send only what changed. A row that a scroll brought in also
// remembers its fill and the columns written over it since, so that a display
// that scrolled with it need look only at those.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace samdsk {

inline constexpr int kScreenRows = 25;  // rows 1..24 text area, row 25 below it
inline constexpr int kTextRows = 24;

// CGA text attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// True when the cell shows no glyph: a space, or byte 0, which has none of
// its own. Its attribute still gives it a background.
inline bool isBlank(const Cell& cell) {
  return cell.character == ' ' || cell.character == 0x00;
}

class Screen {
 public:
  explicit Screen(int width)
      : width_(width), cells_(static_cast<std::size_t>(width) * kScreenRows) {
    for (int row = 1; row <= kScreenRows; ++row)
      rowSlot_[row - 1] = static_cast<std::uint8_t>(row - 1);
    markAllChanged();
  }

  int width() const { return width_; }

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  void put(int row, int column, Cell cell) {
    cells_[index(row, column)] = cell;
    markChanged(row, column, column);
  }

  // Writes `characters` from `column` on, all in `attribute`; they must fit
  // in the row.
  void putRun(int row, int column, std::string_view characters, std::uint8_t attribute) {
    putCells(cells_.data() + index(row, column), characters, attribute);
    markChanged(row, column, column + static_cast<int>(characters.size()) - 1);
  }

  // Writes `count` copies of `cell` from `column` on; they must fit in the row.
  void fillRun(int row, int column, int count, Cell cell) {
    fillCells(cells_.data() + index(row, column), count, cell);
    markChanged(row, column, column + count - 1);
  }

  std::span<const Cell> row(int row) const {
    return {cells_.data() + index(row, 1), static_cast<std::size_t>(width_)};
  }

  // Rows 2..24 move up one row, row 24 becomes `fill`; row 25 stays. The text
  // rows are a ring, so a scroll moves no cells: row 1's storage, change
  // marks with it, becomes the new row 24.
  void scrollTextArea(Cell fill) {
    const int leaving = rowSlot_[0];
    std::copy(rowSlot_.begin() + 1, rowSlot_.begin() + kTextRows, rowSlot_.begin());
    rowSlot_[kTextRows - 1] = leaving;
    fillCells(cells_.data() + start(leaving), width_, fill);
    changed_[static_cast<std::size_t>(leaving)] = Span::none();
    scrollFill_[static_cast<std::size_t>(leaving)] = fill;
    scrolledIn_ = std::min(scrolledIn_ + 1, kTextRows);
  }

  void fill(Cell cell) {
    fillCells(cells_.data(), static_cast<int>(cells_.size()), cell);
    markAllChanged();
  }

  // The columns of `row` changed since the last clearChanges(); empty when
  // first > last.
  struct Span {
    int first;
    int last;
    bool empty() const { return first > last; }
    // The empty span whose first lies past every row and column, so that
    // widening it with min and max gives exactly what was added.
    static constexpr Span none() { return Span{1 << 20, 0}; }
  };
  Span changedColumns(int row) const {
    return isScrolledIn(row) ? Span{1, width_} : changed_[slot(row)];
  }
  // The cell a scroll filled `row` with, when a scroll brought the row in
  // since the last clearChanges() and no fill of the screen came after:
  // every column outside writtenColumns(row) still holds it.
  std::optional<Cell> scrollFill(int row) const {
    if (!isScrolledIn(row)) return std::nullopt;
    return scrollFill_[slot(row)];
  }
  // The columns of `row` written since the last clearChanges(), or since a
  // scroll brought the row in when that came later. For a row without a
  // scroll fill, its changed columns.
  Span writtenColumns(int row) const { return changed_[slot(row)]; }
  // The first and last rows with changed columns; empty when none has any.
  // Worked out when asked, so that writing cells costs nothing more.
  Span changedRows() const {
    Span rows = Span::none();
    for (int row = 1; row <= kScreenRows; ++row) {
      if (writtenColumns(row).empty()) continue;
      rows.first = std::min(rows.first, row);
      rows.last = row;
    }
    if (scrolledIn_ > 0) {
      rows.first = std::min(rows.first, kTextRows - scrolledIn_ + 1);
      rows.last = std::max(rows.last, kTextRows);
    }
    return rows;
  }
  void clearChanges() {
    changed_.fill(Span::none());
    scrolledIn_ = 0;
  }
  void markAllChanged() {
    changed_.fill(Span{1, width_});
    scrolledIn_ = 0;
  }
  void markChanged(int row, int first, int last) {
    Span& span = changed_[slot(row)];
    span.first = std::min(span.first, first);
    span.last = std::max(span.last, last);
  }

 private:
  // A cell as the two bytes it is stored as, character first.
  static std::uint16_t cellBits(std::uint8_t character, std::uint8_t attribute) {
    static_assert(sizeof(Cell) == 2 && std::endian::native == std::endian::little);
    return static_cast<std::uint16_t>(character | attribute << 8);
  }

  // Runs are stored a block of eight or four cells at a time, the last block
  // again, overlapping, for a run that is not a multiple of it: the block's
  // characters interleaved with copies of the attribute in a vector register
  // and stored at once. A run shorter than four goes cell by cell, two byte
  // stores each. Runs are words and printable text, mostly shorter than
  // eight.
  static void putCells(Cell* out, std::string_view characters, std::uint8_t attribute) {
    const std::size_t count = characters.size();
    if (count >= 8) {
      putBlocks<8>(out, characters, attribute);
    } else if (count >= 4) {
      putBlocks<4>(out, characters, attribute);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        out[i].character = static_cast<std::uint8_t>(characters[i]);
        out[i].attribute = attribute;
      }
    }
  }
  template <std::size_t kBlock>
  static void putBlocks(Cell* out, std::string_view characters, std::uint8_t attribute) {
    static_assert(kBlock <= 8);
    using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    const Bytes8 attributes = Bytes8{} + attribute;
    const std::size_t count = characters.size();
    const auto putBlock = [&](std::size_t at) {
      Bytes8 block{};
      std::memcpy(&block, characters.data() + at, kBlock);
      const Bytes16 cells = __builtin_shufflevector(block, attributes, 0, 8, 1, 9, 2, 10, 3, 11, 4,
                                                    12, 5, 13, 6, 14, 7, 15);
      std::memcpy(static_cast<void*>(out + at), &cells, kBlock * sizeof(Cell));
    };
    for (std::size_t at = 0; at + kBlock <= count; at += kBlock) putBlock(at);
    if (count % kBlock != 0) putBlock(count - kBlock);
  }

  // Filled sixteen cells a loop, eight a store, the last eight overlapping
  // for a count that is not a multiple of eight: a scroll fills a whole row,
  // the margin nine cells.
  static void fillCells(Cell* out, int count, Cell cell) {
    if (count < 8) {
      std::fill_n(out, count, cell);
      return;
    }
    const std::uint64_t four = 0x0001000100010001ull * cellBits(cell.character, cell.attribute);
    const std::array<std::uint64_t, 2> eight{four, four};
    const auto storeEight = [&](std::size_t at) {
      std::memcpy(static_cast<void*>(out + at), eight.data(), sizeof eight);
    };
    const auto cells = static_cast<std::size_t>(count);
    std::size_t at = 0;
    for (; at + 16 <= cells; at += 16) {
      storeEight(at);
      storeEight(at + 8);
    }
    if (at + 8 <= cells) storeEight(at);
    if (cells % 8 != 0) storeEight(cells - 8);
  }

  // Rows 1..24 live in a ring of 24 row slots, row 25 in the last slot for
  // good; rowSlot_ holds each row's slot. A row's cells and its change marks
  // are kept by slot.
  std::size_t slot(int row) const {
    return static_cast<std::size_t>(rowSlot_[static_cast<std::size_t>(row - 1)]);
  }
  std::size_t start(int slot) const {
    const int firstCell = slot * width_;  // at most 25 x 80
    return static_cast<std::size_t>(firstCell);
  }
  // The rows a scroll brought in since the last look are the bottom
  // scrolledIn_ rows of the text area: each scroll brings one in at row 24
  // and moves the others up.
  bool isScrolledIn(int row) const { return row > kTextRows - scrolledIn_ && row <= kTextRows; }
  std::size_t index(int row, int column) const {
    return start(static_cast<int>(slot(row))) + static_cast<std::size_t>(column - 1);
  }

  int width_;
  // Bytes, so that a scroll moves the ring in a few register moves, not a call.
  std::array<std::uint8_t, kScreenRows> rowSlot_{};
  std::vector<Cell> cells_;
  std::array<Span, kScreenRows> changed_{};     // by slot
  std::array<Cell, kScreenRows> scrollFill_{};  // by slot, for the rows scrolled in
  int scrolledIn_ = 0;
};

}  // namespace samdsk
