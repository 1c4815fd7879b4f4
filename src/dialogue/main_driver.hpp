#pragma once
// The program's top level: the start screen, the three questions, the error
// trap, the image and the directory scan; in directory mode the listing and
// back to the file-name question, in file mode the chain walker or the abort
// report. Every run ends in `endProgram`.

#include <optional>
#include <string_view>

#include "common/byte_string.hpp"
#include "common/exit_status.hpp"
#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "dialogue/error_trap.hpp"
#include "image/image_reader.hpp"
#include "render/output_switches.hpp"
#include "render/pacer.hpp"

namespace samdsk {

class FileSystem;
class PrinterPort;

// The texts of the start screen and the questions, each exactly as shown.
namespace dialogue_text {
inline constexpr std::string_view kBannerLines[] = {
    "*******************************", "***  QUORVELDANTIMBRASKOLE  ***",
    "***           v2.3          ***", "***  SAM Coupe disk viewer  ***",
    "*******************************",
};
inline constexpr std::string_view kImageHint = "*** Image Name or Path ***";
inline constexpr std::string_view kFileHint = "*** File name or $ for Sam Directory ***";
inline constexpr std::string_view kImagePrompt = "Disk Image Name ";
inline constexpr std::string_view kFilePrompt = "Sam File Name or ($) ";
inline constexpr std::string_view kPrinterPrompt = "Printer (y or n)";
inline constexpr std::string_view kDirectoryHeader = "*** Sam Directory ***";
inline constexpr std::string_view kDirectoryAnswer = "$";  // any other answer is a file name
inline constexpr std::string_view kPrinterAnswer = "y";    // mirror the file to the printer
inline constexpr std::string_view kPacedAnswer = "n";      // show it on the screen, paced
}  // namespace dialogue_text

// The first question's answer when it is given rather than asked (`samdsk
// IMAGE`): what is shown as typed, and the name handed to the image reader
// (the file system then opens the one image whatever it is named).
struct GivenAnswer {
  ByteString shown;
  ByteString imageName;
};

// How a run ended.
struct RunOutcome {
  int exitStatus;
  std::optional<int> reportedError;  // the number the abort report was shown for
};

class MainDriver {
 public:
  // With `given`, the first question is shown answered, as if typed, and
  // not asked.
  MainDriver(Console& console, ImageReader& reader, PrinterOutput& printer, Pacer& pacer,
             std::optional<GivenAnswer> given = std::nullopt)
      : console_(console),
        reader_(reader),
        printer_(printer),
        pacer_(pacer),
        trap_(console, reader),
        given_(std::move(given)) {}

  // The whole run.
  RunOutcome run();

 private:
  void paintStartScreen();
  // The question with its answer, as promptLine shows a typed one.
  void showAnswered(std::string_view prompt, const ByteString& answer);
  // One pass from the file-name question on; true when the run goes on with
  // the next file name (after a listing).
  bool runPass();
  // The names of the used records, each printed as the scan reads it, in
  // print zones; then the image closed and two line ends.
  void listDirectory();
  RunOutcome endProgram(RunOutcome outcome);

  Console& console_;
  ImageReader& reader_;
  PrinterOutput& printer_;
  Pacer& pacer_;
  ErrorTrap trap_;
  std::optional<GivenAnswer> given_;
  ByteString imageName_;           // asked once, kept for every pass
  OutputSwitches outputSwitches_;  // what the printer answer asked for
};

// Runs the program on the given host pieces: a console over the display and
// keyboard, the image reader over the file system, the printer output over
// the port; with `given`, the first question answered with it. Returns
// the exit status.
int runProgram(Display& display, Keyboard& keyboard, FileSystem& fileSystem, PrinterPort& printer,
               Pacer& pacer, std::optional<GivenAnswer> given = std::nullopt);

}  // namespace samdsk
