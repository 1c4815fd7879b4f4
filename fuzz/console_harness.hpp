#pragma once
// The console alone, driven by arbitrary bytes as a sequence of its seven
// operations, with what each one promises checked after it returns (and, by
// the checking display, before every scroll and wait inside it, and after it
// as before a wait). The fuzzer and the
// regression tests both run inputs through here.
//
// Input layout (every field reads as 0 where the input has ended):
//   byte 0     bit 0: a 40-column screen
//   bytes 1-2  the display's cursor at start: row, column
//   then operations, each an opcode byte (low 3 bits) and its operands:
//     0 printText   length (1 byte; 2 bytes when opcode bit 7 is set), bytes
//     1 newLine
//     2 tabTo       signed 16-bit n (little-endian)
//     3 nextZone
//     4 setColours  foreground, background, border: signed bytes each
//     5 clearScreen
//     6 promptLine  prompt length (1 byte), prompt, key count (1 byte; 2
//                   bytes when opcode bit 7 is set), keys; Enter follows the
//                   keys when opcode bit 6 is set, else the input ends there
//     7 tabTo       n from 0 to 255 (1 byte)

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checking_display.hpp"
#include "common/failure.hpp"
#include "console/console.hpp"
#include "fakes.hpp"
#include "input_reader.hpp"

namespace samdsk::fuzzing {

namespace detail {

inline bool isSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

// Does row `row` hold `text` in the given attribute, ending at column `last`?
inline bool rowHolds(const Screen& screen, int row, int last, std::string_view text,
                     std::uint8_t attribute) {
  const int first = last - static_cast<int>(text.size()) + 1;
  if (row < 1 || row > kTextRows || first < 1 || last > screen.width()) return false;
  for (int column = first; column <= last; ++column) {
    const Cell cell = screen.at(row, column);
    if (cell.character !=
            static_cast<std::uint8_t>(text[static_cast<std::size_t>(column - first)]) ||
        cell.attribute != attribute) {
      return false;
    }
  }
  return true;
}

}  // namespace detail

inline std::vector<std::string> runConsoleInput(std::span<const std::uint8_t> bytes) {
  InputReader in(bytes);
  const int width = (in.byte() & 1) ? 40 : 80;
  CursorState start;
  start.row = 1 + in.byte() % kScreenRows;
  start.column = 1 + in.byte() % width;

  CheckingDisplay display(width, start);
  testing::FakeKeyboard keyboard;
  Console console(display, keyboard);
  display.attributeAllowed = [&console](std::uint8_t attribute) {
    return attribute == console.attribute();
  };
  std::vector<std::string> violations;
  auto check = [&violations](bool holds, const std::string& message) {
    if (!holds && violations.size() < 16) violations.push_back(message);
  };

  console.start();
  std::vector<Cell> bottomRow = testing::rowCells(console.screen(), kScreenRows);
  int operations = 0;
  while (!in.atEnd() && violations.empty() && display.violations.empty()) {
    ++operations;
    const std::string where = "operation " + std::to_string(operations) + ": ";
    const std::uint8_t opcode = in.byte();
    const bool wide = (opcode & 0x80) != 0;
    bool clearing = false;
    try {
      switch (opcode & 7) {
        case 0: {
          const std::string text = in.take(wide ? in.littleEndian16() : in.byte());
          console.printText(text);
          // A text of 1..W bytes lands whole on one row: the line-fit rule
          // starts it on a fresh row when it would not fit.
          if (!text.empty() && static_cast<int>(text.size()) <= width) {
            const CursorState at = console.cursor();
            const std::uint8_t attribute = static_cast<std::uint8_t>(console.attribute());
            const bool shown =
                at.column > 1
                    ? detail::rowHolds(console.screen(), at.row, at.column - 1, text, attribute)
                    : detail::rowHolds(console.screen(), at.row - 1, width, text, attribute) ||
                          (at.row == kTextRows &&
                           detail::rowHolds(console.screen(), at.row, width, text, attribute));
            check(shown, where + "printText of " + std::to_string(text.size()) +
                             " bytes not shown whole before the cursor");
          }
          break;
        }
        case 1:
          console.newLine();
          check(console.cursor().column == 1, where + "newLine left the cursor off column 1");
          break;
        case 2:
        case 7: {
          const int n = (opcode & 7) == 2 ? static_cast<std::int16_t>(in.littleEndian16())
                                          : static_cast<int>(in.byte());
          console.tabTo(n);
          const int target = (n <= 0 || n > 256) ? 1 : (n - 1) % width + 1;
          check(console.cursor().column == target, where + "tabTo " + std::to_string(n) +
                                                       " ended on column " +
                                                       std::to_string(console.cursor().column));
          break;
        }
        case 3:
          console.nextZone();
          check((console.cursor().column - 1) % 14 == 0, where + "nextZone ended off a zone start");
          break;
        case 4: {
          const int foreground = static_cast<std::int8_t>(in.byte());
          const int background = static_cast<std::int8_t>(in.byte());
          const int border = static_cast<std::int8_t>(in.byte());
          const bool valid = foreground >= 0 && foreground <= 31 && background >= 0 &&
                             background <= 15 && border >= 0 && border <= 15;
          try {
            console.setColours(foreground, background, border);
            check(valid, where + "setColours took a value out of range");
          } catch (const Failure& failure) {
            check(!valid && failure.errorNumber() == error::kBadColour,
                  where + "setColours failed with " + std::to_string(failure.errorNumber()));
          }
          check(console.borderColour() >= 0 && console.borderColour() <= 15,
                where + "border colour out of range");
          break;
        }
        case 5: {
          clearing = true;
          console.clearScreen();
          const Cell blank{' ', static_cast<std::uint8_t>(console.attribute())};
          bool allBlank = true;
          for (int row = 1; row <= kScreenRows; ++row) {
            for (const Cell& cell : testing::rowCells(console.screen(), row))
              allBlank = allBlank && cell == blank;
          }
          check(allBlank && console.cursor().row == 1 && console.cursor().column == 1,
                where + "clearScreen left cells or the cursor");
          break;
        }
        case 6: {
          const std::string prompt = in.take(in.byte());
          const std::string keys = in.take(wide ? in.littleEndian16() : in.byte());
          const bool enter = (opcode & 0x40) != 0;
          keyboard.keys.clear();
          for (char key : keys) keyboard.keys.push_back(static_cast<std::uint8_t>(key));
          if (enter) keyboard.keys.push_back(key::kEnter);
          try {
            const ByteString answer = console.promptLine(prompt);
            check(answer.size() <= 255,
                  where + "an answer of " + std::to_string(answer.size()) + " bytes");
            check(detail::isSubsequence(answer, keys), where + "an answer that was not typed");
            check(console.cursor().column == 1 && !console.cursor().visible,
                  where + "promptLine did not end the line");
          } catch (const InputEnded&) {
            check(!console.cursor().visible, where + "the cursor stayed visible at end of input");
          }
          break;
        }
      }
    } catch (const std::exception& escaped) {
      check(false, where + "an exception left the console: " + escaped.what());
    }
    console.showBeforeWait(Wait::kPause);
    const CursorState at = console.cursor();
    check(at.row >= 1 && at.row <= kTextRows && at.column >= 1 && at.column <= width,
          where + "cursor outside the text area");
    const std::vector<Cell> row = testing::rowCells(console.screen(), kScreenRows);
    check(clearing || row == bottomRow, where + "row 25 changed");
    bottomRow = row;
  }
  console.end();
  violations.insert(violations.end(), display.violations.begin(), display.violations.end());
  return violations;
}

}  // namespace samdsk::fuzzing
