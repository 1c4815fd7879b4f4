#pragma once
// What the console needs of a display: somewhere to show its screen model.
// The transcript (a pipe or a file) and the live terminal are two displays of
// the same model; only src/host knows which one is in use.
//
// The console says what changed and when the program is about to wait; the
// display alone decides when to show it in between. What changed is in the
// screen's change marks, and every scroll is announced before it is made.
// The waits are a key, the per-byte pause, a printer byte or the printer's
// job, and the end of the run: by the time one begins, the display shows
// everything the console changed.

#include "console/screen.hpp"

namespace samdsk {

// What a display shows besides the cells.
struct CursorState {
  int row = 1;     // 1..24 (25 only before the console has started)
  int column = 1;  // 1..W
  bool visible = false;
};

// What the program is about to wait for.
enum class Wait {
  kKey,      // a key of an answer; the cursor is shown
  kPause,    // the per-byte pause of a paced print
  kPrinter,  // a printer byte, or the end of the printer's job
};

class Display {
 public:
  virtual ~Display() = default;

  // W: the width of the text mode, 80 or 40. Asked once, at start.
  virtual int width() const = 0;

  // Where the display's own cursor stands when the program starts.
  virtual CursorState initialCursor() const = 0;

  // The text area is about to scroll: rows 2..24 move up and row 1 leaves.
  // `screen` still holds row 1 as it was; `cursor` and `borderColour` are the
  // console's as they stand.
  virtual void beforeScroll(Screen& screen, const CursorState& cursor, int borderColour) = 0;

  // The program is about to wait for `wait`: whatever the console changed
  // must be shown now. A display clears the screen's change marks once it has
  // looked at them.
  virtual void beforeWait(Screen& screen, const CursorState& cursor, int borderColour,
                          Wait wait) = 0;

  // Enter has ended an answer: the key waits since the last answer were for
  // this one.
  virtual void answerTaken() {}

  // The run is over: show the screen as it stands and give the device back.
  virtual void finish(const Screen& screen, const CursorState& cursor, int borderColour) = 0;
};

}  // namespace samdsk
