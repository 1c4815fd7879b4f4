#pragma once
// Where the file text goes: the screen always, the printer too when the
// printer answer asked for a copy. Every output reaches the screen first and
// then, right after it, the printer, so both see the same calls in the same
// order and their line-fit and tab rules lay the text out alike.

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
    if (mirrorToPrinter_) printer_.printerText(text);
  }

  // Each byte of `characters` as text() of that one byte, in order.
  void characters(std::string_view characters) {
    if (!mirrorToPrinter_) {
      console_.printCharacters(characters);
      return;
    }
    for (const char& character : characters) text(std::string_view(&character, 1));
  }

  void newLine() {
    console_.newLine();
    if (mirrorToPrinter_) printer_.printerNewLine();
  }

  void tabTo(int column) {
    console_.tabTo(column);
    if (mirrorToPrinter_) printer_.printerTabTo(column);
  }

 private:
  Console& console_;
  PrinterOutput& printer_;
  bool mirrorToPrinter_;
};

}  // namespace samdsk
