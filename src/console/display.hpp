#pragma once
// What the console needs of a display: somewhere to show its screen model.
// The transcript (a pipe or a file) and the live terminal are two displays of
// the same model; only src/host knows which one is in use.

#include "console/screen.hpp"

namespace samdsk {

// What a display shows besides the cells.
struct CursorState {
  int row = 1;     // 1..24 (25 only before the console has started)
  int column = 1;  // 1..W
  bool visible = false;
};

class Display {
 public:
  virtual ~Display() = default;

  // W: the width of the text mode, 80 or 40. Asked once, at start.
  virtual int width() const = 0;

  // Where the display's own cursor stands when the program starts.
  virtual CursorState initialCursor() const = 0;

  // Whether the display shows the screen as it changes. A live display does:
  // it is refreshed after every console operation. One that shows nothing
  // between keys (a transcript writes only rows that scroll off and the final
  // screen) says false, and is refreshed only when a key is about to be
  // awaited; that spares it a call per printed byte. Asked once, at start.
  virtual bool showsEveryOperation() const { return true; }

  // The text area is about to scroll: rows 2..24 move up and row 1 leaves.
  // `screen` still holds row 1 as it was.
  virtual void beforeScroll(const Screen& screen) = 0;

  // A console operation has returned: what it changed must be shown now.
  // The display clears the screen's change marks once it has looked at them.
  // For a display that does not show every operation: a key is about to be
  // awaited.
  virtual void refresh(Screen& screen, const CursorState& cursor, int borderColour) = 0;

  // The run is over: leave the screen as it stands and give the device back.
  virtual void finish(const Screen& screen, const CursorState& cursor) = 0;
};

}  // namespace samdsk
