#pragma once
// Composes the bytes that bring a terminal in line with the console's screen
// model. The painter remembers what the terminal shows (its cells, pen, cursor
// and scroll region) and sends only the difference, so one character printed
// costs about one byte. It writes nothing itself: each paint appends one
// frame to a buffer that the live display writes at once.
//
// The W x 25 screen sits at the terminal's top-left corner. Where the
// terminal has room outside it (columns right of W, rows below 25) that room
// is painted in the border colour. A terminal of fewer than 25 rows shows a
// window of the model's rows that follows the cursor.
//
// A terminal with back-colour erase fills the cells that an erase clears, or
// a scroll brings in, with the current background, so a blank run costs a
// few bytes. Without it those cells take the terminal's default colours, so
// the painter writes every blank cell, the border's included, as a space in
// its own colours.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.hpp"
#include "console/screen.hpp"

namespace samdsk {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

class TerminalPainter {
 public:
  // W for a terminal `columns` wide: 80 from 80 columns on, else 40. A
  // terminal narrower than 40 columns still gets 40; the columns it lacks
  // are not shown.
  static int widthFor(int columns);

  // `lineFeedReturns`: the tty turns each LF sent into CR LF (ONLCR).
  // `backColourErase`: the terminal erases and scrolls in the current
  // background (terminfo's `bce`).
  TerminalPainter(int width, TerminalSize size, bool lineFeedReturns = false,
                  bool backColourErase = true);

  int width() const { return width_; }
  TerminalSize size() const { return size_; }

  // The terminal has a new size: the next paint repaints everything. W stays.
  void resize(TerminalSize size);

  // What the terminal shows is no longer known (it was handed to another
  // program): the next paint repaints everything.
  void forgetShown();

  // The model's text area is about to scroll up by one row. The terminal
  // scrolls with it at the next paint.
  void noteScroll();

  // Appends to `frame` what makes the terminal show `screen`, the cursor and
  // the border colour. Reads the screen's change marks; does not clear them.
  void paint(const Screen& screen, const CursorState& cursor, int borderColour, std::string& frame);

  // Appends the end of the run: the whole screen scrolls again, the cursor
  // stands at the console's cursor and is shown, attributes are reset.
  // Nothing on the screen changes.
  void finish(const CursorState& cursor, std::string& frame);

  // Where the console's cursor shows on the terminal, 1-based.
  struct Position {
    int row;
    int column;
  };
  Position terminalPosition(const CursorState& cursor) const;

  // Sent when the run ends abruptly, after the cursor is placed: the same as
  // finish() sends around the cursor move, fixed bytes so that a signal
  // handler can send them.
  static constexpr std::string_view kResetScrollRegion = "\x1b[r";
  static constexpr std::string_view kResetAndShowCursor = "\x1b[0m\x1b[?25h";

  // Writes the cursor move to `position` into `out`, which must hold 16
  // bytes; returns the length. Async-signal-safe: no allocation.
  static std::size_t formatCursorMove(Position position, std::span<char, 16> out) noexcept;

 private:
  // An SGR state: ANSI colour indices 0..15 and blink.
  struct Pen {
    int foreground = 7;
    int background = 0;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  // What one terminal cell shows, as far as the painter knows: the code of
  // the model cell it matches (see codeOf), or kUnknown when it is not known
  // or shows in a pen that no attribute gives (a bright border colour).
  using ShownCell = std::uint16_t;
  static constexpr ShownCell kUnknown = 0;
  // A model cell as one number: its character, 0x00 as the space it shows
  // as, and its attribute above. penFor is one-to-one, so two cells look the
  // same on the terminal exactly when their codes are equal, and a look at a
  // row compares numbers. No code is 0: its character is never 0x00.
  static ShownCell codeOf(std::uint8_t character, std::uint8_t attribute) {
    return static_cast<ShownCell>((character == 0 ? ' ' : character) | attribute << 8);
  }
  static ShownCell codeOf(const Cell& cell) { return codeOf(cell.character, cell.attribute); }
  // The code of a blank cell in `pen`.
  static ShownCell blankIn(Pen pen);
  // The code of a cell that an erase or a scroll cleared in `pen`: a blank
  // in it with back-colour erase, else kUnknown (the terminal's default
  // colours, which no attribute gives).
  ShownCell erasedIn(Pen pen) const { return backColourErase_ ? blankIn(pen) : kUnknown; }
  // What the painter knows of the border beside a row that an erase or a
  // scroll cleared in `pen`.
  int borderErasedIn(Pen pen) const { return backColourErase_ ? pen.background : -1; }

  static Pen penFor(std::uint8_t attribute);
  static int ansiColour(int cgaColour);

  // Rows shown of the model and rows of the terminal's scroll region.
  int visibleRows() const;
  int regionRows() const;
  int paintedColumns() const;
  ShownCell& shown(int terminalRow, int column);
  // The row slot that holds what the terminal row shows: its cells in
  // shown_, its entries in repaint_, rowBorder_ and rowClearedTo_. A scroll
  // turns the slots of the region's rows and moves nothing else.
  std::size_t slotOf(int terminalRow) const {
    return static_cast<std::size_t>(shownRowSlot_[static_cast<std::size_t>(terminalRow - 1)]);
  }
  // The terminal row's entry in rowClearedTo_.
  int& clearedTo(int terminalRow) { return rowClearedTo_[slotOf(terminalRow)]; }

  void repaintEverything(const CursorState& cursor, int borderColour, std::string& frame);
  // The region scrolls up by `count` rows; the rows that come in are erased
  // in `pen` and must be painted.
  void scrollRegion(int count, Pen pen, std::string& frame);
  void followCursor(int cursorRow, std::string& frame);
  void paintBorder(int borderColour, std::string& frame);
  // Writes `count` spaces in the current pen, up to the terminal's last column.
  void writeBlanksToTheLastColumn(int count, std::string& frame);
  void paintCells(const Screen& screen, std::string& frame);
  // A model row as its two planes, 1-based: glyphs[column] and
  // attributes[column].
  struct ModelRow {
    const std::uint8_t* glyphs;
    const std::uint8_t* attributes;
    ShownCell code(int column) const { return codeOf(glyphs[column], attributes[column]); }
  };
  // The first column from `column` to `last` (1-based) whose model cell the
  // terminal does not show; last + 1 when there is none.
  static int firstUnlike(ModelRow cells, const ShownCell* shownCells, int column, int last);
  void placeCursor(const CursorState& cursor, std::string& frame);

  // Mostly the cursor stands where the next cell goes and the pen is the
  // one it needs: those checks are inline, the rest is not.
  void moveTo(int row, int column, std::string& frame) {
    if (row != cursorRow_ || column != cursorColumn_) moveCursor(row, column, frame);
  }
  void moveCursor(int row, int column, std::string& frame);
  // Moves the cursor right to `column` by writing again what the cells
  // between show; false (nothing sent) when that is not the cheaper way.
  bool rewriteUpTo(int column, std::string& frame);
  void setPen(Pen pen, std::string& frame) {
    if (pen_ != pen) changePen(pen, frame);
  }
  void changePen(Pen pen, std::string& frame);
  // The pen the next erase uses: the current one, with `background`.
  Pen penWithBackground(int background) const;
  void markRowForRepaint(int terminalRow);

  int width_;
  bool lineFeedReturns_;
  bool backColourErase_;
  TerminalSize size_;
  int top_ = 1;                                      // model row shown on the terminal's first row
  std::vector<ShownCell> shown_;                     // visibleRows() x paintedColumns()
  std::vector<int> shownRowSlot_;                    // per terminal row: its row slot (see slotOf)
  std::vector<Screen::Span> repaint_;                // per row slot: columns to look at again
  Screen::Span repaintRows_ = Screen::Span::none();  // the terminal rows that repaint_ marks
  std::vector<int> rowBorder_;  // per row slot: ANSI background right of W, -1 unknown
  int belowBorder_ = -1;        // ANSI background of the rows below 25, -1 unknown
  bool repaintEverything_ = true;
  int pendingScrolls_ = 0;
  std::optional<Pen> pen_;  // unknown until the first SGR
  // Terminal cursor, 0 when unknown (at the start, or after the last column
  // was written and the terminal waits to wrap).
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::optional<bool> cursorShown_;
  // Per row of shown_: the code that every painted cell of it shows, as an
  // erase or a scroll left it with nothing written since; kMixedRow otherwise.
  static constexpr int kMixedRow = -1;
  std::vector<int> rowClearedTo_;
};

}  // namespace samdsk
