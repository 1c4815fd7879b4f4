#pragma once
// The console: the program's only screen and keyboard. It keeps the W x 25
// screen model, the cursor, the current attribute and the border colour, and
// offers the seven operations through which every other part shows text or
// reads an answer. Its rules (where a line breaks, where a tab or print zone
// lands, which colours a scrolled-in row takes, how an answer is cut from the
// typed line) decide the exact look of every screen the program shows.
//
// Each public operation leaves its cells on the display when it returns.

#include <string_view>

#include "common/byte_string.hpp"
#include "console/display.hpp"
#include "console/keyboard.hpp"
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
    if (displayShowsEveryOperation_ || !storedWithinRow(text)) printTextSlowPath(text);
  }

  // Each byte of `text` as a printText of that one byte, one after another:
  // no line-fit rule. A display that shows every operation is refreshed
  // once, after the last byte: it is told of every scroll as it comes, and
  // between refreshes the screen's change marks gather what the bytes
  // changed. A caller with many one-byte texts in a row makes one call
  // instead of many.
  void printCharacters(std::string_view text) {
    if (!storedWithinRow(text)) writeTextRowByRow(text);
    if (displayShowsEveryOperation_ && !text.empty()) refresh();
  }

  // Cursor to column 1 of the next row, scrolling on row 24.
  void newLine();

  // Moves to the column n selects, writing spaces in the current attribute;
  // a line end first when that column lies left of the cursor.
  void tabTo(int n);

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

  // End of the run: the screen stays as it is, the display's cursor goes to
  // the console's cursor and is shown.
  void end();

  const Screen& screen() const { return screen_; }
  // Where the next character goes; while a scroll is pending, row 24,
  // column 1.
  CursorState cursor() const;
  int attribute() const { return attribute_; }
  int borderColour() const { return border_; }
  int width() const { return screen_.width(); }

 private:
  // The common case of every text written: one that ends before column W,
  // with no scroll pending, is stored at once (no line-fit rule can apply to
  // it). Otherwise false, nothing done. Inline, and tried by printText before
  // anything else when no refresh is due after it and by printCharacters
  // always, because the renderer makes one or the other call for nearly
  // every byte.
  bool storedWithinRow(std::string_view text) {
    if (scrollPending_ || text.empty() ||
        text.size() > static_cast<std::size_t>(screen_.width() - column_)) {
      return false;
    }
    screen_.putRun(row_, column_, text, attribute_);
    column_ += static_cast<int>(text.size());
    return true;
  }
  void printTextSlowPath(std::string_view text);

  void writeCharacter(std::uint8_t character);
  void writeText(std::string_view text);
  void writeTextRowByRow(std::string_view text);
  void writeSpaces(int count);
  void lineEnd();
  // Backspace's move: one cell back (from column 1 to column W of the row
  // above), blanked in the current attribute, the cursor left on it. At a
  // pending scroll that cell is the last one of row 24 and no scroll is made.
  void eraseBackOneCell();
  void scrollIfPending();
  void scroll();
  // The end of a console operation: the display is refreshed when it shows
  // every operation.
  void refresh();
  // A key is about to be read: every display is refreshed.
  void refreshBeforeKey();

  Display& display_;
  Keyboard& keyboard_;
  Screen screen_;
  const bool displayShowsEveryOperation_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 0x07;
  int border_ = 0;
  bool cursorVisible_ = false;
  // The last cell of row 24 was filled: the scroll that makes room is made
  // just before the next character or line end is written. Until then the
  // cursor counts as column 1 of the new row.
  bool scrollPending_ = false;
};

}  // namespace samdsk
