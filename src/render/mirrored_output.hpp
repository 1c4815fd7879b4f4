#pragma once
// Where the file text goes: the screen always, the printer too when the
// printer answer asked for a copy. Every output reaches the screen first and
// then, right after it, the printer, so both see the same calls in the same
// order and their line-fit and tab rules lay the text out alike. A printer
// may keep the program waiting, so the screen is shown before each output
// goes to it.

#include <string_view>

#include "console/console.hpp"
#include "console/printer_output.hpp"

namespace samdsk {

class MirroredOutput {
 public:
  MirroredOutput(Console& console, PrinterOutput& printer, bool mirrorToPrinter)
      : console_(console), printer_(printer), mirrorToPrinter_(mirrorToPrinter) {}

  // One string as a whole: the line-fit rule applies to all of it.
  void text(std::string_view text) {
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
    console_.printCharacters(characters);
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerCharacters(characters);
    }
  }

  void newLine() {
    console_.newLine();
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerNewLine();
    }
  }

  void tabTo(int column) {
    console_.tabTo(column);
    if (mirrorToPrinter_) {
      console_.showBeforeWait(Wait::kPrinter);
      printer_.printerTabTo(column);
    }
  }

  // The per-byte pause is about to begin: the screen is shown first.
  void beforePause() { console_.showBeforeWait(Wait::kPause); }

 private:
  Console& console_;
  PrinterOutput& printer_;
  bool mirrorToPrinter_;
};

}  // namespace samdsk
