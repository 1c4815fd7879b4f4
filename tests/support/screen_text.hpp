#pragma once
// A screen model read back as text, so that tests can compare screens as rows
// of characters plus cursor and attributes.

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace samdsk::testing {

// The character bytes of `row`, with trailing spaces removed (a cell holding
// 0 is kept as the byte 0).
inline std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (const std::uint8_t character : screen.glyphs(row))
    text.push_back(static_cast<char>(character));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Rows first..last as text, one string a row.
inline std::vector<std::string> rowsText(const Screen& screen, int first = 1,
                                         int last = kScreenRows) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(rowText(screen, row));
  return rows;
}

// The attribute of every cell of `row`.
inline std::vector<std::uint8_t> rowAttributes(const Screen& screen, int row) {
  const auto attributes = screen.attributes(row);
  return {attributes.begin(), attributes.end()};
}

// True when every cell of `row` holds a space in `attribute`.
inline bool rowIsBlank(const Screen& screen, int row, std::uint8_t attribute) {
  for (int column = 1; column <= screen.width(); ++column)
    if (screen.at(row, column) != Cell{' ', attribute}) return false;
  return true;
}

// The text of a row that holds `text` from column `from` on: `from - 1`
// spaces, then the text.
// Every cell of `row`, in order.
inline std::vector<Cell> rowCells(const Screen& screen, int row) {
  std::vector<Cell> cells;
  for (int column = 1; column <= screen.width(); ++column) cells.push_back(screen.at(row, column));
  return cells;
}

inline std::string indented(int from, const std::string& text) {
  return std::string(static_cast<std::size_t>(from - 1), ' ') + text;
}

}  // namespace samdsk::testing
