/*
 * Checks how text, tabs and line ends become bytes at a printer port, and how the output's 1-based
 * column follows them on an 80-column line. Each test builds a PrinterOutput on a fake port,
 * brings it to a starting column, runs an operation, then compares the bytes the port saw with the
 * column left behind. The failure tests make the port refuse a chosen byte, so that the Failure's
 * number, the bytes attempted and the surviving column show exactly where the operation stopped.
 */
#include "console/printer_output.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "fakes.hpp"

namespace {

using samdsk::Failure;
using samdsk::PrinterOutput;
using samdsk::testing::FakePrinterPort;
namespace status = samdsk::printer_status;
namespace error = samdsk::error;

// Runs through a to z and starts over, so a lost, doubled or swapped byte shows up in a
// comparison, which a run of one character would hide.
std::string letters(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

std::string spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

const std::string kLineEnd = "\r\n";

// A printer output whose column has been brought to `column` by dots, with the
// port's record cleared.
struct Printer {
  // The column must be 1 to 80: it takes column - 1 dots to get there, so 80 needs 79 dots and no
  // line end, while 81 would send 80 dots and land back on column 1.
  explicit Printer(int column = 1) {
    output.printerText(std::string(static_cast<std::size_t>(column - 1), '.'));
    port.received.clear();
  }
  // Declared before the output, which is built from it: members are initialised in declaration
  // order.
  FakePrinterPort port;
  PrinterOutput output{port};
};

// A port that answers each attempt with the next status of a script (ready
// once the script runs out) and records every byte it was handed, taken or
// not.
class ScriptedPort : public samdsk::PrinterPort {
 public:
  std::uint8_t sendByte(std::uint8_t byte) override {
    // Recorded before the status is looked up, so a refused byte is still the last one in the
    // record.
    attempted.push_back(static_cast<char>(byte));
    if (statuses.empty()) return status::kReady;
    const std::uint8_t next = statuses.front();
    statuses.erase(statuses.begin());
    return next;
  }
  std::uint8_t endJob() override { return status::kReady; }
  std::vector<std::uint8_t> statuses;
  std::string attempted;
};

// --- column, line-fit and tabs -------------------------------------------

TEST(PrinterOutput, PrinterTextFitsShortTextsOnOneLineAndBreaksAfterColumnEighty) {
  // A text moves to a new line when startColumn + length - 1 passes 80: 75 + 6 - 1 = 80 stays, 75
  // + 7 - 1 = 81 moves. The 100-byte text is split instead: columns 10 to 80 take 71 letters, and
  // the other 29 leave the column at 30.
  const struct {
    int startColumn;
    std::size_t length;
    std::string sent;
    int endColumn;
  } cases[] = {
      {1, 5, letters(5), 6},
      {1, 80, letters(80) + kLineEnd, 1},  // the 80th byte ends the line at once
      {75, 6, letters(6) + kLineEnd, 1},   // fits exactly
      {75, 7, kLineEnd + letters(7), 8},   // would pass column 80: line end first
      {10, 100, letters(71) + kLineEnd + letters(100).substr(71), 30},  // too long to fit
      {80, 1, "a" + kLineEnd, 1},  // one byte never moves first
      {5, 0, "", 5},
      {78, 6, kLineEnd + letters(6), 7},  // a keyword moved whole
  };
  for (const auto& c : cases) {
    Printer printer(c.startColumn);
    printer.output.printerText(letters(c.length));
    EXPECT_EQ(printer.port.received, c.sent) << "start " << c.startColumn << " length " << c.length;
    EXPECT_EQ(printer.output.column(), c.endColumn);
  }
}

TEST(PrinterOutput, ControlBytesAreSentUnchangedAndTakeNoColumn) {
  Printer printer(5);
  // The length is given because the third byte is zero, where a plain C string would end. The
  // carriage return among them does not reset the column either.
  const std::string bytes("\x1b\x0d\x00\x07", 4);
  printer.output.printerText(bytes);
  EXPECT_EQ(printer.port.received, bytes);
  EXPECT_EQ(printer.output.column(), 5);

  printer.port.received.clear();
  printer.output.printerText("\x80\xff");  // no translation of high bytes
  EXPECT_EQ(printer.port.received, "\x80\xff");
  EXPECT_EQ(printer.output.column(), 7);
}

TEST(PrinterOutput, PrinterNewLineSendsCarriageReturnAndLineFeed) {
  Printer printer(33);
  printer.output.printerNewLine();
  EXPECT_EQ(printer.port.received, kLineEnd);
  EXPECT_EQ(printer.output.column(), 1);
}

TEST(PrinterOutput, PrinterTabToSelectsItsColumnBySendingSpaces) {
  // Arguments 1 to 256 wrap in steps of 80, as ((n - 1) % 80) + 1: 90 gives 10, and 256 gives 255
  // % 80 + 1 = 16. The values outside that range select column 1; 265 is not cut to its low byte,
  // which would give 9. A target left of the current column needs a line end first.
  const struct {
    int startColumn;
    int argument;
    std::string sent;
    int endColumn;
  } cases[] = {
      {1, 10, spaces(9), 10},
      {10, 10, "", 10},
      {15, 10, kLineEnd + spaces(9), 10},
      {1, 90, spaces(9), 10},
      {1, 256, spaces(15), 16},
      {1, 257, "", 1},
      {5, 257, kLineEnd, 1},
      {5, 265, kLineEnd, 1},
      {1, 0, "", 1},
      {3, -7, kLineEnd, 1},
      {1, 80, spaces(79), 80},  // the spaces stop short of column 80: no
                                // line end
      {80, 80, "", 80},
      {1, 81, "", 1},
  };
  for (const auto& c : cases) {
    Printer printer(c.startColumn);
    printer.output.printerTabTo(c.argument);
    EXPECT_EQ(printer.port.received, c.sent)
        << "printerTabTo(" << c.argument << ") from " << c.startColumn;
    EXPECT_EQ(printer.output.column(), c.endColumn);
  }
}

TEST(PrinterOutput, AFullLineAfterTheMarginIsFollowedByAnEmptyLineAtTheFilesLineBreak) {
  Printer printer;
  printer.output.printerTabTo(10);
  // Sent one byte at a time, so no text is ever moved whole. The 71st letter lands in column 80
  // and brings its own line end, and the explicit new line then adds a second.
  for (char byte : letters(71)) printer.output.printerText(std::string(1, byte));
  printer.output.printerNewLine();
  printer.output.printerTabTo(10);
  EXPECT_EQ(printer.port.received, spaces(9) + letters(71) + kLineEnd + kLineEnd + spaces(9));
}

// --- failures ---------------------------------------------------------------

TEST(PrinterOutput, StatusBitsNameTheErrorInOrderOfPrecedence) {
  const struct {
    std::uint8_t status;
    int error;  // 0: the byte was taken
  } cases[] = {
      {status::kOutOfPaper, error::kPrinterOutOfPaper},
      {status::kIoError, error::kDeviceFailure},
      {status::kTimeOut, error::kPrinterTimeOut},
      {status::kOutOfPaper | status::kTimeOut, error::kPrinterOutOfPaper},
      {status::kOutOfPaper | status::kIoError | status::kTimeOut, error::kPrinterOutOfPaper},
      {status::kIoError | status::kTimeOut, error::kDeviceFailure},
      {0xFF, error::kPrinterOutOfPaper},
      {0xD6, 0},  // busy, acknowledge, selected and the unused bits carry no failure
  };
  for (const auto& c : cases) {
    ScriptedPort port;
    // Only the first byte gets the status; later ones would be accepted, so it is the raised
    // failure alone that keeps "bc" from being sent.
    port.statuses = {c.status};
    PrinterOutput output(port);
    int raised = 0;
    try {
      output.printerText("abc");
    } catch (const Failure& failure) {
      raised = failure.errorNumber();
    }
    // Converted to int because a stream would print a uint8_t as a character.
    EXPECT_EQ(raised, c.error) << "status " << int{c.status};
    EXPECT_EQ(port.attempted, c.error ? "a" : "abc");  // nothing after a failed byte
    EXPECT_EQ(output.column(), c.error ? 1 : 4);
  }
}

TEST(PrinterOutput, AFailedByteEndsTheOperationAtOnce) {
  // The column counts only what was completed. For "text", a and b are taken and c is refused,
  // leaving column 3. A line end resets the column only once both its bytes are taken: with the
  // line feed refused, column 7 stays 7, and a full line stays at 80.
  const struct {
    const char* name;
    int startColumn;
    std::size_t readyBytes;  // taken before the failure
    std::function<void(PrinterOutput&)> operation;
    std::string attempted;
    int column;  // after the failure
  } cases[] = {
      {"text", 1, 2, [](PrinterOutput& p) { p.printerText("abcde"); }, "abc", 3},
      {"tab space", 1, 2, [](PrinterOutput& p) { p.printerTabTo(10); }, spaces(3), 3},
      {"new line CR", 7, 0, [](PrinterOutput& p) { p.printerNewLine(); }, "\r", 7},
      {"new line LF", 7, 1, [](PrinterOutput& p) { p.printerNewLine(); }, "\r\n", 7},
      {"tab line end", 15, 0, [](PrinterOutput& p) { p.printerTabTo(10); }, "\r", 15},
      {"automatic line end", 80, 1, [](PrinterOutput& p) { p.printerText("x"); }, "x\r", 80},
      {"line-fit line end", 78, 0, [](PrinterOutput& p) { p.printerText("abcde"); }, "\r", 78},
  };
  for (const auto& c : cases) {
    ScriptedPort port;
    PrinterOutput output(port);
    output.printerText(std::string(static_cast<std::size_t>(c.startColumn - 1), '.'));
    // The dots went out while the script was empty, so all were taken; the script now starts with
    // the operation's first byte.
    port.attempted.clear();
    port.statuses.assign(c.readyBytes, status::kReady);
    port.statuses.push_back(status::kTimeOut);
    // The port is ready again after the refusal, so an operation that carried on would leave extra
    // bytes in the record.
    port.statuses.insert(port.statuses.end(), 10, status::kReady);
    try {
      c.operation(output);
      ADD_FAILURE() << c.name << ": no failure raised";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber(), error::kPrinterTimeOut) << c.name;
    }
    EXPECT_EQ(port.attempted, c.attempted) << c.name;
    EXPECT_EQ(output.column(), c.column) << c.name;
  }
}

TEST(PrinterOutput, OutOfPaperFailsTheFirstByteOfTheMargin) {
  FakePrinterPort port;
  // No byte is accepted, so the first of the nine margin spaces already fails.
  port.failAfter = 0;
  port.failStatus = status::kOutOfPaper | status::kTimeOut;
  PrinterOutput output(port);
  try {
    output.printerTabTo(10);
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber(), error::kPrinterOutOfPaper);
  }
  EXPECT_EQ(port.received, "");
}

TEST(PrinterOutput, EndJobRaisesDeviceFailureWhenThePortRefusesTheJob) {
  // At the end of a job the three failure bits all raise the same error, unlike for a sent byte,
  // where each has its own number.
  const std::pair<std::uint8_t, bool> cases[] = {
      {status::kReady, false},  {0xD6, false},
      {status::kIoError, true}, {status::kOutOfPaper, true},
      {status::kTimeOut, true},
  };
  for (auto [endStatus, fails] : cases) {
    FakePrinterPort port;
    port.endJobStatus = endStatus;
    PrinterOutput output(port);
    int raised = 0;
    try {
      output.endJob();
    } catch (const Failure& failure) {
      raised = failure.errorNumber();
    }
    EXPECT_EQ(raised, fails ? error::kDeviceFailure : 0) << "status " << int{endStatus};
    // The port is asked once, even when it refuses, and ending a job sends no bytes of its own.
    EXPECT_EQ(port.jobsEnded, 1);
    EXPECT_EQ(port.received, "");
  }
}

}  // namespace
