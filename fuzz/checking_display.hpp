#pragma once
// A display that shows nothing and checks, before every scroll and every
// wait, what the console promises about its screen: the cursor stays inside
// the text area, row 25 is never touched except by a whole-screen fill, and
// every cell changed since the last wait carries an attribute the caller
// allows. Broken promises are kept as messages, so that a fuzzer can abort on
// them and a test can print them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/screen.hpp"

namespace samdsk::fuzzing {

class CheckingDisplay : public Display {
 public:
  CheckingDisplay(int width, CursorState start)
      : width_(width), start_(start), bottomRow_(static_cast<std::size_t>(width)) {}

  // Says whether a changed cell may carry this attribute; unset: any may.
  std::function<bool(std::uint8_t)> attributeAllowed;

  int width() const override { return width_; }
  CursorState initialCursor() const override { return start_; }

  void beforeScroll(Screen& screen, const CursorState& cursor, int borderColour) override {
    ++scrolls;
    look(screen, cursor, borderColour, "scroll");
  }

  void beforeWait(Screen& screen, const CursorState& cursor, int borderColour, Wait) override {
    ++waits;
    look(screen, cursor, borderColour, "wait");
    screen.clearChanges();
  }

  void finish(const Screen& screen, const CursorState& cursor, int) override {
    if (finished) fail("the display was finished twice");
    finished = true;
    finalCursor = cursor;
    checkCursor(cursor, "finish");
    finalRows.clear();
    for (int row = 1; row <= kScreenRows; ++row) {
      const auto characters = screen.glyphs(row);
      finalRows.emplace_back(characters.begin(), characters.end());
    }
  }

  void fail(std::string message) {
    if (violations.size() < kKeptViolations) violations.push_back(std::move(message));
  }

  std::vector<std::string> violations;
  int waits = 0;
  int scrolls = 0;
  bool finished = false;
  CursorState finalCursor;
  std::vector<std::string> finalRows;  // characters of rows 1..25 at the end

 private:
  static constexpr std::size_t kKeptViolations = 8;

  void look(const Screen& screen, const CursorState& cursor, int borderColour, const char* when) {
    ++looks_;
    checkCursor(cursor, when);
    if (borderColour < 0 || borderColour > 15) fail("border colour out of range");
    if (screen.width() != width_) fail("the screen changed width");

    // The first look finds the screen as it was made, every cell marked.
    const bool untouchedScreen = looks_ == 1 && isUniform(screen, Cell{});
    checkBottomRow(screen);
    for (int row = 1; row <= kScreenRows && !untouchedScreen; ++row) {
      const Screen::Span span = screen.changedColumns(row);
      if (span.empty()) continue;
      if (span.first < 1 || span.last > width_) {
        fail("changed columns outside 1..W on row " + std::to_string(row));
        continue;
      }
      if (!attributeAllowed) continue;
      const auto attributes = screen.attributes(row);
      int lastAllowed = -1;  // runs of one attribute are asked about once
      for (int column = span.first; column <= span.last; ++column) {
        const std::uint8_t attribute = attributes[static_cast<std::size_t>(column - 1)];
        if (attribute == lastAllowed) continue;
        if (!attributeAllowed(attribute)) {
          fail("cell " + std::to_string(row) + "," + std::to_string(column) +
               " written in attribute " + std::to_string(attribute));
          break;
        }
        lastAllowed = attribute;
      }
    }
  }

  static std::vector<Cell> cellsOf(const Screen& screen, int row) {
    std::vector<Cell> cells;
    for (int column = 1; column <= screen.width(); ++column)
      cells.push_back(screen.at(row, column));
    return cells;
  }

  static bool isUniform(const Screen& screen, Cell cell) {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= screen.width(); ++column) {
        if (screen.at(row, column) != cell) return false;
      }
    }
    return true;
  }

  void checkCursor(const CursorState& cursor, const char* when) {
    if (cursor.row < 1 || cursor.row > kTextRows || cursor.column < 1 || cursor.column > width_) {
      fail(std::string("cursor outside the text area at ") + when + ": " +
           std::to_string(cursor.row) + "," + std::to_string(cursor.column));
    }
  }

  // Row 25 lies below the text area: only clearing the whole screen may
  // change it, and then every cell of it is the same blank.
  void checkBottomRow(const Screen& screen) {
    const std::vector<Cell> row = cellsOf(screen, kScreenRows);
    const bool changed = !screen.changedColumns(kScreenRows).empty() || row != bottomRow_;
    const bool cleared =
        isBlank(row.front()) &&
        std::all_of(row.begin(), row.end(), [&](Cell cell) { return cell == row.front(); });
    if (changed && looks_ > 1 && !cleared) fail("row 25 changed without a clear screen");
    if (changed) bottomRow_ = row;
  }

  int width_;
  CursorState start_;
  int looks_ = 0;
  std::vector<Cell> bottomRow_;  // row 25 as the last look saw it
};

}  // namespace samdsk::fuzzing
