#pragma once
// The console: the program's only screen and keyboard. It keeps the W x 25
// screen model, the cursor, the current attribute and the border colour, and
// offers the seven operations through which every other part shows text or
// reads an answer. Its rules (where a line breaks, where a tab or print zone
// lands, which colours a scrolled-in row takes, how an answer is cut from the
// typed line) decide the exact look of every screen the program shows.
//
// The console tells its display of every scroll before it is made and of
// every wait before it begins: its own for a key, and those its callers
// announce through showBeforeWait (see display.hpp). In between, the display
// decides when to show what changed.

#include <algorithm>
#include <string_view>

#include "common/byte_string.hpp"
#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/line_rules.hpp"
#include "console/screen.hpp"

namespace samdsk {

// CGA colour numbers, and the two colour sets the program paints with.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kRed = 4;
inline constexpr int kWhite = 7;
}  // namespace colour

struct ColourSet {
  int foreground;
  int background;
  int border;
};
inline constexpr ColourSet kNormalColours{colour::kWhite, colour::kBlue, colour::kBlue};  // 0x17
inline constexpr ColourSet kBannerColours{colour::kRed, colour::kGreen, colour::kGreen};  // 0x24

class Console {
 public:
  // Takes the display as it stands: W and the cursor come from it.
  Console(Display& display, Keyboard& keyboard);

  // Start of the run: attribute 7, cursor hidden; a cursor on row 25 is moved
  // into the text area by a line end.
  void start();

  // Line-fit rule (a text of at most W bytes that would pass column W starts
  // on the next row), then every byte shown as its glyph; no line end.
  void printText(std::string_view text) {
    const int length = static_cast<int>(text.size());
    if (line_rules::needsNewLineFirst(cursor_.column, length, screen_.width())) newLine();
    store(text);
  }

  // Each byte of `text` as a printText of that one byte, one after another:
  // a caller with many one-byte texts in a row makes one call instead of
  // many.
  void printCharacters(std::string_view text) {
    // The line-fit rule never moves a single byte: the bytes are stored as
    // they come.
    store(text);
  }

  // Cursor to column 1 of the next row, scrolling on row 24.
  //
  // newLine, tabTo and their spaces are inline, as store is: every line of a
  // printed file ends with a line end and a tab to the margin, and as calls
  // these cost as much again as their work.
  void newLine() {
    scrollIfPending();
    cursor_.column = 1;
    if (cursor_.row < kTextRows) {
      ++cursor_.row;
    } else {
      scroll();
    }
  }

  // Moves to the column n selects, writing spaces in the current attribute;
  // a line end first when that column lies left of the cursor.
  void tabTo(int n) {
    const int target = line_rules::tabTarget(n, screen_.width());
    if (target < cursor_.column) newLine();
    writeSpaces(target - cursor_.column);
  }

  // Moves to the next 14-column print zone, or makes a line end when the next
  // zone would not fit a whole zone before column W.
  void nextZone();

  // Applies foreground, background and border in that order; a value out of
  // range raises error 5, the values before it stay applied.
  void setColours(int foreground, int background, int border);
  void setColours(ColourSet set) { setColours(set.foreground, set.background, set.border); }

  // All 25 rows blank in the current attribute; cursor to row 1, column 1.
  void clearScreen();

  // Shows the prompt and "? ", lets the user type a line and returns the
  // answer cut from it. Throws InputEnded when the keyboard has no more keys.
  ByteString promptLine(std::string_view prompt);

  // The program is about to wait for `wait` (the pause, the printer): the
  // display shows the screen first.
  void showBeforeWait(Wait wait) { display_.beforeWait(screen_, cursor(), border_, wait); }

  // End of the run: the screen stays as it is, the display's cursor goes to
  // the console's cursor and is shown.
  void end();

  const Screen& screen() const { return screen_; }
  // Where the next character goes; while a scroll is pending, row 24,
  // column 1.
  const CursorState& cursor() const { return cursor_; }
  int attribute() const { return attribute_.value(); }
  int borderColour() const { return border_; }
  int width() const { return screen_.width(); }
  // The columns from the cursor to the end of its row, the cursor's own
  // among them: 1 to W, and W while a scroll is pending, for the row it
  // brings in.
  int columnsLeft() const { return screen_.width() - cursor_.column + 1; }

 private:
  // The one way text reaches the screen. Each piece that fits in the rest of
  // the row is stored at once, and the cursor moves on as it would byte by
  // byte: past column W to column 1 of the next row, and past the end of row
  // 24 to a pending scroll, made just before the next byte or line end.
  // Inline: the renderer stores nearly every byte it shows through here.
  void store(std::string_view text) {
    while (!text.empty()) {
      scrollIfPending();
      const auto room = static_cast<std::size_t>(columnsLeft());
      const std::size_t count = std::min(room, text.size());
      screen_.putRun(cursor_.row, cursor_.column, text.substr(0, count), attribute_);
      text.remove_prefix(count);
      cursor_.column += static_cast<int>(count);
      if (cursor_.column > screen_.width()) rowFilled();
    }
  }
  // The last column of the row was written: the cursor moves to the next
  // row, or on row 24 waits for the scroll that makes room.
  void rowFilled() {
    cursor_.column = 1;
    if (cursor_.row < kTextRows) {
      ++cursor_.row;
    } else {
      scrollPending_ = true;
    }
  }
  void scrollIfPending() {
    if (scrollPending_) {
      scrollPending_ = false;
      scroll();
    }
  }

  void writeSpaces(int count) {
    // Tabs and zones never pass column W, so their spaces stay on one row.
    if (count <= 0) return;
    scrollIfPending();
    screen_.fillRun(cursor_.row, cursor_.column, count, ' ', attribute_);
    cursor_.column += count;
  }
  // Backspace's move: one cell back (from column 1 to column W of the row
  // above), blanked in the current attribute, the cursor left on it. At a
  // pending scroll that cell is the last one of row 24 and no scroll is made.
  void eraseBackOneCell();
  void scroll();

  Display& display_;
  Keyboard& keyboard_;
  Screen screen_;
  // Where the next character goes, and whether the cursor is shown (while a
  // key is awaited).
  CursorState cursor_;
  // The current attribute, as the screen's stores write it.
  Screen::Repeated attribute_{0x07};
  int border_ = 0;
  // The last cell of row 24 was filled: the scroll that makes room is made
  // just before the next character or line end is written. Until then the
  // cursor counts as column 1 of the new row.
  bool scrollPending_ = false;
};

}  // namespace samdsk
