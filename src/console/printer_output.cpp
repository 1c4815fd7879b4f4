#include "console/printer_output.hpp"

#include "common/failure.hpp"

namespace samdsk {

namespace {

// printerTabTo counts its argument modulo the width only up to this value;
// beyond it (and at 0 or below) the target is column 1.
constexpr int kLargestTabArgument = 256;

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kSpace = 32;

// The error a status byte names, tested in order of precedence: out of
// paper, I/O error, time-out; 0 when the byte was taken.
int errorOfStatus(std::uint8_t status) {
  if (status & printer_status::kOutOfPaper) return error::kPrinterOutOfPaper;
  if (status & printer_status::kIoError) return error::kDeviceFailure;
  if (status & printer_status::kTimeOut) return error::kPrinterTimeOut;
  return error::kNone;
}

}  // namespace

void PrinterOutput::printerText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (length <= kPrinterWidth && column_ + length - 1 > kPrinterWidth) printerNewLine();
  for (char byte : text) sendByte(static_cast<std::uint8_t>(byte));
}

void PrinterOutput::printerNewLine() {
  sendByte(kCarriageReturn);
  sendByte(kLineFeed);
  column_ = 1;
}

void PrinterOutput::printerTabTo(int n) {
  const int m = (n <= 0 || n > kLargestTabArgument) ? 0 : n - 1;
  const int target = m % kPrinterWidth + 1;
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
