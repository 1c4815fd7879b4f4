#pragma once
// How a file's text goes out, fixed for the whole file: to the printer as
// well as the screen, and with a pause after most bytes. The dialogue sets
// both from the printer answer; at most one is on.

namespace samdsk {

struct OutputSwitches {
  bool mirrorToPrinter = false;  // every screen output repeated on the printer
  bool pauseAfterBytes = false;  // the per-byte pause of a screen-only print
};

}  // namespace samdsk
