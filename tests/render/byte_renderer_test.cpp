/*
 * Checks how ByteRenderer turns a file's tokenised bytes into screen cells, printer bytes and
 * pauses. Each test builds a harness with one set of output switches, feeds it bytes through
 * renderByte or whole records through renderSector, and reads the results from the harness's
 * console, port, pacer and state. The control state and flags live in the harness, so they carry
 * over from one call to the next, which is what the sector boundary tests depend on. Tables of
 * short sequences fix the rules; random records then check that renderSector comes to the same as
 * renderByte called for each data byte.
 */
#include "render/byte_renderer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "disk/record/layout.hpp"
#include "render_harness.hpp"
#include "screen_text.hpp"

namespace {

using samdsk::ByteRenderer;
using samdsk::ControlState;
using samdsk::Failure;
using samdsk::OutputSwitches;
using samdsk::testing::indented;
using samdsk::testing::kMirrored;
using samdsk::testing::kPaced;
using samdsk::testing::kScreenOnly;
using samdsk::testing::RenderHarness;
using samdsk::testing::rowAttributes;
using samdsk::testing::rowsText;

// A renderer in the harness's surroundings.
struct RendererUnderTest : RenderHarness {
  explicit RendererUnderTest(OutputSwitches switches) : RenderHarness(switches) {}
  // The base class is built before this member, so the harness's output, pacer and state already
  // exist when the renderer is given them.
  ByteRenderer renderer{output, pacer, state, switches};
};

// Printer text for a move to the right: going from column 1 to column 15 is expected as 14 spaces.
std::string spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// Byte sequences of a file, rendered from `startColumn` of row 1 with the
// flags fresh (as at the start of a file).
struct SequenceCase {
  const char* name;
  int startColumn;
  // Byte 23 moves to column 10 plus the next byte and drops the one after: {23, 5, 0} ends at 15,
  // and {23, 90, 0} at 100 wrapped to 20. Byte 27 swallows two bytes. A value of -1 is a missing
  // byte, so {23, -1, -1} ends at 10 - 1 = 9.
  std::vector<int> bytes;
  std::vector<std::string> rows;  // rows 1..4 as text, trailing spaces dropped
  int cursorRow;
  int cursorColumn;
  // Keeps the space that follows a keyword, which the screen rows drop: byte 133 at the start of a
  // file sends a space, USING and a space, 7 characters, and leaves the cursor at column 8.
  std::string printer;  // with mirroring on
  // Shows how far an unfinished sequence got: {27, 65} leaves kSkipOne, with one byte still to
  // swallow, and {65, 23} leaves kTabColumn.
  ControlState stateAfter;
  // Set by a line break, a tab column or a keyword, and cleared by printable text. While it is
  // set, a keyword gets no leading space. It is false at the start of a file, so a keyword that
  // comes first there does get one.
  bool lineStartAfter;
  bool prefixAfter;
  // A prefix and the byte it takes cost one pause together; 23, 27 and the bytes they use up cost
  // none. {65, 13, 23, 5, 0, 27, 1, 2, 255, 38} pauses for 65, 13 and 255, which makes 3.
  int pauses;  // with the pause on
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of a
// dump of its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs one table under three sets of switches. The screen, cursor and state must come out the same
// under each; only the printer bytes and the pauses may differ.
class ByteSequences : public ::testing::TestWithParam<SequenceCase> {
 protected:
  void render(RendererUnderTest& r) {
    r.startAtColumn(GetParam().startColumn);
    for (int byte : GetParam().bytes) r.renderer.renderByte(byte);
  }
  void expectScreenAndState(const RendererUnderTest& r) {
    const SequenceCase& c = GetParam();
    std::vector<std::string> rows = c.rows;
    // Fills up with empty rows, so a case lists only the rows it writes to and those below must
    // still be blank.
    rows.resize(4);
    EXPECT_EQ(rowsText(r.console.screen(), 1, 4), rows);
    EXPECT_EQ(r.console.cursor().row, c.cursorRow);
    EXPECT_EQ(r.console.cursor().column, c.cursorColumn);
    EXPECT_EQ(r.state.controlState, c.stateAfter);
    EXPECT_EQ(r.state.lineStartFlag, c.lineStartAfter);
    EXPECT_EQ(r.state.prefixFlag, c.prefixAfter);
  }
};

TEST_P(ByteSequences, MirroredToThePrinterWithoutPauses) {
  RendererUnderTest r(kMirrored);
  render(r);
  expectScreenAndState(r);
  EXPECT_EQ(r.port.received, GetParam().printer);
  EXPECT_EQ(r.pacer.pauses, 0);
}

TEST_P(ByteSequences, PausedOnTheScreenAlone) {
  RendererUnderTest r(kPaced);
  render(r);
  expectScreenAndState(r);
  EXPECT_EQ(r.port.received, "");
  EXPECT_EQ(r.pacer.pauses, GetParam().pauses);
}

TEST_P(ByteSequences, NeitherPausedNorMirroredOnTheScreenAlone) {
  RendererUnderTest r(kScreenOnly);
  render(r);
  expectScreenAndState(r);
  EXPECT_EQ(r.port.received, "");
  EXPECT_EQ(r.pacer.pauses, 0);
}

constexpr ControlState kText = ControlState::kText;
constexpr ControlState kTabColumn = ControlState::kTabColumn;
constexpr ControlState kSkipOne = ControlState::kSkipOne;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, ByteSequences,
    ::testing::Values(
        // name, start column, bytes,
        //   screen rows, cursor row, cursor column, printer bytes,
        //   control state, line-start flag, prefix flag, pauses
        SequenceCase{"LineBreakTabsToTheMargin", 35, {13},
            {"", ""}, 2, 10, "\r\n" + spaces(9),
            kText, true, false, 1},
        SequenceCase{"PrintableShowsItselfAndClearsLineStart", 1, {65, 32, 126, 127},
            {"A ~\x7f"}, 1, 5, "A ~\x7f",
            kText, false, false, 4},
        SequenceCase{"TabCountsFromTheMarginAndDropsTheNextByte", 1, {23, 5, 0},
            {""}, 1, 15, spaces(14),
            kText, true, false, 0},
        SequenceCase{"TabLeftOfTheCursorEndsTheLineFirst", 40, {23, 5, 0},
            {"", ""}, 2, 15, "\r\n" + spaces(14),
            kText, true, false, 0},
        SequenceCase{"TabArgumentWrapsModuloTheWidth", 1, {23, 90, 0},
            {""}, 1, 20, spaces(19),
            kText, true, false, 0},
        SequenceCase{"TabArgumentBeyond256GoesToColumnOne", 5, {23, 250, 0},
            {"", ""}, 2, 1, "\r\n",
            kText, true, false, 0},
        SequenceCase{"TabColumnOfAMissingByteIsNine", 1, {23, -1, -1},
            {""}, 1, 9, spaces(8),
            kText, true, false, 0},
        SequenceCase{"LineBreakByteAsTabColumn", 1, {23, 13, 65, 66},
            {indented(23, "B")}, 1, 24, spaces(22) + "B",
            kText, false, false, 1},
        SequenceCase{"EscapeSwallowsTwoBytesEvenALineBreak", 1, {27, 13, 65, 66},
            {"B"}, 1, 2, "B",
            kText, false, false, 1},
        SequenceCase{"EscapeInsteadOfATabColumnStartsAfresh", 1, {23, 27, 1, 2, 65},
            {"A"}, 1, 2, "A",
            kText, false, false, 1},
        SequenceCase{"EscapeAfterATabColumnIsSwallowed", 1, {23, 5, 27, 65},
            {indented(15, "A")}, 1, 16, spaces(14) + "A",
            kText, false, false, 1},
        SequenceCase{"EscapesSwallowEscapes", 1, {27, 27, 27, 65},
            {"A"}, 1, 2, "A",
            kText, false, false, 1},
        SequenceCase{"UnfinishedEscapeWaits", 1, {27, 65},
            {""}, 1, 1, "",
            kSkipOne, false, false, 0},
        SequenceCase{"UnfinishedTabWaitsForItsColumn", 1, {65, 23},
            {"A"}, 1, 2, "A",
            kTabColumn, false, false, 1},
        SequenceCase{"PrefixTakesALineBreakAndShowsNothing", 1, {255, 13},
            {""}, 1, 1, "",
            kText, false, false, 1},
        SequenceCase{"PrefixTwiceShowsNothingThenTextAgain", 1, {255, 255, 65},
            {"A"}, 1, 2, "A",
            kText, false, false, 2},
        SequenceCase{"PendingPrefix", 1, {65, 255},
            {"A"}, 1, 2, "A",
            kText, false, true, 2},
        SequenceCase{"OnlyTextBytesArePaused", 1, {65, 13, 23, 5, 0, 27, 1, 2, 255, 38},
            {"A", indented(15, "EXIT PROC")}, 2, 25, "A\r\n" + spaces(14) + "EXIT PROC ",
            kText, true, false, 3},
        SequenceCase{"KeywordAtTheStartOfAFileLeadsWithASpace", 1, {133},
            {" USING"}, 1, 8, " USING ",
            kText, true, false, 1},
        SequenceCase{"KeywordAfterALineBreakHasNoLeadingSpace", 1, {13, 133},
            {"", indented(10, "USING")}, 2, 16, "\r\n" + spaces(9) + "USING ",
            kText, true, false, 2},
        SequenceCase{"KeywordAfterATabColumnHasNoLeadingSpace", 1, {65, 23, 0, 0, 134},
            {"A        WRITE"}, 1, 16, "A" + spaces(8) + "WRITE ",
            kText, true, false, 2},
        SequenceCase{"SecondKeywordInARowHasNoLeadingSpace", 1, {65, 133, 133},
            {"A USING USING"}, 1, 15, "A USING USING ",
            kText, true, false, 3},
        SequenceCase{"OperatorKeepsTheLineStartFlag", 1, {97, 255, 129, 133},
            {"a<> USING"}, 1, 11, "a<> USING ",
            kText, true, false, 3},
        SequenceCase{"TwelfthEntryNeverLeads", 1, {65, 144},
            {"ADIR"}, 1, 6, "ADIR ",
            kText, true, false, 2},
        SequenceCase{"RepeatedWords", 1, {215, 216, 217, 218, 208, 254},
            {"IF IF ELSE ELSE xx xx"}, 1, 23, "IF IF ELSE ELSE xx xx ",
            kText, true, false, 6},
        SequenceCase{"KeywordThatDoesNotFitStartsTheNextLine", 75, {65, 202},
            {indented(75, "A"), "DEF PROC"}, 2, 10, "A\r\nDEF PROC ",
            kText, true, false, 2}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });
// clang-format on

TEST(ByteRenderer, DroppedBytesShowNothingAndKeepTheLineStartFlag) {
  // Starts with -1, the value for a byte missing from a short record.
  std::vector<int> dropped{-1};
  // 13, 23 and 27 are left out because they break the line or start a sequence.
  for (int b = 0; b <= 31; ++b)
    if (b != 13 && b != 23 && b != 27) dropped.push_back(b);
  for (int b = 128; b <= 132; ++b) dropped.push_back(b);
  // Tried with both values, since a byte that wrongly set or cleared the flag would go unnoticed
  // if the flag already had that value.
  for (bool lineStart : {false, true}) {
    RendererUnderTest r(kMirrored);
    r.state.lineStartFlag = lineStart;
    for (int byte : dropped) r.renderer.renderByte(byte);
    EXPECT_EQ(r.console.cursor().column, 1);
    EXPECT_EQ(r.port.received, "");
    EXPECT_EQ(r.state.lineStartFlag, lineStart);
    EXPECT_EQ(r.state.controlState, ControlState::kText);
  }
  // Bytes that show nothing still cost a pause each: -1, 29 control bytes and 5 from 128 on make
  // 35.
  RendererUnderTest paused(kPaced);
  for (int byte : dropped) paused.renderer.renderByte(byte);
  EXPECT_EQ(paused.pacer.pauses, static_cast<int>(dropped.size()));
}

// A 512-byte sector record: `data` from byte 1, zeros up to byte 510, then
// the link bytes.
std::string sectorRecord(const std::vector<int>& data, int track = 0, int sector = 0) {
  // `data` may hold at most 510 values, as the two places after them belong to the link.
  std::string record(512, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) record[i] = static_cast<char>(data[i]);
  record[510] = static_cast<char>(track);
  record[511] = static_cast<char>(sector);
  return record;
}

// `tail` placed so that it ends at byte 510.
std::string sectorEndingWith(const std::vector<int>& tail) {
  // The zeros in front show nothing and leave the flags alone, so the tail still starts at column
  // 1 as in a fresh file. A tail of more than 510 bytes would make this subtraction wrap round.
  std::vector<int> data(510 - tail.size(), 0);
  data.insert(data.end(), tail.begin(), tail.end());
  return sectorRecord(data, 'L', 'M');  // printable link bytes, never to be shown
}

TEST(ByteRenderer, RendersDataBytesOneTo510AndNeverTheLink) {
  RendererUnderTest r(kPaced);
  // The letters sit at the two ends of the data with zeros between them, so a row of exactly FZ
  // shows that neither end was cut off and that the link's X and Y stayed out. The zeros pause
  // too, hence 510.
  std::vector<int> data(510, 0);
  data.front() = 'F';
  data.back() = 'Z';
  r.renderer.renderSector(sectorRecord(data, 'X', 'Y'));
  EXPECT_EQ(rowsText(r.console.screen(), 1, 2), (std::vector<std::string>{"FZ", ""}));
  EXPECT_EQ(r.pacer.pauses, 510);
}

TEST(ByteRenderer, ShortRecordRendersItsMissingBytesAsNothing) {
  RendererUnderTest r(kPaced);
  // Five bytes are shown, and the 505 missing ones still pause, so a short record takes as long as
  // a full one.
  r.renderer.renderSector("HELLO");
  EXPECT_EQ(rowsText(r.console.screen(), 1, 2), (std::vector<std::string>{"HELLO", ""}));
  EXPECT_EQ(r.pacer.pauses, 510);

  RendererUnderTest empty(kPaced);
  empty.renderer.renderSector("");
  EXPECT_EQ(empty.console.cursor().column, 1);
  EXPECT_EQ(empty.pacer.pauses, 510);
}

struct BoundaryCase {
  const char* name;
  std::vector<int> endOfFirst;  // ends at byte 510
  // Usually far shorter than a record: the missing bytes after it show nothing, so the cursor
  // stays where the sequence left it. With an empty record the first missing byte becomes the tab
  // column, which gives 9.
  std::string second;           // the whole next record
  std::vector<std::string> rows;
  int cursorColumn;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
  *os << c.name;
}

class SectorBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(SectorBoundary, SequenceGoesOnWithTheNextSector) {
  const BoundaryCase& c = GetParam();
  RendererUnderTest r(kMirrored);
  // Byte 510 leaves a sequence open. If the link were rendered, its L would be taken as the rest
  // of that sequence and the next record's bytes would come out wrong.
  r.renderer.renderSector(sectorEndingWith(c.endOfFirst));
  r.renderer.renderSector(c.second);
  std::vector<std::string> rows = c.rows;
  rows.resize(2);
  EXPECT_EQ(rowsText(r.console.screen(), 1, 2), rows);
  EXPECT_EQ(r.console.cursor().column, c.cursorColumn);
  // None of the expected texts contains an L, so one in the printer's bytes can only come from the
  // link.
  EXPECT_EQ(r.port.received.find('L'), std::string::npos) << "a link byte was rendered";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SectorBoundary,
    ::testing::Values(
        BoundaryCase{"TabColumnInTheNextSector", {23}, "\x05XA", {indented(15, "A")}, 16},
        BoundaryCase{"TabColumnMissingFromAnEmptyNextSector", {23}, "", {""}, 9},
        BoundaryCase{"EscapeSwallowsTheFirstByteOfTheNextSector", {27, 'Q'}, "RA", {"A"}, 2},
        BoundaryCase{"PrefixTakesTheFirstByteOfTheNextSector", {255}, "&", {" EXIT PROC"}, 12},
        BoundaryCase{"LineStartFlagCarriesOver", {13}, "\x85", {"", indented(10, "USING")}, 16}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

TEST(ByteRenderer, PrinterFailureLeavesTheRestUnrendered) {
  RendererUnderTest r(kMirrored);
  // The port accepts two bytes and refuses the third.
  r.port.failAfter = 2;
  try {
    r.renderer.renderSector(sectorRecord({'A', 'B', 'C', 'D', 'E'}));
    // Without this the test would pass when nothing is thrown, as the checks in the handler would
    // be skipped.
    FAIL() << "the printer failure was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber(), samdsk::error::kPrinterOutOfPaper);
  }
  // C reached the screen before the printer refused it; D never came.
  EXPECT_EQ(rowsText(r.console.screen(), 1, 1), (std::vector<std::string>{"ABC"}));
  EXPECT_EQ(r.port.received, "AB");
}

// Sector records of tokenised text with every kind of byte: runs of
// printable bytes of any length (some longer than a row), keywords, prefixed
// keywords, line breaks, TAB and escape sequences, dropped bytes, sequences
// cut by the end of a record, and records cut short.
std::vector<std::string> mixedRecords(unsigned seed, int count) {
  // A fixed seed makes a failure repeatable with the same standard library;
  // uniform_int_distribution may give other values with another one.
  std::mt19937 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<std::string> records;
  for (int n = 0; n < count; ++n) {
    std::string record;
    // The last piece may run past 512 bytes and is cut by the resize below, which is how a
    // sequence comes to be broken off at the end of a record.
    while (record.size() < 512) {
      switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2:
          // One run in four may reach 120 bytes, the others at most 8, so both wrapping runs and
          // short ones turn up often.
          record.append(static_cast<std::size_t>(pick(1, pick(0, 3) == 0 ? 120 : 8)),
                        static_cast<char>(pick(32, 127)));
          // The run repeats one character, so its last byte is drawn again: an end that is lost or
          // misplaced then usually shows.
          record.back() = static_cast<char>(pick(32, 127));
          break;
        case 3:
          record.push_back(static_cast<char>(pick(133, 254)));
          break;
        case 4:
          record.push_back('\xff');
          // The range reaches past both ends of the printable bytes, so prefixes also meet control
          // bytes and codes from 128 on.
          record.push_back(static_cast<char>(pick(30, 140)));
          break;
        case 5:
          record.push_back('\r');
          break;
        case 6:
          // Only the first byte after the control byte is written here; the second one it uses up
          // is whatever piece comes next, or the next record's first byte.
          record.push_back(static_cast<char>(pick(0, 1) ? 23 : 27));
          record.push_back(static_cast<char>(pick(0, 255)));
          break;
        case 7:
          record.push_back(static_cast<char>(pick(0, 31)));
          break;
        default:
          record.push_back(static_cast<char>(pick(0, 255)));
      }
    }
    // About one record in 21 is cut to a random length, which may be 0; the others are exactly 512
    // bytes, with arbitrary values in the link's place.
    record.resize(pick(0, 20) == 0 ? static_cast<std::size_t>(pick(0, 511)) : 512);
    records.push_back(record);
  }
  return records;
}

// Each data byte of the records through renderByte, one at a time: what
// renderSector must come to, however it groups the bytes.
void renderByteByByte(RendererUnderTest& r, const std::vector<std::string>& records) {
  for (const std::string& record : records) {
    // Runs to the last data byte whatever the record's length, since the missing bytes of a short
    // record count as well, and stops before the link.
    for (int position = 1; position <= samdsk::layout::kSectorDataBytes; ++position) {
      r.renderer.renderByte(samdsk::byteAt(record, position));
    }
  }
}

void expectSameOutcome(const RendererUnderTest& bySector, const RendererUnderTest& byByte) {
  // Goes row by row so that a failure names the row. The attributes are compared apart from the
  // text, which does not show them.
  for (int row = 1; row <= samdsk::kScreenRows; ++row) {
    EXPECT_EQ(rowsText(bySector.console.screen(), row, row),
              rowsText(byByte.console.screen(), row, row))
        << "row " << row;
    EXPECT_EQ(rowAttributes(bySector.console.screen(), row),
              rowAttributes(byByte.console.screen(), row))
        << "row " << row;
  }
  // The screen holds only the last rows at the end, so this comparison is what covers the output
  // that has already scrolled away.
  EXPECT_EQ(bySector.display.scrolledOff, byByte.display.scrolledOff);
  EXPECT_EQ(bySector.console.cursor().row, byByte.console.cursor().row);
  EXPECT_EQ(bySector.console.cursor().column, byByte.console.cursor().column);
  // A sequence may still be open after the last record, so the state has to agree even where the
  // screens do.
  EXPECT_EQ(bySector.state.controlState, byByte.state.controlState);
  EXPECT_EQ(bySector.state.lineStartFlag, byByte.state.lineStartFlag);
  EXPECT_EQ(bySector.state.prefixFlag, byByte.state.prefixFlag);
  EXPECT_EQ(bySector.port.received, byByte.port.received);
  EXPECT_EQ(bySector.pacer.pauses, byByte.pacer.pauses);
}

// renderSector may hand a run of printable bytes over at once: the same
// cells, scrolls and state as its bytes one by one, and the display told of
// the same waits.
TEST(ByteRenderer, SectorsRenderAsTheirBytesOneByOne) {
  const std::vector<std::string> records = mixedRecords(1, 300);
  for (OutputSwitches switches : {kScreenOnly, kMirrored, kPaced}) {
    SCOPED_TRACE(switches.mirrorToPrinter   ? "mirrored"
                 : switches.pauseAfterBytes ? "paced"
                                            : "screen only");
    // Two separate harnesses, so neither way of rendering sees the cursor, flags or output of the
    // other.
    RendererUnderTest bySector(switches);
    RendererUnderTest byByte(switches);
    for (const std::string& record : records) bySector.renderer.renderSector(record);
    renderByteByByte(byByte, records);
    // Makes sure that the records produce enough output to wrap and scroll many times; otherwise
    // two nearly empty screens could agree and prove little.
    ASSERT_GT(bySector.display.scrolledOff.size(), 100u);
    expectSameOutcome(bySector, byByte);
    EXPECT_EQ(bySector.display.waits, byByte.display.waits);
  }
}

TEST(ByteRenderer, PrinterFailureStopsSectorsWhereItStopsBytesOneByOne) {
  const std::vector<std::string> records = mixedRecords(2, 3);
  // From a refusal of the very first printer byte to one late in the output. The three records
  // must send more than 900 bytes, or the last limit would not be reached and nothing would be
  // thrown.
  for (std::size_t failAfter : {0, 1, 7, 100, 400, 900}) {
    SCOPED_TRACE("printer fails after " + std::to_string(failAfter) + " bytes");
    RendererUnderTest bySector(kMirrored);
    RendererUnderTest byByte(kMirrored);
    bySector.port.failAfter = failAfter;
    byByte.port.failAfter = failAfter;
    // The whole loop is inside the macro, so the first failure also ends the rendering of the
    // later records, as it does in the byte by byte version below.
    EXPECT_THROW(for (const std::string& record
                      : records) bySector.renderer.renderSector(record),
                 Failure);
    EXPECT_THROW(renderByteByByte(byByte, records), Failure);
    // Compares what the failure left behind: a run handed over at once must stop with the same
    // cells, cursor and flags as single bytes, including the character that reached the screen
    // before the printer refused it.
    expectSameOutcome(bySector, byByte);
    EXPECT_EQ(bySector.display.waits, byByte.display.waits);
  }
}

}  // namespace
