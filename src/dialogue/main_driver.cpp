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

// What a printer answer, as typed, switches on: only the one-byte answers "y"
// and "n" switch anything; "Y", "N", "yes" and the empty answer leave both
// off, and the file is shown at full speed on the screen alone.
OutputSwitches outputSwitchesFor(std::string_view printerAnswer) {
  return OutputSwitches{.mirrorToPrinter = printerAnswer == dialogue_text::kPrinterAnswer,
                        .pauseAfterBytes = printerAnswer == dialogue_text::kPacedAnswer};
}

}  // namespace

RunOutcome MainDriver::run() {
  console_.start();
  try {
    paintStartScreen();
    if (given_) {
      showAnswered(dialogue_text::kImagePrompt, given_->shown);
      imageName_ = given_->imageName;
    } else {
      imageName_ = console_.promptLine(dialogue_text::kImagePrompt);
    }
    while (runPass()) {
    }
    return endProgram({exit_status::kOk, std::nullopt});
  } catch (const Failure& failure) {
    trap_.enterErrorTrap(failure.errorNumber());
    return endProgram({exit_status::kFailed, failure.errorNumber()});
  } catch (const InputEnded&) {
    return endProgram({exit_status::kOk, std::nullopt});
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

void MainDriver::showAnswered(std::string_view prompt, const ByteString& answer) {
  console_.printCharacters(prompt);
  console_.printCharacters("? ");
  console_.printCharacters(answer);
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
    outputSwitches_ = outputSwitchesFor(console_.promptLine(dialogue_text::kPrinterPrompt));
  }
  console_.setColours(kNormalColours);
  console_.newLine();

  trap_.installErrorTrap();
  reader_.openImage(imageName_);
  if (directoryMode) {
    listDirectory();
    return true;
  }
  const std::optional<DirectoryEntry> found = DirectoryScan(reader_).findFile(fileName);
  // Not found: the trap's direct entry. No failure has happened, so its
  // number is 0, which it reports as a file not found.
  if (!found) raise(error::kNone);
  SectorChainWalker(reader_, console_, printer_, pacer_).walkChain(*found, outputSwitches_);
  return false;
}

void MainDriver::listDirectory() {
  DirectoryScan(reader_).listDirectory([this](const DirectoryEntry& entry) {
    console_.printText(entry.name());
    console_.nextZone();
  });
  reader_.closeImage();
  console_.newLine();
  console_.newLine();
}

RunOutcome MainDriver::endProgram(RunOutcome outcome) {
  reader_.closeImage();
  console_.end();
  return outcome;
}

int runProgram(Display& display, Keyboard& keyboard, FileSystem& fileSystem, PrinterPort& printer,
               Pacer& pacer, std::optional<GivenAnswer> given) {
  Console console(display, keyboard);
  ImageReader reader(fileSystem);
  PrinterOutput printerOutput(printer);
  return MainDriver(console, reader, printerOutput, pacer, std::move(given)).run().exitStatus;
}

}  // namespace samdsk
