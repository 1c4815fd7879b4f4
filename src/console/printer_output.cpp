#include "console/printer_output.hpp"

#include "common/failure.hpp"
#include "console/line_rules.hpp"

namespace samdsk {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kSpace = 32;

// The error a status byte names, tested in order of precedence: out of
// paper, I/O error, time-out; 0 when the byte was taken.
int errorOfStatus(std::uint8_t status) {
  if ((status & printer_status::kOutOfPaper) != 0) return error::kPrinterOutOfPaper;
  if ((status & printer_status::kIoError) != 0) return error::kDeviceFailure;
  if ((status & printer_status::kTimeOut) != 0) return error::kPrinterTimeOut;
  return error::kNone;
}

}  // namespace

void PrinterOutput::printerText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (line_rules::needsNewLineFirst(column_, length, kPrinterWidth)) printerNewLine();
  printerCharacters(text);
}

void PrinterOutput::printerCharacters(std::string_view text) {
  for (char byte : text) sendByte(static_cast<std::uint8_t>(byte));
}

void PrinterOutput::printerNewLine() {
  sendByte(kCarriageReturn);
  sendByte(kLineFeed);
  column_ = 1;
}

void PrinterOutput::printerTabTo(int n) {
  const int target = line_rules::tabTarget(n, kPrinterWidth);
  if (target < column_) printerNewLine();
  while (column_ < target) sendByte(kSpace);
}

void PrinterOutput::endJob() {
  // A refused job is a device failure whatever bit the port reports.
  if (errorOfStatus(port_.endJob()) != error::kNone) raise(error::kDeviceFailure);
}

void PrinterOutput::sendByte(std::uint8_t byte) {
  const int failure = errorOfStatus(port_.sendByte(byte));
  if (failure != error::kNone) raise(failure);
  if (byte < kSpace) return;  // control bytes take no column
  if (column_ == kPrinterWidth) {
    printerNewLine();
  } else {
    ++column_;
  }
}

}  // namespace samdsk
