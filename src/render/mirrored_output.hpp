#pragma once
// Where the file text goes: the screen always, the printer too when the
// printer answer asked for a copy. Every output reaches the screen first and
// then, right after it, the printer, so both see the same calls in the same
// order and their line-fit and tab rules lay the text out alike. A printer
// may keep the program waiting, so the screen is shown before each output
// goes to it.
//
// Without the printer, texts and characters that together fit in the rest of
// the cursor's row are gathered and reach the screen as one run of
// characters: the cells and the cursor are those of one call each, since a
// text that fits is moved to no new line and nothing in the run wraps, and a
// printed line then costs the screen one store instead of one a word. What
// was gathered goes out before anything else reaches the console, and when
// the renderer sends it at the end of a sector or byte.

#include <array>
#include <string_view>

#include "common/blocks.hpp"
#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "console/screen.hpp"

namespace samdsk {

class MirroredOutput {
 public:
  MirroredOutput(Console& console, PrinterOutput& printer, bool mirrorToPrinter)
      : console_(console), printer_(printer), mirrorToPrinter_(mirrorToPrinter) {}

  // One string as a whole: the line-fit rule applies to all of it.
  void text(std::string_view text) {
    if (!mirrorToPrinter_ && gathered(text)) return;
    console_.printText(text);
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerText(text);
    }
  }

  // Each byte of `characters` as text() of that one byte, in order, except
  // that all of them reach the screen before the first reaches the printer:
  // a caller for whom a printer failure must leave the screen at the byte
  // that failed hands them over one at a time.
  void characters(std::string_view characters) {
    if (!mirrorToPrinter_ && gathered(characters)) return;
    console_.printCharacters(characters);
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerCharacters(characters);
    }
  }

  void newLine() {
    send();
    console_.newLine();
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerNewLine();
    }
  }

  void tabTo(int column) {
    send();
    console_.tabTo(column);
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerTabTo(column);
    }
  }

  // The per-byte pause is about to begin: the screen is shown first.
  void beforePause() {
    send();
    console_.showBeforeWait(Wait::kPause);
  }

  // What was gathered goes to the screen.
  void send() {
    if (gatheredLength_ == 0) return;
    console_.printCharacters(std::string_view(gathered_.data(), gatheredLength_));
    gatheredLength_ = 0;
  }

 private:
  // Gathers `piece` when it fits in the row after what is gathered already;
  // otherwise sends what was gathered and leaves `piece` to its caller.
  bool gathered(std::string_view piece) {
    if (gatheredLength_ == 0) room_ = static_cast<std::size_t>(console_.columnsLeft());
    if (piece.size() > room_ - gatheredLength_) {
      send();
      return false;
    }
    blocks::copyShort(gathered_.data() + gatheredLength_, piece.data(), piece.size());
    gatheredLength_ += piece.size();
    return true;
  }

  Console& console_;
  PrinterOutput& printer_;
  bool mirrorToPrinter_;
  // The gathered run: at most the columns left in the cursor's row.
  std::array<char, kLargestWidth> gathered_;
  std::size_t gatheredLength_ = 0;
  // Those columns, taken from the console as a run begins: its cursor stays
  // put while pieces are gathered, and asking it again at every piece costs
  // the print 3% more.
  std::size_t room_ = 0;
};

}  // namespace samdsk
