#pragma once
// The printer twin of the console's printText, newLine and tabTo: keeps a
// printer column (80 wide) so margins, tabs and the line-fit rule work on
// paper as on the screen. Every byte's status is tested; a failed byte raises
// 27 (out of paper), 57 (I/O error) or 24 (time-out), in that order of
// precedence, and nothing after it is sent.

#include <string_view>

#include "console/printer_port.hpp"

namespace samdsk {

inline constexpr int kPrinterWidth = 80;

class PrinterOutput {
 public:
  explicit PrinterOutput(PrinterPort& port) : port_(port) {}

  // Line-fit rule, then the bytes; no line end.
  void printerText(std::string_view text);

  // Each byte as a printerText of that one byte: the bytes, with no line-fit
  // rule, which never moves a single byte.
  void printerCharacters(std::string_view text);

  // CR, LF; printer column 1.
  void printerNewLine();

  // Moves to the column n selects, sending spaces; a line end first when that
  // column lies left of the printer column.
  void printerTabTo(int n);

  // The file is complete: the port hands over what it holds (raises 57 when a
  // spooler refuses the job).
  void endJob();

  int column() const { return column_; }

 private:
  void sendByte(std::uint8_t byte);

  PrinterPort& port_;
  int column_ = 1;  // where the next byte of 32 and above lands
};

}  // namespace samdsk
