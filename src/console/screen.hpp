#pragma once
// The screen model: W x 25 cells of (character byte, attribute byte). The
// console keeps it; displays show it. Rows and columns are 1-based. Each row
// remembers which of its columns changed since a display last looked, so a
// display can send only what changed. A row that a scroll brought in also
// remembers its fill and the columns written over it since, so that a display
// that scrolled with it need look only at those.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/blocks.hpp"

namespace samdsk {

inline constexpr int kScreenRows = 25;  // rows 1..24 text area, row 25 below it
inline constexpr int kTextRows = 24;
// W, the width of the text mode, is 80 or 40.
inline constexpr int kLargestWidth = 80;

// CGA text attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// True when the character shows no glyph: a space, or byte 0, which has none
// of its own. Its attribute still gives the cell a background.
inline bool isBlank(std::uint8_t character) {
  return character == ' ' || character == 0x00;
}
inline bool isBlank(const Cell& cell) {
  return isBlank(cell.character);
}

class Screen {
 public:
  explicit Screen(int width)
      : width_(width),
        glyphs_(static_cast<std::size_t>(width) * kScreenRows, Cell{}.character),
        attributes_(static_cast<std::size_t>(width) * kScreenRows, Cell{}.attribute) {
    assert(width >= 16 && width <= kLargestWidth);
    markAllChanged();
  }

  int width() const { return width_; }

  Cell at(int row, int column) const {
    const std::size_t cell = index(row, column);
    return Cell{glyphs_[cell], attributes_[cell]};
  }

  // The W character bytes of `row` (its glyphs, in code page 437), and its W
  // attribute bytes: a row is kept as these two planes, so that a display
  // that shows no colours reads the glyphs as they stand.
  std::span<const std::uint8_t> glyphs(int row) const {
    return {glyphs_.data() + index(row, 1), static_cast<std::size_t>(width_)};
  }
  std::span<const std::uint8_t> attributes(int row) const {
    return {attributes_.data() + index(row, 1), static_cast<std::size_t>(width_)};
  }

  // One byte as the stores write it: copied across a block, so that a run in
  // one attribute stores it a block at a time. Made once, where the byte is
  // chosen (the console keeps its current attribute so), not at every store.
  using Repeated = blocks::Repeated;

  // Writes `characters` from `column` on, all in `attribute`; they must fit
  // in the row.
  void putRun(int row, int column, std::string_view characters, const Repeated& attribute) {
    store(row, column, characters.size(), blocks::Copied{characters.data()}, attribute);
  }

  // Writes `count` copies of `character` in `attribute` from `column` on;
  // they must fit in the row. On a row that a scroll filled with that very
  // cell and that nothing has been written over since, every cell already
  // holds it: nothing is written and nothing marked. That is where every line
  // of a printed file starts, with spaces to its margin.
  void fillRun(int row, int column, int count, std::uint8_t character, const Repeated& attribute) {
    const std::size_t rowSlot = slot(row);
    if (asScrolledIn_[rowSlot] && scrollFill_[rowSlot] == Cell{character, attribute.value()})
      return;
    store(row, column, static_cast<std::size_t>(count), Repeated(character), attribute);
  }

  // Rows 2..24 move up one row, row 24 becomes `character` in `attribute`
  // throughout; row 25 stays. The text rows are a ring, so a scroll moves no
  // cells: row 1's storage, change marks with it, becomes the new row 24.
  void scrollTextArea(std::uint8_t character, const Repeated& attribute) {
    const std::size_t leaving = slotOfRow_[1];
    // The slots of rows 2..24 up one.
    std::memmove(&slotOfRow_[1], &slotOfRow_[2], kTextRows - 1);
    slotOfRow_[kTextRows] = static_cast<std::uint8_t>(leaving);
    storeBytes(start(leaving), static_cast<std::size_t>(width_), Repeated(character), attribute);
    changed_[leaving] = Span::none();
    scrollFill_[leaving] = Cell{character, attribute.value()};
    asScrolledIn_[leaving] = true;
    scrolledIn_ = std::min(scrolledIn_ + 1, kTextRows);
  }

  void fill(Cell cell) {
    storeBytes(0, glyphs_.size(), Repeated(cell.character), Repeated(cell.attribute));
    asScrolledIn_.fill(false);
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
  // The columns from 1 to this one may hold a glyph; the rest of `row` is
  // blank. W, or for a row that a scroll brought in with a blank fill since
  // the last clearChanges(), the last column written over it since (0 for
  // none).
  int glyphExtent(int row) const {
    const std::size_t rowSlot = slot(row);
    if (!isScrolledIn(row) || !isBlank(scrollFill_[rowSlot])) return width_;
    return std::max(changed_[rowSlot].last, 0);
  }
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
  void markChanged(int row, int first, int last) { markChangedInSlot(slot(row), first, last); }

 private:
  template <typename Glyphs, typename Attributes>
  void store(int row, int column, std::size_t count, const Glyphs& glyphs,
             const Attributes& attributes) {
    const std::size_t rowSlot = slot(row);
    storeBytes(start(rowSlot) + static_cast<std::size_t>(column - 1), count, glyphs, attributes);
    markChangedInSlot(rowSlot, column, column + static_cast<int>(count) - 1);
    asScrolledIn_[rowSlot] = false;
  }

  // Every cell of the screen is written here, both planes at once from cell
  // `at` of the storage on, a block at a time.
  template <typename Glyphs, typename Attributes>
  void storeBytes(std::size_t at, std::size_t count, const Glyphs& glyphs,
                  const Attributes& attributes) {
    blocks::storeRuns(count, blocks::into(glyphs_.data() + at, glyphs),
                      blocks::into(attributes_.data() + at, attributes));
  }

  void markChangedInSlot(std::size_t rowSlot, int first, int last) {
    Span& span = changed_[rowSlot];
    span.first = std::min(span.first, first);
    span.last = std::max(span.last, last);
  }

  // Rows 1..24 live in a ring of 24 row slots, row 1 in the first slot at
  // the start and each row below in the slot after it; row 25 in the last
  // slot for good. A row's cells and its change marks are kept by slot.
  std::size_t slot(int row) const {
    assert(row >= 1 && row <= kScreenRows);
    return slotOfRow_[static_cast<std::size_t>(row)];
  }
  // Every row's slot, by row (1..25): the ring as a table, turned by each
  // scroll, so that finding a row's cells at every store is one load and
  // not the ring's arithmetic, which cost more than the store of a short word.
  static constexpr std::array<std::uint8_t, kScreenRows + 1> firstSlots() {
    std::array<std::uint8_t, kScreenRows + 1> slots{};
    for (std::size_t row = 1; row <= kScreenRows; ++row)
      slots[row] = static_cast<std::uint8_t>(row - 1);
    return slots;
  }
  std::size_t start(std::size_t slot) const { return slot * static_cast<std::size_t>(width_); }
  // The rows a scroll brought in since the last look are the bottom
  // scrolledIn_ rows of the text area: each scroll brings one in at row 24
  // and moves the others up.
  bool isScrolledIn(int row) const { return row > kTextRows - scrolledIn_ && row <= kTextRows; }
  std::size_t index(int row, int column) const {
    return start(slot(row)) + static_cast<std::size_t>(column - 1);
  }

  int width_;
  std::array<std::uint8_t, kScreenRows + 1> slotOfRow_ = firstSlots();  // [0] unused
  std::vector<std::uint8_t> glyphs_;                                    // by slot, W a slot
  std::vector<std::uint8_t> attributes_;                                // likewise
  std::array<Span, kScreenRows> changed_{};                             // by slot
  std::array<Cell, kScreenRows> scrollFill_{};  // by slot, for the rows scrolled in
  // By slot: the row holds its scroll fill in every cell, nothing having
  // been written over it since the scroll (whether or not a display has
  // looked since).
  std::array<bool, kScreenRows> asScrolledIn_{};
  int scrolledIn_ = 0;
};

}  // namespace samdsk
