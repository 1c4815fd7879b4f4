/*
 * Plays typed answers through the real driver, console and reader over fakes, then checks screen
 * cells, exit status, reported error and what the files, printer and pacer saw. A test fills the
 * fakes of a DriverRun, calls go(), and only then looks at the screen, because the console does
 * not exist before that. Input that runs out at a question ends a run with kOk, so a typed string
 * can simply stop after the last answer a test needs. Failures with a common screen layout share
 * one parameterised test, fed from a table of inputs and fake set-ups. Screen rows and cursor
 * columns count from 1.
 */
#include "dialogue/main_driver.hpp"

#include <gtest/gtest.h>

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
using testing::indented;
using testing::rowAttributes;
using testing::rowIsBlank;
using testing::rowText;

constexpr std::uint8_t kNormal = 0x17;
constexpr std::uint8_t kBanner = 0x24;

// One run of the program over fakes: the console, reader and driver are the
// real ones.
struct DriverRun {
  // The string holds every answer of the run in order, each closed by a line end.
  explicit DriverRun(const std::string& typed) : keyboard(typed) {}

  // The files and `given` must be set up before this call. The driver lives only for the call,
  // while the console stays behind for the checks that follow.
  int go() {
    console = std::make_unique<Console>(display, keyboard);
    reader = std::make_unique<ImageReader>(files);
    printerOutput = std::make_unique<PrinterOutput>(printer);
    MainDriver driver(*console, *reader, *printerOutput, pacer, given);
    const RunOutcome outcome = driver.run();
    // A report can itself carry kNone, as for a name missing from the directory, so a run without
    // a reported error is marked with -1 instead.
    lastError = outcome.reportedError.value_or(-1);
    return outcome.exitStatus;
  }

  // Valid only after go(), since the console pointer is null until then.
  const Screen& screen() const { return console->screen(); }

  // The fakes are declared before the objects built over them. Members are destroyed in reverse
  // order, so the console, reader and printer output go first and never outlive a fake they were
  // given.
  FakeDisplay display;
  FakeKeyboard keyboard;
  FakeFileSystem files;
  FakePrinterPort printer;
  FakePacer pacer;
  // Left empty, the driver asks the first question as usual.
  std::optional<GivenAnswer> given;
  std::unique_ptr<Console> console;
  std::unique_ptr<ImageReader> reader;
  std::unique_ptr<PrinterOutput> printerOutput;
  int lastError = -1;
};

// Expands runs into one attribute per cell, so a whole row compares in one step: {69, kBanner} and
// {11, kNormal} give 80 entries. The counts must add up to the row width, or the comparison fails
// on size.
std::vector<std::uint8_t> attributes(std::initializer_list<std::pair<int, std::uint8_t>> runs) {
  std::vector<std::uint8_t> out;
  for (auto [count, attribute] : runs)
    out.insert(out.end(), static_cast<std::size_t>(count), attribute);
  return out;
}

TEST(MainDriver, FirstScreenIsDrawnCellForCell) {
  DriverRun run("game\n");
  EXPECT_EQ(run.go(), exit_status::kOk);  // input ends at the file question
  const Screen& screen = run.screen();

  const char* banner[] = {"*******************************", "***  QUORVELDANTIMBRASKOLE  ***",
                          "***           v2.3          ***", "***  SAM Coupe disk viewer  ***",
                          "*******************************"};
  for (int row = 1; row <= 5; ++row) {
    // Text and attributes are checked apart because the banner colour runs on to column 69, well
    // past the last asterisk.
    EXPECT_EQ(rowText(screen, row), indented(20, banner[row - 1])) << "row " << row;
    EXPECT_EQ(rowAttributes(screen, row), attributes({{69, kBanner}, {11, kNormal}}))
        << "row " << row;
  }
  EXPECT_TRUE(rowIsBlank(screen, 6, kNormal));
  EXPECT_EQ(rowText(screen, 7), indented(23, "*** Image Name or Path ***"));
  EXPECT_EQ(rowText(screen, 8), indented(16, "*** File name or $ for Sam Directory ***"));
  EXPECT_EQ(rowAttributes(screen, 7), attributes({{80, kNormal}}));
  EXPECT_EQ(rowAttributes(screen, 8), attributes({{80, kNormal}}));
  EXPECT_TRUE(rowIsBlank(screen, 9, kNormal));
  EXPECT_TRUE(rowIsBlank(screen, 10, kNormal));
  EXPECT_EQ(rowText(screen, 11), "Disk Image Name ? game");
  EXPECT_EQ(rowText(screen, 12), "Sam File Name or ($) ?");
  for (int row = 11; row <= 25; ++row)
    EXPECT_EQ(rowAttributes(screen, row), attributes({{80, kNormal}})) << "row " << row;
  EXPECT_EQ(run.display.lastCursor.row, 12);
  // The question takes 22 columns, so column 24 leaves one blank between the question mark and the
  // answer.
  EXPECT_EQ(run.display.lastCursor.column, 24);
  EXPECT_EQ(run.console->borderColour(), 1);
  EXPECT_TRUE(run.display.finished);
  EXPECT_EQ(run.files.lookups, 0) << "nothing is looked up before the questions are answered";
}

// `samdsk IMAGE`: the first question is not asked, but the screen is the
// one the same answer typed would give, cell for cell, and the reader is
// handed the name given for it.
TEST(MainDriver, AGivenFirstAnswerShowsAsIfTypedAndOpensTheNameGiven) {
  imaging::ImageBuilder image;
  image.setRecord(3, 10, "FIRST", {4, 1});
  DriverRun typed("demo/x.mgt\n$\n");
  // A typed name is looked up in capitals with .DSK added, even when it already has an extension.
  typed.files.addFile("DEMO/X.MGT.DSK", image.bytes());
  DriverRun given("$\n");
  // The first string is shown as the answer and the second is opened. Only OTHER.DSK exists in
  // this run, so opening the displayed name instead would fail.
  given.given = GivenAnswer{"demo/x.mgt", "OTHER"};
  given.files.addFile("OTHER.DSK", image.bytes());

  EXPECT_EQ(typed.go(), exit_status::kOk);
  EXPECT_EQ(given.go(), exit_status::kOk);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(given.screen(), row), rowText(typed.screen(), row)) << "row " << row;
    EXPECT_EQ(rowAttributes(given.screen(), row), rowAttributes(typed.screen(), row));
  }
  EXPECT_EQ(rowText(given.screen(), 11), "Disk Image Name ? demo/x.mgt");
  EXPECT_EQ(rowText(given.screen(), 16), "FIRST");
  EXPECT_EQ(given.display.lastCursor.row, typed.display.lastCursor.row);
  EXPECT_EQ(given.display.lastCursor.column, typed.display.lastCursor.column);
  EXPECT_EQ(given.files.lastLookup, "OTHER.DSK");
}

TEST(MainDriver, DirectoryModeListsThenAsksForTheNextFileName) {
  DriverRun run("demo\n$\n");
  imaging::ImageBuilder image;
  // Records 3 and 7 are apart on the disk, yet their names must land in neighbouring zones: unused
  // records leave no gap.
  image.setRecord(3, 10, "FIRST", {4, 1}).setRecord(7, 16, "SECOND", {4, 2});
  run.files.addFile("DEMO.DSK", image.bytes());

  EXPECT_EQ(run.go(), exit_status::kOk);
  const Screen& screen = run.screen();
  EXPECT_TRUE(rowIsBlank(screen, 13, kNormal));
  EXPECT_EQ(rowText(screen, 14), "*** Sam Directory ***");
  // The 21 banner cells are exactly the header's text; the rest of its row is normal.
  EXPECT_EQ(rowAttributes(screen, 14), attributes({{21, kBanner}, {59, kNormal}}));
  EXPECT_TRUE(rowIsBlank(screen, 15, kNormal));
  EXPECT_EQ(rowText(screen, 16), "FIRST         SECOND");
  EXPECT_TRUE(rowIsBlank(screen, 17, kNormal));
  EXPECT_EQ(rowText(screen, 18), "Sam File Name or ($) ?");
  EXPECT_EQ(run.files.opened, 1);
  EXPECT_EQ(run.files.openFiles, 0) << "the image is closed after the listing";
  EXPECT_EQ(run.printer.received, "") << "directory mode never asks about the printer";
}

// A zone is 14 columns wide, so ONE is followed by 11 blanks. Seven names make one full row of
// five and a second row of two.
TEST(MainDriver, ListingFillsFivePrintZonesARowAndLeavesOutFreeRecords) {
  DriverRun run("demo\n$\n");
  imaging::ImageBuilder image;
  // A directory track holds 20 records of 256 bytes, so 20/21 and 40/41 lie on either side of a
  // track change, and 80 is the last record.
  const int records[] = {1, 2, 20, 21, 40, 41, 80};
  const char* names[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
  for (int i = 0; i < 7; ++i) image.setRecord(records[i], 10, names[i], {4, 1});
  // Type 0 marks a record as free even though it still has a name, so HIDDEN must not take up a
  // zone between TWO and THREE.
  image.setRecord(3, 0, "HIDDEN", {4, 1});
  run.files.addFile("DEMO.DSK", image.bytes());

  run.go();
  const Screen& screen = run.screen();
  EXPECT_EQ(rowText(screen, 16), "ONE           TWO           THREE         FOUR          FIVE");
  EXPECT_EQ(rowText(screen, 17), "SIX           SEVEN");
  // The zone after SEVEN, then the two line ends of the listing.
  EXPECT_TRUE(rowIsBlank(screen, 18, kNormal));
  EXPECT_EQ(rowText(screen, 19), "Sam File Name or ($) ?");
  EXPECT_EQ(run.files.bytesDelivered, 40960u) << "a listing reads the directory area alone";
}

TEST(MainDriver, ReadFailingPartWayThroughAListingLeavesTheNamesBeforeIt) {
  DriverRun run("demo\n$\n");
  imaging::ImageBuilder image;
  image.setRecord(1, 10, "ONE", {4, 1}).setRecord(2, 10, "TWO", {4, 1});
  image.setRecord(3, 10, "THREE", {4, 1});
  run.files.addFile("DEMO.DSK", image.bytes());
  // Counting from 0, records 1 and 2 fill bytes 0 to 511, so byte 512 is the first one of record
  // 3.
  run.files.failAtByte = 512;  // in record 3

  EXPECT_EQ(run.go(), exit_status::kFailed);
  EXPECT_EQ(run.lastError, error::kMediumError);
  const Screen& screen = run.screen();
  EXPECT_EQ(rowText(screen, 16), "ONE           TWO");
  // The report starts on the row right after the partial listing, without the empty row that file
  // mode leaves.
  EXPECT_EQ(rowText(screen, 17), "--- E R R O R   A B O R T  ---");
  EXPECT_EQ(rowText(screen, 18), "--- File not found ---");
  EXPECT_EQ(run.files.openFiles, 0);
}

// The image name is asked once, but each of the three file answers opens the image anew: two
// listings and one failed lookup make three opens, with none left open.
TEST(MainDriver, EveryPassOpensTheImageAgainAndFileModeAsksThePrinterQuestion) {
  DriverRun run("demo\n$\n$\nNOPE\nn\n");
  imaging::ImageBuilder image;
  image.setRecord(1, 10, "ONLY", {4, 1});
  run.files.addFile("DEMO.DSK", image.bytes());

  EXPECT_EQ(run.go(), exit_status::kFailed);
  EXPECT_EQ(run.files.opened, 3);
  EXPECT_EQ(run.files.openFiles, 0);
  EXPECT_EQ(run.lastError, error::kNone);
  const Screen& screen = run.screen();
  // The last rows: the printer question, an empty row, then the report.
  int report = 0;
  // The file questions fall on rows 12, 18 and 24, which would put the report on row 28. The
  // screen has scrolled by then, so the row is searched for, keeping the lowest match.
  for (int row = 1; row <= kTextRows; ++row)
    if (rowText(screen, row) == "--- E R R O R   A B O R T  ---") report = row;
  // Keeps `report - 3` on the screen, and also stops the test when no report was found.
  ASSERT_GT(report, 3);
  EXPECT_EQ(rowText(screen, report - 3), "Printer (y or n)? n");
  EXPECT_TRUE(rowIsBlank(screen, report - 2, kNormal));
  EXPECT_TRUE(rowIsBlank(screen, report - 1, kNormal));
  EXPECT_EQ(rowText(screen, report + 1), "--- File not found ---");
  EXPECT_EQ(run.display.lastCursor.row, report + 2);
  EXPECT_EQ(run.display.lastCursor.column, 1);
}

// Blanks before the answer are skipped but those after it count, so "  y" mirrors while "n " is
// two bytes and does nothing. Capitals match neither letter, and an unrecognised answer still
// shows the file and ends with kOk.
TEST(MainDriver, OnlyTheOneByteAnswersYAndNMirrorOrPaceTheFile) {
  struct Case {
    const char* typed;  // the printer answer's line
    bool mirrored;
    bool paced;
  };
  const Case cases[] = {
      {"y", true, false},  {"n", false, true}, {"  y", true, false},  {"Y", false, false},
      {"N", false, false}, {"", false, false}, {"yes", false, false}, {"n ", false, false},
  };
  for (const Case& c : cases) {
    // Fresh fakes for each answer, since printer text and pauses would otherwise carry over from
    // the previous case.
    DriverRun run(std::string("demo\nHELLO\n") + c.typed + "\n");
    imaging::ImageBuilder image;
    image.addFile("HELLO", "HI");
    run.files.addFile("DEMO.DSK", image.bytes());
    EXPECT_EQ(run.go(), exit_status::kOk) << '"' << c.typed << '"';
    EXPECT_EQ(run.printer.received, c.mirrored ? std::string(9, ' ') + "HI" : "")
        << '"' << c.typed << '"';
    EXPECT_EQ(run.pacer.pauses > 0, c.paced) << '"' << c.typed << '"';
  }
}

struct AbortCase {
  const char* name;
  const char* typed;
  // Called after the run is built and before go(), to put the file system into the state that
  // makes the case fail.
  std::function<void(FakeFileSystem&)> prepare;
  // Tells apart failures that show the same last line.
  int errorNumber;
  const char* lastLine;
};

// Names the case in test listings and failure messages.
void PrintTo(const AbortCase& abort, std::ostream* out) {
  *out << abort.name;
}

class AbortReport : public ::testing::TestWithParam<AbortCase> {};

// The layout is the same for a missing image and for a missing file, because the printer question
// is answered before the image is opened. Each case types "y", so an empty printer also proves
// that the report itself is not mirrored.
TEST_P(AbortReport, EndsWithTheReportAndStatusOne) {
  const AbortCase& c = GetParam();
  DriverRun run(c.typed);
  c.prepare(run.files);
  EXPECT_EQ(run.go(), exit_status::kFailed);
  EXPECT_EQ(run.lastError, c.errorNumber);
  const Screen& screen = run.screen();
  // File mode: the cursor stood at row 15, column 1; that row stays empty.
  EXPECT_TRUE(rowIsBlank(screen, 15, kNormal));
  EXPECT_EQ(rowText(screen, 16), "--- E R R O R   A B O R T  ---");
  EXPECT_EQ(rowText(screen, 17), c.lastLine);
  EXPECT_EQ(run.display.lastCursor.row, 18);
  EXPECT_EQ(run.display.lastCursor.column, 1);
  EXPECT_EQ(run.files.openFiles, 0);
  EXPECT_EQ(run.printer.received, "");
}

// Built on first use and shared by the cases that need it. Only the directory record is set, as
// neither of them gets as far as reading HELLO's contents.
const imaging::ImageBuilder& oneFileImage() {
  static imaging::ImageBuilder image = [] {
    imaging::ImageBuilder built;
    built.setRecord(1, 10, "HELLO", {4, 1});
    return built;
  }();
  return image;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AbortReport,
    ::testing::Values(
        AbortCase{"MissingImage", "gone\nX\ny\n", [](FakeFileSystem&) {}, error::kImageNotFound,
                  "--- Image not found ---"},
        AbortCase{"WildcardInName", "ga*e\nX\ny\n", [](FakeFileSystem&) {}, error::kBadFileName,
                  "--- File not found ---"},
        AbortCase{"ImageIsADirectory", "dir\nX\ny\n",
                  [](FakeFileSystem& files) { files.addDirectory("DIR.DSK"); },
                  error::kAccessDenied, "--- File not found ---"},
        AbortCase{"PathMissing", "a/b\nX\ny\n",
                  [](FakeFileSystem& files) { files.findFailure = FileFailure::kPathNotFound; },
                  error::kPathNotFound, "--- File not found ---"},
        AbortCase{"FileNotInDirectory", "demo\nNOPE\ny\n",
                  [](FakeFileSystem& files) { files.addFile("DEMO.DSK", oneFileImage().bytes()); },
                  error::kNone, "--- File not found ---"},
        AbortCase{"ReadFailsInTheDirectory", "demo\nHELLO\ny\n",
                  [](FakeFileSystem& files) {
                    files.addFile("DEMO.DSK", oneFileImage().bytes());
                    // HELLO is in the directory, so only the read failing at the very first byte
                    // can end this run.
                    files.failAtByte = 0;
                  },
                  error::kMediumError, "--- File not found ---"}),
    [](const auto& info) { return std::string(info.param.name); });

// No answer at all counts as leaving, not as an error: no report, and the cursor is hidden.
TEST(MainDriver, EndOfInputAtTheFirstQuestionEndsQuietly) {
  DriverRun run("");
  EXPECT_EQ(run.go(), exit_status::kOk);
  EXPECT_EQ(rowText(run.screen(), 11), "Disk Image Name ?");
  EXPECT_FALSE(run.display.lastCursor.visible);
  EXPECT_TRUE(run.display.finished);
}

TEST(MainDriver, BlanksBeforeTheDollarStillSelectDirectoryModeButATrailingBlankDoesNot) {
  imaging::ImageBuilder image;
  // The name really is a dollar and a blank, so the second run's answer is a plausible file name.
  image.setRecord(1, 10, "$ ", {4, 1});
  DriverRun listing("demo\n  $\n");
  listing.files.addFile("DEMO.DSK", image.bytes());
  listing.go();
  EXPECT_EQ(rowText(listing.screen(), 14), "*** Sam Directory ***");

  DriverRun lookup("demo\n$ \nz\n");
  lookup.files.addFile("DEMO.DSK", image.bytes());
  lookup.go();
  // Row 13 is empty in directory mode; the printer question there shows that "$ " was taken as a
  // file name.
  EXPECT_EQ(rowText(lookup.screen(), 13), "Printer (y or n)? z");
}

TEST(MainDriver, DirectoryHeaderOnTheBottomRowScrollsInABannerRowThenANormalRow) {
  // An image of 0 bytes lists 80 empty names: 16 rows of zones, so the second
  // pass's header lands on row 24 and a third pass scrolls it off.
  DriverRun run("empty\n$\n$\n$\n");
  run.files.addFile("EMPTY.DSK", "");
  run.go();
  const auto& off = run.display.scrolledOff;
  auto isHeader = [](const std::vector<Cell>& row) {
    // rfind from position 0 can only match at the start of the row, so the blanks after the header
    // do not matter.
    std::string text;
    for (const Cell& cell : row) text.push_back(static_cast<char>(cell.character));
    return text.rfind("*** Sam Directory ***", 0) == 0;
  };
  std::size_t header = 0;
  // Keeps the last match, because the first pass's header has scrolled off earlier.
  for (std::size_t i = 0; i < off.size(); ++i)
    if (isHeader(off[i])) header = i;
  ASSERT_GT(header, 0u) << "the second header scrolled off";
  ASSERT_LT(header + 2, off.size());
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(off[header][column].attribute, column < 21 ? kBanner : kNormal);
    // The row scrolled in under the header takes the attribute in force at that moment, still the
    // banner's; the next one comes after the switch back to normal.
    EXPECT_EQ(off[header + 1][column], (Cell{' ', kBanner})) << "column " << column + 1;
    EXPECT_EQ(off[header + 2][column], (Cell{' ', kNormal})) << "column " << column + 1;
  }
}

}  // namespace
}  // namespace samdsk
