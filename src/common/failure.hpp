#pragma once
// The program's one failure mechanism. Any operation, at any depth, ends the
// work in progress by raising an error number; nothing in between tests or
// translates it, and the main driver alone catches it and hands the number to
// the error trap. No step after the failing call runs.

#include <exception>

namespace samdsk {

// Error numbers that the program raises and the trap may receive.
namespace error {
inline constexpr int kNone = 0;                // direct entry: file not in the directory
inline constexpr int kBadColour = 5;           // setColours given a value out of range
inline constexpr int kPrinterTimeOut = 24;     // printer did not take a byte
inline constexpr int kPrinterOutOfPaper = 27;  // printer out of paper
inline constexpr int kImageNotFound = 53;      // no file or directory of the image's name
inline constexpr int kDeviceFailure = 57;      // general device failure; printer I/O error
inline constexpr int kBadFileName = 64;        // image name holds '*' or '?'
inline constexpr int kTooManyFiles = 67;       // too many open files
inline constexpr int kInvalidDevice = 68;      // invalid drive or unit
inline constexpr int kWriteProtected = 70;     // write protection, sharing or lock violation
inline constexpr int kNotReady = 71;           // drive not ready
inline constexpr int kMediumError = 72;        // read fault, seek error and the like
inline constexpr int kAccessDenied = 75;       // access refused; the name is a directory
inline constexpr int kPathNotFound = 76;       // a directory on the path does not exist
}  // namespace error

// A failure on its way to the trap.
class Failure : public std::exception {
 public:
  explicit Failure(int errorNumber) : errorNumber_(errorNumber) {}
  int errorNumber() const { return errorNumber_; }
  const char* what() const noexcept override { return "samdsk failure"; }

 private:
  int errorNumber_;
};

// Abandons everything in progress and carries `errorNumber` to the main driver.
[[noreturn]] inline void raise(int errorNumber) { throw Failure(errorNumber); }

// The keyboard has no more keys: the run ends as a normal end does. Not a
// failure; the trap never sees it.
class InputEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "end of input"; }
};

}  // namespace samdsk
