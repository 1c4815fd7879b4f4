#pragma once
// The three ways a Linux machine takes the printed text, each a PrinterPort:
// a printer device written byte by byte, the system spooler handed the whole
// text as one raw job, or nothing at all. Which one applies is decided once,
// at the first byte sent; nothing is opened, started or written before it.
// The pieces are here so that tests can point them at stand-ins (a plain
// file, /dev/full, a FIFO, a fake `lp`); the program takes them through
// makeLinuxPrinterPort().

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer_port.hpp"

namespace samdsk::printer {

// The printer devices tried in order, and how long one byte may wait for the
// device before it counts as a time-out.
inline constexpr std::string_view kLinePrinterDevice = "/dev/lp0";
inline constexpr std::string_view kUsbPrinterDevice = "/dev/usb/lp0";
inline constexpr std::chrono::milliseconds kDeviceTimeOut{10'000};

// A printer device (or anything bound where one is expected), written one byte
// at a time. The device is opened write-only and non-blocking, so a printer
// that stops taking bytes answers with a time-out instead of hanging the run.
// Before each byte the port status is read: paper out gives 0x20, the error
// line 0x08, a printer busy for the whole time-out 0x01. A file or pipe whose
// status cannot be read counts as ready. A write that fails with EIO gives
// 0x08, with ENOSPC 0x20 (the printer driver's "out of paper").
class DevicePrinterPort final : public PrinterPort {
 public:
  // Opens `path` at once; a device that cannot be opened answers every byte
  // with an I/O error.
  DevicePrinterPort(const std::string& path, std::chrono::milliseconds timeOut);
  ~DevicePrinterPort() override;
  DevicePrinterPort(const DevicePrinterPort&) = delete;
  DevicePrinterPort& operator=(const DevicePrinterPort&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // Waits at most the time-out for the device to take the byte.
  std::uint8_t sendByte(std::uint8_t byte) override;

  // A device prints as it goes: always ready.
  std::uint8_t endJob() override;

 private:
  // The port's failure bits now, or nothing when the printer is busy.
  std::optional<std::uint8_t> readPortStatus();

  int fd_ = -1;
  std::chrono::milliseconds timeOut_;
  bool statusReadable_ = true;       // false once the status query met ENOTTY
  bool pollReportsWritable_ = true;  // false once poll() said writable and the write still waited
};

// The system spooler: bytes are kept in memory as they come and handed to
// `lp -s -o raw` through a pipe at endJob, so the text becomes one raw job for
// the default destination. `lp` inherits the environment (CUPS_SERVER and the
// like) and writes to /dev/null. A spooler that cannot be started, exits with
// a non-zero status or stops reading the job gives 0x08.
class SpoolerPrinterPort final : public PrinterPort {
 public:
  // How long a spooler is given to take a job and answer. Handing a job to a
  // server that answers takes well under a second; one that takes the
  // connection and never answers must not keep the run from ending.
  static constexpr std::chrono::milliseconds kPatience{60'000};

  // `lpProgram` is the path of the program run as `lp`. Ignores SIGPIPE for
  // the whole process, so a spooler that dies mid-job is a failed write, not
  // the end of the run.
  explicit SpoolerPrinterPort(std::string lpProgram,
                              std::chrono::milliseconds patience = kPatience);

  // Keeps the byte; always ready.
  std::uint8_t sendByte(std::uint8_t byte) override;

  // Hands the kept bytes over as one job and waits for `lp` to finish. With
  // nothing kept there is no job and the answer is ready. An `lp` that has
  // not taken the job and ended within the patience is stopped: I/O error.
  std::uint8_t endJob() override;

 private:
  std::string lpProgram_;
  std::chrono::milliseconds patience_;
  std::string job_;  // the bytes of the job so far
};

// Where no printer device and no spooler exist: every byte times out, as a
// parallel port with nothing on it answers.
class AbsentPrinterPort final : public PrinterPort {
 public:
  std::uint8_t sendByte(std::uint8_t) override { return printer_status::kTimeOut; }
  std::uint8_t endJob() override { return printer_status::kReady; }
};

// The port's failure bits for a status register read with LPGETSTATUS:
// paper out 0x20, the error line 0x08 (both when both are up); nothing while
// the printer is busy and well otherwise; 0x00 when it is ready.
std::optional<std::uint8_t> decodePortStatus(int lpStatus);

// Where the choice looks: the devices in order, then `lp` on the search path.
struct PrinterSearch {
  std::vector<std::string> devices;
  std::string searchPath;  // a PATH value: directories separated by ':'
  std::chrono::milliseconds deviceTimeOut = kDeviceTimeOut;
};

// The first executable regular file named `program` in the directories of
// `searchPath`; an empty entry means the working directory, as for the shell.
std::optional<std::string> findProgram(std::string_view program, std::string_view searchPath);

// A port that makes the choice at its first byte: the first device that opens,
// else the spooler when `lp` is on the search path, else the absent printer.
// endJob before any byte starts nothing and answers ready.
std::unique_ptr<PrinterPort> makeChoosingPrinterPort(PrinterSearch search);

}  // namespace samdsk::printer
