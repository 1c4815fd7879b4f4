// The bytes the live display sends. Everything it sends is one of these:
//
//   UTF-8 of a code page 437 glyph   every cell, 0x00 as a space; no byte of
//                                    the model is ever sent as itself
//   CR                               cursor to column 1 of its row
//   LF                               at the bottom of the scroll region: the
//                                    region scrolls up one row (a console
//                                    scroll, or a short terminal's window
//                                    following the cursor down); a tty that
//                                    turns LF into CR LF saves the CR
//   CSI n C / CSI n D                cursor right / left on its row
//   CSI r ; c H                      cursor to a cell (CSI r H for column 1)
//   CSI 1 ; R r                      scroll region over the text area's rows,
//                                    so that row 25 and the rows below stay
//   CSI r                            the whole screen scrolls again (the end)
//   CSI ... m                        SGR 0 (reset), 30-37 / 90-97 foreground,
//                                    40-47 / 100-107 background, 5 / 25 blink
//   CSI n X                          erase n cells from the cursor (ECH), with
//                                    back-colour erase only
//   CSI K                            erase right of W: the border beside a
//                                    row, with back-colour erase only
//   CSI J                            erase below: the border under row 25,
//                                    with back-colour erase only
//   CSI 2 J                          erase everything before a full repaint
//   CSI ? 25 l / CSI ? 25 h          hide / show the cursor
//
// Why so few are enough: the screen model changes only by cells being
// written, by the text area scrolling and by the border colour. A written
// cell is a glyph at a cursor position; a scroll is a scroll of the region;
// the border is an erase in the border colour. On a terminal with
// back-colour erase (xterm, VTE, Konsole, kitty, the Linux console) erases
// (ECH, EL, ED and the row a scroll brings in) take the current background,
// so a run of blank cells costs a few bytes. On one without it (GNU screen,
// and tmux as its own entries describe it) they take the terminal's default
// colours instead: there every blank cell and the border are written as
// spaces in their own colours, and a cell an erase or a scroll cleared is
// taken as unknown until it is written. Auto-wrap stays on and the
// painter never relies on it: after a glyph in the terminal's last column the
// cursor is taken as unknown and the next move is absolute.

#include "host/terminal/terminal_painter.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "host/cp437.hpp"

namespace samdsk {
namespace {

constexpr std::string_view kCsi = "\x1b[";
// A blank run this long is cheaper erased (CSI n X and a cursor move) than
// written as spaces.
constexpr int kEraseRunMinimum = 10;
constexpr int kBelowScreenRow = kScreenRows + 1;
// A move right over this many cells or fewer writes the cells again, when
// they show in the current pen, instead of sending a cursor move.
constexpr int kRewriteReach = 3;

// CGA colour order (black, blue, green, cyan, red, magenta, brown, grey) on
// the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kCgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int ansiFromCga(int cgaColour) {
  return cgaColour < 8 ? kCgaToAnsi[static_cast<std::size_t>(cgaColour)]
                       : 8 + kCgaToAnsi[static_cast<std::size_t>(cgaColour - 8)];
}

// Code page 437 and ASCII agree on these, and their UTF-8 is the byte itself.
bool isAscii(std::uint8_t character) {
  return character >= 0x20 && character < 0x7F;
}

void appendGlyph(std::uint8_t character, std::string& frame) {
  if (isAscii(character)) {
    frame += static_cast<char>(character);
  } else {
    frame += cp437::toUtf8(character);
  }
}

void appendNumber(std::string& frame, int value) {
  std::array<char, 12> digits{};
  const auto converted = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  frame.append(digits.data(), converted.ptr);
}

void appendCsi(std::string& frame, int value, char final) {
  frame += kCsi;
  if (value != 1) appendNumber(frame, value);
  frame += final;
}

}  // namespace

int TerminalPainter::widthFor(int columns) {
  return columns >= 80 ? 80 : 40;
}

TerminalPainter::TerminalPainter(int width, TerminalSize size, bool lineFeedReturns,
                                 bool backColourErase)
    : width_(width), lineFeedReturns_(lineFeedReturns), backColourErase_(backColourErase) {
  resize(size);
}

void TerminalPainter::resize(TerminalSize size) {
  size_.columns = std::max(size.columns, 1);
  size_.rows = std::max(size.rows, 1);
  const auto cells =
      static_cast<std::size_t>(visibleRows()) * static_cast<std::size_t>(paintedColumns());
  shown_.assign(cells, kUnknown);
  shownRowSlot_.resize(static_cast<std::size_t>(visibleRows()));
  for (int row = 1; row <= visibleRows(); ++row)
    shownRowSlot_[static_cast<std::size_t>(row - 1)] = row - 1;
  repaint_.assign(static_cast<std::size_t>(visibleRows()), Screen::Span{1, paintedColumns()});
  repaintRows_ = Screen::Span{1, visibleRows()};
  rowBorder_.assign(static_cast<std::size_t>(visibleRows()), -1);
  rowClearedTo_.assign(static_cast<std::size_t>(visibleRows()), kMixedRow);
  top_ = 1;
  forgetShown();
}

void TerminalPainter::forgetShown() {
  repaintEverything_ = true;
  pendingScrolls_ = 0;
  pen_.reset();
  cursorRow_ = 0;
  cursorColumn_ = 0;
  cursorShown_.reset();
}

void TerminalPainter::noteScroll() {
  ++pendingScrolls_;
}

int TerminalPainter::visibleRows() const {
  return std::min(size_.rows, kScreenRows);
}
int TerminalPainter::regionRows() const {
  return std::min(visibleRows(), kTextRows);
}
int TerminalPainter::paintedColumns() const {
  return std::min(size_.columns, width_);
}

TerminalPainter::ShownCell& TerminalPainter::shown(int terminalRow, int column) {
  return shown_[slotOf(terminalRow) * static_cast<std::size_t>(paintedColumns()) +
                static_cast<std::size_t>(column - 1)];
}

int TerminalPainter::ansiColour(int cgaColour) {
  return ansiFromCga(cgaColour);
}

TerminalPainter::Pen TerminalPainter::penFor(std::uint8_t attribute) {
  // Worked out once for every attribute: each run of cells painted asks.
  static constexpr std::array<Pen, 256> kPens = [] {
    std::array<Pen, 256> pens{};
    for (int value = 0; value < 256; ++value) {
      pens[static_cast<std::size_t>(value)] =
          Pen{ansiFromCga(value & 0x0F), ansiFromCga((value >> 4) & 0x07), (value & 0x80) != 0};
    }
    return pens;
  }();
  return kPens[attribute];
}

TerminalPainter::ShownCell TerminalPainter::blankIn(Pen pen) {
  // ansiColour maps the colours in pairs, so it is its own inverse.
  if (pen.background >= 8) return kUnknown;
  const int attribute =
      ansiColour(pen.foreground) | ansiColour(pen.background) << 4 | (pen.blink ? 0x80 : 0);
  return codeOf(Cell{' ', static_cast<std::uint8_t>(attribute)});
}

TerminalPainter::Pen TerminalPainter::penWithBackground(int background) const {
  Pen pen = pen_.value_or(Pen{});
  pen.background = background;
  return pen;
}

void TerminalPainter::paint(const Screen& screen, const CursorState& cursor, int borderColour,
                            std::string& frame) {
  if (cursor.visible == false && cursorShown_ != false) {
    frame += "\x1b[?25l";
    cursorShown_ = false;
  }
  if (repaintEverything_) {
    repaintEverything(cursor, borderColour, frame);
  } else if (pendingScrolls_ > 0) {
    // The rows that come in are mostly blank in the colours of the row that
    // scrolled in last; erasing in them leaves little to paint.
    const Cell lastCell = screen.at(kTextRows, screen.width());
    const Pen fill = isBlank(lastCell) ? penFor(lastCell.attribute) : pen_.value_or(Pen{});
    if (top_ + regionRows() - 1 == kTextRows) {
      scrollRegion(pendingScrolls_, fill, frame);
    } else {
      // A short terminal whose window ends above row 24: its rows move up
      // with the model's and the row that comes in is painted from it.
      scrollRegion(pendingScrolls_, pen_.value_or(Pen{}), frame);
    }
  }
  pendingScrolls_ = 0;
  followCursor(cursor.row, frame);
  paintBorder(borderColour, frame);
  paintCells(screen, frame);
  placeCursor(cursor, frame);
}

void TerminalPainter::repaintEverything(const CursorState& cursor, int borderColour,
                                        std::string& frame) {
  top_ = 1;
  followCursor(cursor.row, frame);  // only sets the window: nothing is shown yet
  if (regionRows() >= 2) {
    frame += kCsi;
    frame += "1;";
    appendNumber(frame, regionRows());
    frame += 'r';
  }
  cursorRow_ = 1;  // setting the region homes the cursor
  cursorColumn_ = 1;
  const Pen border = penWithBackground(ansiColour(borderColour));
  setPen(border, frame);
  frame += "\x1b[2J";
  std::fill(shown_.begin(), shown_.end(), erasedIn(border));
  std::fill(rowBorder_.begin(), rowBorder_.end(), borderErasedIn(border));
  std::fill(rowClearedTo_.begin(), rowClearedTo_.end(), erasedIn(border));
  belowBorder_ = borderErasedIn(border);
  for (int row = 1; row <= visibleRows(); ++row) markRowForRepaint(row);
  repaintEverything_ = false;
}

void TerminalPainter::scrollRegion(int count, Pen pen, std::string& frame) {
  const int rows = regionRows();
  count = std::min(count, rows);
  // Without back-colour erase the pen makes no difference to the rows that
  // come in.
  if (backColourErase_) setPen(pen, frame);
  if (lineFeedReturns_ && cursorRow_ == rows) {
    // The tty sends CR LF for LF: column 1 comes with it.
  } else {
    moveTo(rows, 1, frame);
  }
  frame.append(static_cast<std::size_t>(count), '\n');
  // LF keeps the column, 1 here, or returns to it.
  cursorRow_ = rows;
  cursorColumn_ = 1;

  // The region's rows are a ring of row slots: a scroll moves no cells, the
  // slots of the rows that left hold the rows that come in.
  std::rotate(shownRowSlot_.begin(), shownRowSlot_.begin() + count, shownRowSlot_.begin() + rows);
  for (int row = rows - count + 1; row <= rows; ++row) {
    ShownCell* slot = &shown(row, 1);
    std::fill(slot, slot + paintedColumns(), erasedIn(pen));
  }
  if (!repaintRows_.empty()) {
    repaintRows_ = Screen::Span{std::max(1, repaintRows_.first - count), repaintRows_.last - count};
  }
  for (int row = rows - count + 1; row <= rows; ++row) {
    markRowForRepaint(row);
    rowBorder_[slotOf(row)] = borderErasedIn(pen);
    clearedTo(row) = erasedIn(pen);
  }
}

void TerminalPainter::followCursor(int cursorRow, std::string& frame) {
  const int rows = visibleRows();
  if (rows >= kTextRows) return;  // the whole text area shows
  int top = top_;
  if (cursorRow < top) top = cursorRow;
  if (cursorRow > top + rows - 1) top = cursorRow - rows + 1;
  // The window never reaches row 25: the cursor never stands there.
  top = std::clamp(top, 1, kTextRows - rows + 1);
  if (top == top_) return;
  if (repaintEverything_) {
    top_ = top;
  } else if (top > top_) {
    scrollRegion(top - top_, pen_.value_or(Pen{}), frame);
    top_ = top;
  } else {
    top_ = top;
    std::fill(shown_.begin(), shown_.end(), kUnknown);
    std::fill(rowClearedTo_.begin(), rowClearedTo_.end(), kUnknown);
    for (int row = 1; row <= rows; ++row) markRowForRepaint(row);
  }
}

void TerminalPainter::paintBorder(int borderColour, std::string& frame) {
  const int background = ansiColour(borderColour);
  if (size_.columns > width_) {
    for (int row = 1; row <= visibleRows(); ++row) {
      int& shownBorder = rowBorder_[slotOf(row)];
      if (shownBorder == background) continue;
      moveTo(row, width_ + 1, frame);
      setPen(penWithBackground(background), frame);
      if (backColourErase_) {
        frame += "\x1b[K";
      } else {
        writeBlanksToTheLastColumn(size_.columns - width_, frame);
      }
      shownBorder = background;
    }
  }
  if (size_.rows > kScreenRows && belowBorder_ != background) {
    for (int row = kBelowScreenRow; row <= size_.rows; ++row) {
      moveTo(row, 1, frame);
      setPen(penWithBackground(background), frame);
      if (backColourErase_) {
        frame += "\x1b[J";
        break;
      }
      writeBlanksToTheLastColumn(size_.columns, frame);
    }
    belowBorder_ = background;
  }
}

void TerminalPainter::writeBlanksToTheLastColumn(int count, std::string& frame) {
  frame.append(static_cast<std::size_t>(count), ' ');
  // The terminal waits to wrap.
  cursorRow_ = 0;
  cursorColumn_ = 0;
}

void TerminalPainter::paintCells(const Screen& screen, std::string& frame) {
  const int columns = paintedColumns();
  // Only rows with changes in the model, or marked here for another look,
  // can need painting: mostly the one row an operation wrote in. Looking at
  // every row instead makes an unpaced print's painting (the painter
  // benchmark) 1.5 to 1.8 times as slow.
  const Screen::Span modelRows = screen.changedRows();
  const int firstRow = std::max(1, std::min(modelRows.first - top_ + 1, repaintRows_.first));
  const int lastRow =
      std::min(visibleRows(), std::max(modelRows.last - top_ + 1, repaintRows_.last));
  repaintRows_ = Screen::Span::none();
  for (int row = firstRow; row <= lastRow; ++row) {
    const int modelRow = top_ + row - 1;
    Screen::Span& again = repaint_[slotOf(row)];
    int& rowClearedTo = clearedTo(row);
    Screen::Span look = screen.changedColumns(modelRow);
    look = Screen::Span{std::min(look.first, again.first), std::max(look.last, again.last)};
    const std::optional<Cell> fill = screen.scrollFill(modelRow);
    if (fill && rowClearedTo == codeOf(*fill)) {
      // The terminal's row shows the fill everywhere, as the model's row does
      // outside the columns written since its scroll: a row appended to at
      // the bottom and scrolled in is looked at only where it was written.
      // That spares 4 to 10 per cent of the painting of a print, paced or
      // not (the painter benchmark, medians).
      look = screen.writtenColumns(modelRow);
    }
    const int first = std::max(1, look.first);
    const int last = std::min(columns, look.last);
    again = Screen::Span::none();
    if (first <= last) rowClearedTo = kMixedRow;
    // 1-based views of the row as the model has it and as the terminal shows it.
    const ModelRow cells{screen.glyphs(modelRow).data() - 1,
                         screen.attributes(modelRow).data() - 1};
    ShownCell* shownCells = &shown(row, 1) - 1;
    for (int column = firstUnlike(cells, shownCells, first, last); column <= last;
         column = firstUnlike(cells, shownCells, column, last)) {
      const std::uint8_t attribute = cells.attributes[column];
      const Pen pen = penFor(attribute);
      if (backColourErase_ && isBlank(cells.glyphs[column])) {
        int run = 1;
        while (column + run <= last && isBlank(cells.glyphs[column + run]) &&
               cells.attributes[column + run] == attribute)
          ++run;
        if (run >= kEraseRunMinimum) {
          moveTo(row, column, frame);
          setPen(pen, frame);
          frame += kCsi;
          appendNumber(frame, run);
          frame += 'X';
          std::fill_n(shownCells + column, run, codeOf(' ', attribute));
          column += run;
          continue;
        }
      }
      moveTo(row, column, frame);
      setPen(pen, frame);
      // The cells that follow and differ too, in the same attribute, are
      // written in the same go: no move and no pen between them. With
      // back-colour erase a blank ends the run, as it may start an erase;
      // without, blanks are written like any glyph.
      // The run is found first and its glyphs appended in one go while they
      // are ASCII, each its own byte.
      const int runStart = column;
      bool ascii = true;
      do {
        ascii = ascii && isAscii(cells.glyphs[column]);
        shownCells[column] = cells.code(column);
        ++column;
      } while (column <= last && cells.attributes[column] == attribute &&
               (!backColourErase_ || !isBlank(cells.glyphs[column])) &&
               shownCells[column] != cells.code(column));
      if (ascii) {
        frame.append(reinterpret_cast<const char*>(cells.glyphs + runStart),
                     static_cast<std::size_t>(column - runStart));
      } else {
        for (int at = runStart; at < column; ++at) appendGlyph(cells.glyphs[at], frame);
      }
      if (column <= size_.columns) {
        cursorColumn_ = column;
      } else {
        // The terminal waits to wrap: where its cursor counts as standing
        // differs between terminals.
        cursorRow_ = 0;
        cursorColumn_ = 0;
      }
    }
  }
}

int TerminalPainter::firstUnlike(ModelRow cells, const ShownCell* shownCells, int column,
                                 int last) {
  while (column <= last && shownCells[column] == cells.code(column)) ++column;
  return column;
}

void TerminalPainter::placeCursor(const CursorState& cursor, std::string& frame) {
  if (!cursor.visible) return;
  const Position position = terminalPosition(cursor);
  moveTo(position.row, position.column, frame);
  if (cursorShown_ != true) {
    frame += "\x1b[?25h";
    cursorShown_ = true;
  }
}

TerminalPainter::Position TerminalPainter::terminalPosition(const CursorState& cursor) const {
  const int row = std::clamp(cursor.row - top_ + 1, 1, visibleRows());
  return Position{row, std::clamp(cursor.column, 1, size_.columns)};
}

void TerminalPainter::finish(const CursorState& cursor, std::string& frame) {
  frame += kResetScrollRegion;
  cursorRow_ = 0;
  cursorColumn_ = 0;
  moveTo(terminalPosition(cursor).row, terminalPosition(cursor).column, frame);
  frame += kResetAndShowCursor;
  pen_.reset();
  cursorShown_ = true;
}

void TerminalPainter::moveCursor(int row, int column, std::string& frame) {
  if (row == cursorRow_ && cursorColumn_ > 0) {
    if (column == 1) {
      frame += '\r';
    } else if (column > cursorColumn_) {
      if (!rewriteUpTo(column, frame)) appendCsi(frame, column - cursorColumn_, 'C');
    } else {
      appendCsi(frame, cursorColumn_ - column, 'D');
    }
  } else {
    std::array<char, 16> buffer{};
    const std::size_t length = formatCursorMove(Position{row, column}, buffer);
    frame.append(buffer.data(), length);
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

bool TerminalPainter::rewriteUpTo(int column, std::string& frame) {
  // Text printed a character at a time leaves the cursor before each space
  // it skips: sending the space again costs one byte, a move three.
  if (column - cursorColumn_ > kRewriteReach || !pen_ || cursorRow_ < 1) return false;
  // The cells must show in the pen, each glyph one byte. kUnknown is never
  // taken: its character is 0x00.
  const ShownCell inPen = blankIn(*pen_);
  if (inPen == kUnknown) return false;
  const ShownCell* const cells = &shown(cursorRow_, 1) - 1;  // 1-based
  for (int skipped = cursorColumn_; skipped < column; ++skipped) {
    const ShownCell cell = cells[skipped];
    if ((cell >> 8) != (inPen >> 8) || !isAscii(static_cast<std::uint8_t>(cell))) return false;
  }
  for (int skipped = cursorColumn_; skipped < column; ++skipped)
    frame += static_cast<char>(cells[skipped]);
  return true;
}

std::size_t TerminalPainter::formatCursorMove(Position position, std::span<char, 16> out) noexcept {
  std::size_t length = 0;
  auto put = [&](char c) {
    if (length < out.size()) out[length++] = c;
  };
  auto putNumber = [&](int value) {
    char digits[8];
    int count = 0;
    value = std::clamp(value, 1, 9999);
    while (value > 0 && count < 8) {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    while (count > 0) put(digits[--count]);
  };
  put('\x1b');
  put('[');
  putNumber(position.row);
  if (position.column != 1) {
    put(';');
    putNumber(position.column);
  }
  put('H');
  return length;
}

void TerminalPainter::changePen(Pen pen, std::string& frame) {
  std::string parameters;
  auto add = [&](int code) {
    if (!parameters.empty()) parameters += ';';
    parameters += std::to_string(code);
  };
  const bool fresh = !pen_.has_value();
  if (fresh) add(0);
  if (fresh || pen_->foreground != pen.foreground)
    add(pen.foreground < 8 ? 30 + pen.foreground : 90 + pen.foreground - 8);
  if (fresh || pen_->background != pen.background)
    add(pen.background < 8 ? 40 + pen.background : 100 + pen.background - 8);
  if (fresh ? pen.blink : pen_->blink != pen.blink) add(pen.blink ? 5 : 25);
  frame += kCsi;
  frame += parameters;
  frame += 'm';
  pen_ = pen;
}

void TerminalPainter::markRowForRepaint(int terminalRow) {
  repaint_[slotOf(terminalRow)] = Screen::Span{1, paintedColumns()};
  repaintRows_.first = std::min(repaintRows_.first, terminalRow);
  repaintRows_.last = std::max(repaintRows_.last, terminalRow);
}

}  // namespace samdsk
