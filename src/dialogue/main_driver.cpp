#include "dialogue/main_driver.hpp"

#include "common/failure.hpp"
#include "console/printer_port.hpp"
#include "image/directory_scan.hpp"
#include "image/file_system.hpp"
#include "render/sector_chain_walker.hpp"

namespace samdsk {
namespace {

// Where the start screen puts its texts.
constexpr int kBannerLeft = 20;   // banner lines in columns 20..50
constexpr int kBannerRight = 70;  // the band ends at column 69
constexpr int kImageHintColumn = 23;
constexpr int kFileHintColumn = 16;

}  // namespace

int MainDriver::run() {
  console_.start();
  try {
    paintStartScreen();
    imageName_ = console_.promptLine(dialogue_text::kImagePrompt);
    while (runPass()) {
    }
    return endProgram(exit_status::kSuccess);
  } catch (const Failure& failure) {
    trap_.enterErrorTrap(failure.errorNumber());
    return endProgram(exit_status::kAborted);
  } catch (const InputEnded&) {
    return endProgram(exit_status::kSuccess);
  }
}

void MainDriver::paintStartScreen() {
  console_.setColours(kNormalColours);
  console_.clearScreen();
  console_.setColours(kBannerColours);
  // No line ends between the banner lines: the tab to column 20 after a tab
  // to column 70 lies left of the cursor and makes the line end itself.
  for (std::string_view line : dialogue_text::kBannerLines) {
    console_.tabTo(kBannerLeft);
    console_.printText(line);
    console_.tabTo(kBannerRight);
  }
  console_.setColours(kNormalColours);
  console_.newLine();
  console_.newLine();
  console_.tabTo(kImageHintColumn);
  console_.printText(dialogue_text::kImageHint);
  console_.newLine();
  console_.tabTo(kFileHintColumn);
  console_.printText(dialogue_text::kFileHint);
  console_.newLine();
  console_.newLine();
  console_.newLine();
}

bool MainDriver::runPass() {
  const ByteString fileName = console_.promptLine(dialogue_text::kFilePrompt);
  const bool directoryMode = fileName == dialogue_text::kDirectoryAnswer;
  if (directoryMode) {
    console_.newLine();
    console_.setColours(kBannerColours);
    console_.printText(dialogue_text::kDirectoryHeader);
    // Made in the banner colours: a row scrolled in here is red on green.
    console_.newLine();
  } else {
    printerAnswer_ = console_.promptLine(dialogue_text::kPrinterPrompt);
  }
  console_.setColours(kNormalColours);
  console_.newLine();

  trap_.installErrorTrap();
  reader_.openImage(imageName_);
  ScanOutcome outcome = DirectoryScan(reader_, console_).scanDirectory(fileName);
  switch (outcome.kind) {
    case ScanOutcome::Kind::kListingFinished:
      reader_.closeImage();
      console_.newLine();
      console_.newLine();
      return true;
    case ScanOutcome::Kind::kNothingFound:
      // The trap's direct entry: no failure has happened, so its number is
      // 0, which it reports as a file not found.
      raise(error::kNone);
    case ScanOutcome::Kind::kRecordFound:
      SectorChainWalker(reader_, console_, printer_, pacer_)
          .walkChain(outcome.entry, printerAnswer_);
      return false;
  }
  return false;
}

int MainDriver::endProgram(int exitStatus) {
  reader_.closeImage();
  console_.end();
  return exitStatus;
}

int runProgram(Display& display, Keyboard& keyboard, FileSystem& fileSystem, PrinterPort& printer,
               Pacer& pacer) {
  Console console(display, keyboard);
  ImageReader reader(fileSystem);
  PrinterOutput printerOutput(printer);
  return MainDriver(console, reader, printerOutput, pacer).run();
}

}  // namespace samdsk
