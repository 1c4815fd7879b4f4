#pragma once
// The screen model: W x 25 cells of (character byte, attribute byte). The
// console keeps it; displays show it. Rows and columns are 1-based. Each row
// remembers which of its columns changed since a display last looked, so a
// display can send only what changed.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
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

class Screen {
 public:
  explicit Screen(int width) : width_(width), cells_(static_cast<std::size_t>(width) * kScreenRows) {
    markAllChanged();
  }

  int width() const { return width_; }

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  void put(int row, int column, Cell cell) {
    cells_[index(row, column)] = cell;
    Span& span = changed_[static_cast<std::size_t>(row - 1)];
    span.first = std::min(span.first, column);
    span.last = std::max(span.last, column);
  }

  std::span<const Cell> row(int row) const {
    return {cells_.data() + index(row, 1), static_cast<std::size_t>(width_)};
  }

  // Rows 2..24 move up one row, row 24 becomes `fill`; row 25 stays.
  void scrollTextArea(Cell fill) {
    std::move(cells_.begin() + width_, cells_.begin() + index(kTextRows + 1, 1), cells_.begin());
    std::fill(cells_.begin() + index(kTextRows, 1), cells_.begin() + index(kTextRows + 1, 1), fill);
    std::move(changed_.begin() + 1, changed_.begin() + kTextRows, changed_.begin());
    changed_[kTextRows - 1] = Span{1, width_};
  }

  void fill(Cell cell) {
    std::fill(cells_.begin(), cells_.end(), cell);
    markAllChanged();
  }

  // The columns of `row` changed since the last clearChanges(); empty when
  // first > last.
  struct Span {
    int first;
    int last;
    bool empty() const { return first > last; }
  };
  Span changedColumns(int row) const { return changed_[static_cast<std::size_t>(row - 1)]; }
  void clearChanges() { changed_.fill(Span{kUnchangedFirst, 0}); }
  void markAllChanged() { changed_.fill(Span{1, width_}); }

 private:
  static constexpr int kUnchangedFirst = 1 << 20;
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column - 1);
  }

  int width_;
  std::vector<Cell> cells_;
  std::array<Span, kScreenRows> changed_{};
};

}  // namespace samdsk
