#pragma once
// What the printer output needs of a printer: hand over one byte and say how
// it went, as a parallel port's status byte does.

#include <cstdint>

namespace samdsk {

// Status bits of a printer port; the other bits carry no failure.
namespace printer_status {
inline constexpr std::uint8_t kReady = 0x00;
inline constexpr std::uint8_t kTimeOut = 0x01;
inline constexpr std::uint8_t kIoError = 0x08;
inline constexpr std::uint8_t kOutOfPaper = 0x20;
}  // namespace printer_status

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;

  // Hands one byte to the printer; the status after it.
  virtual std::uint8_t sendByte(std::uint8_t byte) = 0;

  // The file's text is complete. A printer that holds the text as one job
  // hands it over here; the status says whether it was taken. A port that
  // prints byte by byte answers ready.
  virtual std::uint8_t endJob() = 0;
};

}  // namespace samdsk
