// Faults at every stage of a run, from the file layer and the printer: each
// ends in the abort report with the right number, closes what is open and
// sends nothing more.

#include <gtest/gtest.h>

#include "dialogue/main_driver.hpp"
#include "fakes.hpp"
#include "image_builder.hpp"
#include "screen_text.hpp"

namespace samdsk {
namespace {

using testing::FakeDisplay;
using testing::FakeFileSystem;
using testing::FakeKeyboard;
using testing::FakePacer;
using testing::FakePrinterPort;
using testing::rowText;

struct FaultRun {
  explicit FaultRun(const std::string& typed) : keyboard(typed) {
    imaging::ImageBuilder image;
    // A three-sector file: the chain is read in three readSector calls.
    image.addFile("LONG", std::string(3 * 510, 'x'));
    files.addFile("DISK.DSK", image.bytes());
  }

  int go() {
    Console console(display, keyboard);
    ImageReader reader(files);
    PrinterOutput printerOutput(printer);
    MainDriver driver(console, reader, printerOutput, pacer);
    const RunOutcome outcome = driver.run();
    lastError = outcome.reportedError.value_or(-1);
    for (int row = 1; row <= kTextRows; ++row) rows.push_back(rowText(console.screen(), row));
    return outcome.exitStatus;
  }

  // The last row that is not blank, and the one above it.
  std::string lastRow(int fromEnd = 0) const {
    int row = kTextRows - 1;
    while (row > 0 && rows[static_cast<std::size_t>(row)].empty()) --row;
    return rows[static_cast<std::size_t>(row - fromEnd)];
  }

  FakeDisplay display;
  FakeKeyboard keyboard;
  FakeFileSystem files;
  FakePrinterPort printer;
  FakePacer pacer;
  int lastError = -1;
  std::vector<std::string> rows;
};

struct FailureClass {
  FileFailure failure;
  int errorNumber;
};

// Every class and the number it is reported under; only a missing image is
// told apart in the report.
const FailureClass kClasses[] = {
    {FileFailure::kNotFound, error::kImageNotFound},
    {FileFailure::kPathNotFound, error::kPathNotFound},
    {FileFailure::kAccessDenied, error::kAccessDenied},
    {FileFailure::kTooManyOpenFiles, error::kTooManyFiles},
    {FileFailure::kInvalidDevice, error::kInvalidDevice},
    {FileFailure::kNotReady, error::kNotReady},
    {FileFailure::kMediumError, error::kMediumError},
    {FileFailure::kWriteProtected, error::kWriteProtected},
    {FileFailure::kDeviceFailure, error::kDeviceFailure},
};

enum class Stage { kExistenceCheck, kOpen, kDirectoryRead, kChainRead };

// The printer's bytes without the line ends it adds after column 80.
std::string withoutLineEnds(std::string bytes) {
  std::erase(bytes, '\r');
  std::erase(bytes, '\n');
  return bytes;
}

std::string reportFor(int errorNumber) {
  return errorNumber == error::kImageNotFound ? "--- Image not found ---"
                                              : "--- File not found ---";
}

TEST(Faults, EveryFailureClassAtEveryStageEndsInItsReport) {
  for (Stage stage :
       {Stage::kExistenceCheck, Stage::kOpen, Stage::kDirectoryRead, Stage::kChainRead}) {
    for (const FailureClass& c : kClasses) {
      // A file that is open cannot go missing: reads fail in the other ways.
      const bool reading = stage == Stage::kDirectoryRead || stage == Stage::kChainRead;
      if (reading && c.failure == FileFailure::kNotFound) continue;
      FaultRun run("disk\nLONG\ny\n");
      switch (stage) {
        case Stage::kExistenceCheck:
          run.files.findFailure = c.failure;
          break;
        case Stage::kOpen:
          run.files.openFailure = c.failure;
          break;
        case Stage::kDirectoryRead:
          run.files.failAtByte = 0;  // in the first record
          break;
        // The file starts at (128, 1), position 5,120; its second sector,
        // (128, 2), is at 5,632.
        case Stage::kChainRead:
          run.files.failAtByte = 5632;
          break;
      }
      run.files.readFailure = c.failure;
      const std::string where = "stage " + std::to_string(static_cast<int>(stage)) + ", error " +
                                std::to_string(c.errorNumber);
      EXPECT_EQ(run.go(), exit_status::kFailed) << where;
      EXPECT_EQ(run.lastError, c.errorNumber) << where;
      EXPECT_EQ(run.lastRow(1), "--- E R R O R   A B O R T  ---") << where;
      EXPECT_EQ(run.lastRow(), reportFor(c.errorNumber)) << where;
      EXPECT_EQ(run.files.openFiles, 0) << where;
      if (stage == Stage::kChainRead) {
        // One sector was shown and went to the printer; nothing after it.
        EXPECT_EQ(withoutLineEnds(run.printer.received),
                  std::string(9, ' ') + std::string(510, 'x'))
            << where;
        EXPECT_EQ(run.printer.jobsEnded, 0) << where << ": an aborted print is never handed over";
      } else {
        EXPECT_EQ(run.printer.received, "") << where;
      }
    }
  }
}

TEST(Faults, PrinterFailureInTheMiddleOfALineEndsThatRowThenReports) {
  struct Case {
    std::uint8_t status;
    int errorNumber;
  };
  for (Case c :
       {Case{printer_status::kOutOfPaper, error::kPrinterOutOfPaper},
        Case{printer_status::kIoError, error::kDeviceFailure},
        Case{printer_status::kTimeOut, error::kPrinterTimeOut},
        Case{printer_status::kOutOfPaper | printer_status::kTimeOut, error::kPrinterOutOfPaper}}) {
    FaultRun run("disk\nLONG\ny\n");
    run.printer.failAfter = 9 + 20;  // the margin and 20 characters
    run.printer.failStatus = c.status;
    EXPECT_EQ(run.go(), exit_status::kFailed);
    EXPECT_EQ(run.lastError, c.errorNumber);
    EXPECT_EQ(run.printer.received, std::string(9, ' ') + std::string(20, 'x'));
    // The screen got the 21st character first; its row is ended, the report
    // follows it.
    EXPECT_EQ(run.lastRow(2), std::string(9, ' ') + std::string(21, 'x'));
    EXPECT_EQ(run.lastRow(1), "--- E R R O R   A B O R T  ---");
    EXPECT_EQ(run.lastRow(), "--- File not found ---");
    EXPECT_EQ(run.files.openFiles, 0);
  }
}

TEST(Faults, SpoolerThatRefusesTheJobReportsAfterTheWholeText) {
  FaultRun run("disk\nLONG\ny\n");
  run.printer.endJobStatus = printer_status::kIoError;
  EXPECT_EQ(run.go(), exit_status::kFailed);
  EXPECT_EQ(run.lastError, error::kDeviceFailure);
  EXPECT_EQ(run.printer.jobsEnded, 1);
  EXPECT_EQ(withoutLineEnds(run.printer.received), std::string(9, ' ') + std::string(3 * 510, 'x'))
      << "every byte was handed over before the refusal";
  EXPECT_EQ(run.lastRow(), "--- File not found ---");
  EXPECT_EQ(run.files.openFiles, 0);
}

}  // namespace
}  // namespace samdsk
