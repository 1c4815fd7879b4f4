#pragma once
// The way back to the terminal as the program found it. Every change the
// program makes to a terminal (raw mode, a hidden cursor, a scroll region,
// colours, the cursor moved) pushes the step that undoes it; the end of the
// run, a suspend, an escaping exception and a fatal signal all run the same
// list, newest step first. Running it is async-signal-safe: it only calls
// write() and tcsetattr() on data fixed beforehand, so a signal handler may
// run it too.

#include <termios.h>

#include <string_view>

namespace samdsk::terminal_restore {

// Undo by writing fixed bytes (at most 31) to `fd`.
void pushBytes(int fd, std::string_view bytes);

// Undo by setting `fd`'s terminal modes back to `modes`.
void pushModes(int fd, const termios& modes);

// Undo by moving `fd`'s cursor to column 1 of a fresh line below the row
// last given to recordCursor(), so that the shell's prompt never lands
// inside the text.
void pushCursorPlacement(int fd);

// The terminal row (1-based) the cursor stands on.
void recordCursor(int row) noexcept;

// Runs every step, newest first; the steps stay, so that taking the terminal
// back after a suspend needs only redoing the changes. Async-signal-safe.
void run() noexcept;

// Forgets every step (the terminal is back in order for good).
void clear() noexcept;

}  // namespace samdsk::terminal_restore
