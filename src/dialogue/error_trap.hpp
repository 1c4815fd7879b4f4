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

  // Marks the point of a pass from which failures are expected: opening and
  // reading the image, printing. There is nothing to arm, because the driver
  // catches every failure of the run and hands its number to enterErrorTrap.
  void installErrorTrap() {}

  // Shows the abort report for `errorNumber` (0 for the direct entry: the
  // file is not in the directory) and closes the image unless the number is
  // 53. Raises nothing.
  void enterErrorTrap(int errorNumber);

 private:
  Console& console_;
  ImageReader& reader_;
  int lastError_ = error::kNone;  // the number the report was made for
};

}  // namespace samdsk
