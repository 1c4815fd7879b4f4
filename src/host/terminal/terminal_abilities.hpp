#pragma once
// What the terminal named by TERM can do, read from its terminfo entry
// (libtinfo; TERMINFO and the usual search path apply). The size is never
// taken from here: it comes from the terminal itself.

namespace samdsk {

struct TerminalAbilities {
  // `cup`: the cursor can be placed anywhere. Without it (TERM unset,
  // unknown, `dumb`) the screen cannot be painted and the program writes
  // the transcript instead.
  bool cursorAddressing = false;
  // `bce`: erases and scrolls fill with the current background colour.
  // Without it they fill with the terminal's default colours, so blank
  // cells must be written out in their own colours.
  bool backColourErase = false;
};

// The abilities of TERM's entry, for the terminal on `fd`. TERM unset or
// naming no entry gives no abilities at all.
TerminalAbilities readTerminalAbilities(int fd);

}  // namespace samdsk
