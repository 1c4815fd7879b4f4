#pragma once
// The program's one answer to every failure: a short abort report on the
// screen, and the image closed unless it was never found. Installed by the
// main driver after the questions, before the image is first opened.

#include "common/failure.hpp"
#include "console/console.hpp"
#include "image/image_reader.hpp"

namespace samdsk {

class ErrorTrap {
 public:
  ErrorTrap(Console& console, ImageReader& reader) : console_(console), reader_(reader) {}

  // From the first call on, failures are delivered here; later calls change
  // nothing.
  void installErrorTrap() { installed_ = true; }
  bool installed() const { return installed_; }

  // Shows the abort report for `errorNumber` (0 for the direct entry: the
  // file is not in the directory) and closes the image unless the number is
  // 53. Raises nothing.
  void enterErrorTrap(int errorNumber);

  int lastError() const { return lastError_; }

 private:
  Console& console_;
  ImageReader& reader_;
  bool installed_ = false;
  int lastError_ = error::kNone;
};

}  // namespace samdsk
