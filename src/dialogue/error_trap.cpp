#include "dialogue/error_trap.hpp"

namespace samdsk {
namespace {

constexpr std::string_view kAbortBanner = "--- E R R O R   A B O R T  ---";
constexpr std::string_view kImageNotFound = "--- Image not found ---";
constexpr std::string_view kFileNotFound = "--- File not found ---";

}  // namespace

void ErrorTrap::enterErrorTrap(int errorNumber) {
  lastError_ = errorNumber;
  // The first line end finishes a row the failure cut off; from column 1 it
  // leaves one empty row above the report.
  console_.newLine();
  console_.printText(kAbortBanner);
  console_.newLine();
  if (lastError_ == error::kImageNotFound) {
    // 53 arises only when the image was never opened: nothing to close.
    console_.printText(kImageNotFound);
    console_.newLine();
    return;
  }
  // Every other number, 0 and the printer's included, reads as a missing
  // file; the exit status is what tells a script the run failed.
  console_.printText(kFileNotFound);
  console_.newLine();
  reader_.closeImage();
}

}  // namespace samdsk
