/*
 * Drives a console over a fake display and keyboard and compares cells, attributes, cursor,
 * scrolled rows and waits with values worked out by hand. The fixture starts and clears its
 * console, so its tests begin at row 1, column 1; keys go in through the fake keyboard's queue,
 * and results come from the console's screen and the display's records. Many tests turn on one
 * state: once the last cell of row 24 is filled, the cursor reads row 24, column 1, but the scroll
 * waits for the next write. The last test exercises the screen storage without a console.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "fakes.hpp"
#include "screen_text.hpp"

namespace {

using samdsk::Cell;
using samdsk::Console;
using samdsk::CursorState;
using samdsk::Failure;
using samdsk::InputEnded;
using samdsk::kScreenRows;
using samdsk::kTextRows;
using samdsk::testing::FakeDisplay;
using samdsk::testing::FakeKeyboard;
using samdsk::testing::indented;
using samdsk::testing::rowAttributes;
using samdsk::testing::rowIsBlank;
using samdsk::testing::rowText;
namespace key = samdsk::key;

// The background is the high hex digit and the foreground the low one: colours 7 on 1 give 0x17,
// and 4 on 2 give 0x24.
constexpr std::uint8_t kNormal = 0x17;  // white on blue
constexpr std::uint8_t kBanner = 0x24;  // red on green

// A keyboard that notes where the display's cursor stood each time a key was
// asked for.
class WatchedKeyboard : public samdsk::Keyboard {
 public:
  explicit WatchedKeyboard(const FakeDisplay& display) : display_(display) {}
  std::optional<std::uint8_t> readKey() override {
    // Both notes are taken before the key is fetched, so entry k shows the state left by the first
    // k keys. A request that finds no key is noted too.
    cursorsWhileWaiting.push_back(display_.lastCursor);
    waitsToldWhileWaiting.push_back(display_.waits.size());
    return keys.readKey();
  }
  FakeKeyboard keys;
  std::vector<CursorState> cursorsWhileWaiting;
  std::vector<std::size_t> waitsToldWhileWaiting;

 private:
  // Only a reference, so the display must outlive this keyboard; the fixture declares the display
  // first for that reason.
  const FakeDisplay& display_;
};

// A started console on an 80-column display, in the normal colours.
class ConsoleTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, not in the order written here. The display
  // must come first because the keyboard and the console are both given it.
  explicit ConsoleTest(int width = 80)
      : display(width), keyboard(display), console(display, keyboard) {
    // The start leaves attribute 0x07, so the colours are set before the clear; that way all 25
    // rows begin as blanks in the normal attribute, which the painting checks compare against.
    console.start();
    console.setColours(samdsk::kNormalColours);
    console.clearScreen();
  }

  // Puts the cursor on `row`, `column` by line ends and a run of dots.
  void moveTo(int row, int column) {
    // Counts line ends from the cursor's present row, so it reaches the wanted row only from row
    // 1, column 1. Column 80 takes 79 dots, which leaves the last cell free and no scroll pending.
    for (int r = 1; r < row; ++r) console.newLine();
    console.printText(std::string(static_cast<std::size_t>(column - 1), '.'));
  }

  // The text that starts at row, column and runs on (wrapping) for `length`
  // cells.
  std::string textFrom(int row, int column, std::size_t length) const {
    // Reads on across row ends as wrapped text does, but does not check the row: the caller must
    // keep the whole length on the screen.
    std::string text;
    while (text.size() < length) {
      text.push_back(static_cast<char>(console.screen().at(row, column).character));
      if (++column > console.width()) {
        column = 1;
        ++row;
      }
    }
    return text;
  }

  void expectCursor(int row, int column) const {
    EXPECT_EQ(console.cursor().row, row);
    EXPECT_EQ(console.cursor().column, column);
  }

  // Replaces keys left over from an earlier question. The list must hold its own Enter, or the
  // prompt ends with InputEnded instead of an answer.
  std::string answerTo(std::vector<std::uint8_t> keys, std::string_view prompt = "Q ") {
    keyboard.keys.keys.assign(keys.begin(), keys.end());
    return console.promptLine(prompt);
  }

  FakeDisplay display;
  WatchedKeyboard keyboard;
  Console console;
};

class NarrowConsoleTest : public ConsoleTest {
 protected:
  NarrowConsoleTest() : ConsoleTest(40) {}
};

// The alphabet repeats every 26 letters and a row is 80 wide, so neighbouring full rows begin two
// letters apart; a row lost or written twice shows up in the comparison.
std::string letters(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// Adds the Enter that ends the line, so an empty string stands for an answer of Enter alone.
std::vector<std::uint8_t> keysOf(std::string_view typed) {
  std::vector<std::uint8_t> keys(typed.begin(), typed.end());
  keys.push_back(key::kEnter);
  return keys;
}

// --- start and end -------------------------------------------------------

TEST(ConsoleLifecycle, StartTakesTheDisplaysCursorHiddenWithAttributeSeven) {
  // The display's cursor is given as visible, so the hidden cursor expected below must come from
  // the start itself.
  FakeDisplay display(80, CursorState{7, 33, true});
  FakeKeyboard keyboard;
  Console console(display, keyboard);
  console.start();
  EXPECT_EQ(console.attribute(), 0x07);
  EXPECT_EQ(console.cursor().row, 7);
  EXPECT_EQ(console.cursor().column, 33);
  EXPECT_FALSE(console.cursor().visible);
  EXPECT_TRUE(display.waits.empty());
}

// The old column 40 is dropped with the row: the text area is entered at its last row, column 1.
TEST(ConsoleLifecycle, StartOnRowTwentyFiveEntersTheTextAreaOnRowTwentyFourWithoutScrolling) {
  FakeDisplay display(80, CursorState{25, 40, false});
  FakeKeyboard keyboard;
  Console console(display, keyboard);
  console.start();
  EXPECT_EQ(console.cursor().row, 24);
  EXPECT_EQ(console.cursor().column, 1);
  EXPECT_TRUE(display.scrolledOff.empty());
}

TEST(ConsoleLifecycle, WidthComesFromTheDisplay) {
  FakeDisplay display(40);
  FakeKeyboard keyboard;
  Console console(display, keyboard);
  // The console has not been started here; the width is already known once it is constructed.
  EXPECT_EQ(console.width(), 40);
  EXPECT_EQ(console.screen().width(), 40);
}

TEST_F(ConsoleTest, EndHandsTheScreenAndCursorToTheDisplayUnchanged) {
  moveTo(3, 12);
  console.end();
  EXPECT_TRUE(display.finished);
  EXPECT_EQ(display.lastCursor.row, 3);
  EXPECT_EQ(display.lastCursor.column, 12);
  EXPECT_EQ(rowText(console.screen(), 3), std::string(11, '.'));
}

// --- what the display is told ----------------------------------------------

// Between waits the display decides when to show what changed: no operation
// tells it anything but its scrolls.
TEST_F(ConsoleTest, OperationsTellTheDisplayOfNoWait) {
  // The operations run in turn on one console without a reset between them, so later ones meet
  // wrapped rows and changed colours.
  const std::vector<std::function<void()>> operations = {
      [&] { console.printText("hello"); },
      [&] { console.printText(letters(200)); },
      [&] { console.printCharacters(letters(90)); },
      [&] { console.newLine(); },
      [&] { console.tabTo(30); },
      [&] { console.tabTo(5); },
      [&] { console.nextZone(); },
      [&] { console.setColours(samdsk::kBannerColours); },
      [&] { console.clearScreen(); },
  };
  for (const auto& operation : operations) operation();
  // A call that fails partway, here at background 99 after foreground 7 was taken, must not tell
  // the display of a wait either.
  EXPECT_THROW(console.setColours(7, 99, 1), Failure);
  EXPECT_TRUE(display.waits.empty());
  EXPECT_EQ(display.answersTaken, 0);
}

TEST_F(ConsoleTest, EachKeyIsAwaitedAfterTheDisplayWasToldWithTheCursorShownWhereTheByteGoes) {
  console.printText("hello");
  answerTo(keysOf("ab"), "Q ");
  // Before each of the three keys, with the cursor shown where the next byte
  // goes; then the answer taken, the cursor hidden again.
  EXPECT_EQ(keyboard.waitsToldWhileWaiting, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(display.waits, std::vector<samdsk::Wait>(3, samdsk::Wait::kKey));
  ASSERT_EQ(keyboard.cursorsWhileWaiting.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(keyboard.cursorsWhileWaiting[i].visible);
    // The five letters of "hello", the two bytes of the prompt and "? " fill columns 1 to 9, so
    // the first typed byte goes to column 10 and each later one a column further.
    EXPECT_EQ(keyboard.cursorsWhileWaiting[i].column, 10 + static_cast<int>(i));
  }
  EXPECT_EQ(display.answersTaken, 1);
  EXPECT_FALSE(console.cursor().visible);

  // Input that ends at a question takes no answer.
  EXPECT_THROW(answerTo({'x'}), InputEnded);
  // Three waits came from the first answer. The second question adds one before 'x' and one before
  // the key that is not there, which makes five.
  EXPECT_EQ(display.waits.size(), 5u);
  EXPECT_EQ(display.answersTaken, 1);
}

// The waits are asked for directly, outside any prompt, so the cursor stays hidden. Three letters
// put it on column 4, and the banner colours bring border 2.
TEST_F(ConsoleTest, AWaitCarriesItsKindTheCursorAndTheBorder) {
  console.setColours(samdsk::kBannerColours);
  console.printText("abc");
  console.showBeforeWait(samdsk::Wait::kPrinter);
  console.showBeforeWait(samdsk::Wait::kPause);
  EXPECT_EQ(display.waits, (std::vector{samdsk::Wait::kPrinter, samdsk::Wait::kPause}));
  EXPECT_EQ(display.lastBorder, 2);
  EXPECT_EQ(display.lastCursor.row, 1);
  EXPECT_EQ(display.lastCursor.column, 4);
  EXPECT_FALSE(display.lastCursor.visible);
}

// --- printText -------------------------------------------------------------

struct LineFitCase {
  int startColumn;
  std::size_t length;
  int firstRow, firstColumn;  // where the text's first byte lands
  int cursorRow, cursorColumn;
};

// A text moves to a new line first only if it would pass column 80 and is no longer than a row.
// From column 60, 31 bytes would end on column 90, so they start on row 2. From column 10, 100
// bytes put 71 on row 1 and 29 on row 2, leaving the cursor at column 30.
TEST_F(ConsoleTest, PrintTextFitsShortTextsOnOneLine) {
  const LineFitCase cases[] = {
      {60, 31, 2, 1, 2, 32},    // would pass column 80: line end first
      {50, 31, 1, 50, 2, 1},    // ends exactly on column 80
      {10, 100, 1, 10, 2, 30},  // longer than the width: wraps, no line end
      {1, 80, 1, 1, 2, 1},      // a whole row
      {2, 80, 2, 1, 3, 1},      // a whole row that does not fit
      {80, 1, 1, 80, 2, 1},     // one byte never moves first
      {80, 81, 1, 80, 3, 1},    // longer than the width, from column 80
  };
  for (const LineFitCase& c : cases) {
    console.clearScreen();
    moveTo(1, c.startColumn);
    const std::string text = letters(c.length);
    console.printText(text);
    SCOPED_TRACE(testing::Message() << "start " << c.startColumn << " length " << c.length);
    EXPECT_EQ(textFrom(c.firstRow, c.firstColumn, c.length), text);
    expectCursor(c.cursorRow, c.cursorColumn);
    if (c.firstRow == 2) {  // the line end left row 1 as it was
      EXPECT_EQ(rowText(console.screen(), 1), std::string(c.startColumn - 1, '.'));
    }
  }
}

// Column 80 is where a needless line end or wrap would show at once.
TEST_F(ConsoleTest, PrintTextOfNothingDoesNothing) {
  moveTo(1, 80);
  console.printText("");
  expectCursor(1, 80);
}

TEST_F(ConsoleTest, PrintTextShowsControlBytesAsGlyphs) {
  // The length is given because the text holds a zero byte, at which a plain literal would be cut.
  // None of the ten bytes may act as a control: each takes one cell, so the cursor ends on column
  // 11.
  const std::string text("\x0d\x0a\x09\x08\x07\x0c\x1b\x00\x80\xff", 10);
  console.printText(text);
  expectCursor(1, 11);
  EXPECT_EQ(textFrom(1, 1, text.size()), text);
  EXPECT_TRUE(rowIsBlank(console.screen(), 2, kNormal));
}

TEST_F(ConsoleTest, CharactersTakeTheColoursCurrentWhenWritten) {
  console.printText("ab");
  console.setColours(samdsk::kBannerColours);
  console.printText("cd");
  const auto attributes = rowAttributes(console.screen(), 1);
  // The fifth cell was not written; it shows that a change of colours leaves the rest of the row
  // alone.
  EXPECT_EQ(std::vector<std::uint8_t>(attributes.begin(), attributes.begin() + 5),
            (std::vector<std::uint8_t>{kNormal, kNormal, kBanner, kBanner, kNormal}));
}

// --- printCharacters -------------------------------------------------------

// A started console on its own display, in the normal colours, with the
// cursor moved to `row`, `column` (a pending scroll for row 25, column 1).
struct StartedConsole {
  StartedConsole(int row, int column) {
    console.start();
    console.setColours(samdsk::kNormalColours);
    console.clearScreen();
    // Stops at row 24 even when row 25 is asked for; filling row 24 with 80 bytes then leaves the
    // scroll pending, which is what row 25 stands for here.
    for (int r = 1; r < std::min(row, kTextRows); ++r) console.newLine();
    if (row > kTextRows) {
      console.printText(std::string(80, '#'));
    } else {
      console.printText(std::string(static_cast<std::size_t>(column - 1), '.'));
    }
    // Changed only after positioning, so cells written or scrolled in by the text under test
    // differ in attribute from those of the setup.
    console.setColours(samdsk::kBannerColours);
  }
  FakeDisplay display;
  FakeKeyboard keyboard;
  // Declared last because it is built from the two members above.
  Console console{display, keyboard};
};

TEST(ConsolePrintCharacters, IsOneByteTextsOneAfterAnother) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  // The starts near the end of row 24 meet the pending scroll from both sides: from column 78, 3
  // bytes fill the last cell and leave it owed, while 80 bytes go past it and scroll.
  const struct {
    int row, column;
  } starts[] = {{1, 1}, {3, 75}, {24, 1}, {24, 78}, {24, 80}, {25, 1}};
  for (const auto& start : starts) {
    for (std::size_t length : {0, 1, 3, 80, 81, 256}) {
      SCOPED_TRACE(::testing::Message()
                   << "from " << start.row << "," << start.column << ", " << length << " bytes");
      // Lengths up to 256 cut from the front of all byte values, so the zero byte and the control
      // bytes are in each text but the empty one.
      const std::string text = everyByte.substr(0, length);
      StartedConsole atOnce(start.row, start.column);
      StartedConsole oneByOne(start.row, start.column);
      atOnce.console.printCharacters(text);
      for (const char& byte : text) oneByOne.console.printText(std::string_view(&byte, 1));

      for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_EQ(rowText(atOnce.console.screen(), row), rowText(oneByOne.console.screen(), row));
        EXPECT_EQ(rowAttributes(atOnce.console.screen(), row),
                  rowAttributes(oneByOne.console.screen(), row));
      }
      EXPECT_EQ(atOnce.display.scrolledOff, oneByOne.display.scrolledOff);
      EXPECT_EQ(atOnce.console.cursor().row, oneByOne.console.cursor().row);
      EXPECT_EQ(atOnce.console.cursor().column, oneByOne.console.cursor().column);
      // What is still to be scrolled is scrolled by the next write alike.
      atOnce.console.printText("x");
      oneByOne.console.printText("x");
      EXPECT_EQ(atOnce.display.scrolledOff, oneByOne.display.scrolledOff);
    }
  }
}

// --- scrolling --------------------------------------------------------------

// Rows 1..24 hold "row 1".."row 24"; the cursor ends at row 24, column 7.
void fillTextArea(Console& console) {
  // The line end comes before each row but the first, so none follows row 24 and nothing scrolls.
  // The cursor must be at row 1, column 1 on entry.
  for (int row = 1; row <= kTextRows; ++row) {
    if (row > 1) console.newLine();
    console.printText("row " + std::to_string(row));
  }
}

TEST_F(ConsoleTest, NewLineOnRowTwentyFourScrollsInARowOfTheCurrentColours) {
  fillTextArea(console);
  console.setColours(samdsk::kBannerColours);
  console.newLine();
  for (int row = 1; row < kTextRows; ++row)
    EXPECT_EQ(rowText(console.screen(), row), "row " + std::to_string(row + 1));
  EXPECT_TRUE(rowIsBlank(console.screen(), 24, kBanner));
  EXPECT_TRUE(rowIsBlank(console.screen(), 25, kNormal));  // row 25 stays
  expectCursor(24, 1);
  ASSERT_EQ(display.scrolledOff.size(), 1u);
  // The recorded row counts its cells from 0, so index 4 is the digit of "row 1", the row that
  // left the top. It keeps the colours it was written in.
  EXPECT_EQ(display.scrolledOff[0][0], (Cell{'r', kNormal}));
  EXPECT_EQ(display.scrolledOff[0][4], (Cell{'1', kNormal}));
}

// The owed scroll belongs to the next write, not to the byte that filled the row. The new row
// therefore takes the colours current at that write, even in cells the write does not reach.
TEST_F(ConsoleTest, FillingTheLastCellDelaysTheScrollUntilTheNextWrite) {
  moveTo(24, 80);
  console.printText("x");
  EXPECT_TRUE(display.scrolledOff.empty());
  EXPECT_EQ(console.screen().at(24, 80).character, 'x');
  expectCursor(24, 1);  // counts as column 1 of the row to come

  console.setColours(samdsk::kBannerColours);
  console.printText("y");
  EXPECT_EQ(display.scrolledOff.size(), 1u);
  EXPECT_EQ(console.screen().at(23, 80).character, 'x');
  EXPECT_EQ(rowText(console.screen(), 24), "y");
  EXPECT_EQ(rowAttributes(console.screen(), 24),
            std::vector<std::uint8_t>(80, kBanner));  // scrolled in after the colour change
  expectCursor(24, 2);
}

// The line end first carries out the owed scroll and then makes its own. The full row thus goes
// from 24 to 22, with two blank rows below it.
TEST_F(ConsoleTest, LineEndAfterTheLastCellScrollsTwice) {
  moveTo(24, 80);
  console.printText("x");
  console.newLine();
  EXPECT_EQ(display.scrolledOff.size(), 2u);
  EXPECT_EQ(rowText(console.screen(), 22), std::string(79, '.') + "x");
  EXPECT_TRUE(rowIsBlank(console.screen(), 23, kNormal));
  EXPECT_TRUE(rowIsBlank(console.screen(), 24, kNormal));
  expectCursor(24, 1);
}

// Filling column 80 already moved the cursor to row 6, column 1, so the line end goes on to row 7
// and row 6 stays empty.
TEST_F(ConsoleTest, LineEndAfterColumnEightyOnAnUpperRowLeavesOneEmptyRow) {
  moveTo(5, 80);
  console.printText("x");
  console.newLine();
  expectCursor(7, 1);
  EXPECT_TRUE(display.scrolledOff.empty());
}

TEST_F(ConsoleTest, TextWrappingAtTheBottomScrollsOncePerRow) {
  moveTo(24, 1);
  // 200 bytes are two full rows and 40 cells more. Two scrolls lift the start of the text from row
  // 24 to row 22, and the cursor ends on column 41.
  console.printText(letters(200));
  EXPECT_EQ(display.scrolledOff.size(), 2u);
  EXPECT_EQ(textFrom(22, 1, 200), letters(200));
  expectCursor(24, 41);
}

TEST_F(ConsoleTest, ClearScreenCancelsAPendingScroll) {
  moveTo(24, 80);
  console.printText("x");
  // If the owed scroll outlived the clear, the next write would push a blank row off the top and
  // the list below would not be empty.
  console.clearScreen();
  console.printText("a");
  EXPECT_TRUE(display.scrolledOff.empty());
  EXPECT_EQ(rowText(console.screen(), 1), "a");
  expectCursor(1, 2);
}

// --- tabTo and nextZone -----------------------------------------------------

struct MoveCase {
  int startColumn;
  int argument;  // tabTo's n; unused for nextZone
  bool lineEnd;
  int endColumn;
};

// Arguments from 1 to 256 count round the width: 90 gives column 10, and 256 gives 16, since 240
// is three full rows. Those outside that range give column 1, which is why 257 does not give 17. A
// line end comes first only if the target lies left of the cursor: from column 70, tabTo(20) goes
// to row 2.
TEST_F(ConsoleTest, TabToSelectsItsColumnAndPaintsTheSpacesItWrites) {
  const MoveCase cases[] = {
      {1, 20, false, 20},   {20, 20, false, 20},  {70, 20, true, 20}, {1, 0, false, 1},
      {5, 0, true, 1},      {1, 257, false, 1},   {1, 90, false, 10}, {1, 256, false, 16},
      {1, -3, false, 1},    {1, 80, false, 80},   {1, 81, false, 1},  {79, 80, false, 80},
      {1, 32767, false, 1}, {2, -32768, true, 1},
  };
  for (const MoveCase& c : cases) {
    console.setColours(samdsk::kNormalColours);
    console.clearScreen();
    moveTo(1, c.startColumn);
    console.setColours(samdsk::kBannerColours);
    console.tabTo(c.argument);
    SCOPED_TRACE(testing::Message() << "tabTo(" << c.argument << ") from " << c.startColumn);
    const int row = c.lineEnd ? 2 : 1;
    // After a line end the spaces start at column 1 of the new row; otherwise they start at the
    // cursor. The end column itself is not painted, as the cursor only stands there.
    const int firstSpace = c.lineEnd ? 1 : c.startColumn;
    expectCursor(row, c.endColumn);
    for (int column = 1; column <= 80; ++column) {
      const bool painted = column >= firstSpace && column < c.endColumn;
      EXPECT_EQ(console.screen().at(row, column).attribute, painted ? kBanner : kNormal)
          << "column " << column;
    }
    EXPECT_EQ(rowText(console.screen(), 1), std::string(c.startColumn - 1, '.'));
  }
}

TEST_F(NarrowConsoleTest, TabToCountsModuloTheWidth) {
  // The limit of 256 is the same at this width: 256 leaves 16 after six rows of 40, while 257
  // falls back to column 1.
  const std::pair<int, int> cases[] = {{40, 40}, {41, 1}, {50, 10}, {256, 16}, {257, 1}};
  for (auto [argument, column] : cases) {
    console.clearScreen();
    console.tabTo(argument);
    EXPECT_EQ(console.cursor().column, column) << "tabTo(" << argument << ")";
    EXPECT_EQ(console.cursor().row, 1);
  }
}

// Zones begin at columns 1, 15, 29, 43 and 57. A cursor already on a zone's first column still
// moves on, so 15 goes to 29. From 57 onward the next would begin at 71 with only ten columns
// left, so the line ends instead.
TEST_F(ConsoleTest, NextZoneMovesToTheNextFourteenColumnZone) {
  const MoveCase cases[] = {
      {11, 0, false, 15}, {1, 0, false, 15},  {53, 0, false, 57},
      {15, 0, false, 29}, {43, 0, false, 57}, {56, 0, false, 57},
      {57, 0, true, 1},   {67, 0, true, 1},   {80, 0, true, 1},
  };
  for (const MoveCase& c : cases) {
    console.setColours(samdsk::kNormalColours);
    console.clearScreen();
    moveTo(1, c.startColumn);
    console.setColours(samdsk::kBannerColours);
    console.nextZone();
    SCOPED_TRACE(testing::Message() << "nextZone from " << c.startColumn);
    expectCursor(c.lineEnd ? 2 : 1, c.endColumn);
    for (int column = 1; column <= 80; ++column) {
      const bool painted = !c.lineEnd && column >= c.startColumn && column < c.endColumn;
      EXPECT_EQ(console.screen().at(1, column).attribute, painted ? kBanner : kNormal)
          << "column " << column;
    }
    EXPECT_TRUE(rowIsBlank(console.screen(), 2, kNormal));  // a zone line end writes nothing
  }
}

// The third zone would need columns 29 to 42, which a row of 40 does not have, so the second step
// ends the line.
TEST_F(NarrowConsoleTest, NextZoneOnFortyColumnsHasTwoZones) {
  console.nextZone();
  expectCursor(1, 15);
  console.nextZone();
  expectCursor(2, 1);
}

TEST_F(ConsoleTest, TabAtAPendingScrollToColumnOneWritesNothing) {
  moveTo(24, 80);
  console.printText("x");
  // With the scroll pending the cursor already counts as being on column 1, so there is no space
  // to write and the scroll stays owed. Going to column 5 writes four spaces, and the first of
  // them brings it about.
  console.tabTo(1);
  EXPECT_TRUE(display.scrolledOff.empty());
  console.tabTo(5);
  EXPECT_EQ(display.scrolledOff.size(), 1u);
  expectCursor(24, 5);
}

// --- setColours -------------------------------------------------------------

struct ColourCase {
  int foreground, background, border;
  bool fails;
  std::uint8_t attribute;  // after the call, from a start of 0x24, border 2
  int borderColour;
};

// Foreground may be 0 to 31, background and border 0 to 15. Each value takes effect before the
// next is checked: with 7, 16, 1 the foreground is set and the background refused, so 0x24 becomes
// 0x27 and the border stays 2.
TEST_F(ConsoleTest, SetColoursAppliesItsValuesInOrderUntilABadOne) {
  const ColourCase cases[] = {
      {7, 1, 1, false, 0x17, 1},   {4, 2, 2, false, 0x24, 2}, {20, 9, 15, false, 0x94, 15},
      {31, 15, 0, false, 0xFF, 0}, {0, 0, 0, false, 0x00, 0}, {32, 1, 1, true, 0x24, 2},
      {-1, 1, 1, true, 0x24, 2},   {7, 16, 1, true, 0x27, 2}, {7, -1, 1, true, 0x27, 2},
      {7, 1, 16, true, 0x17, 2},   {7, 1, -1, true, 0x17, 2},
  };
  for (const ColourCase& c : cases) {
    // Each case starts again from attribute 0x24 and border 2, so the values kept after a failure
    // can be told from the new ones.
    console.setColours(samdsk::kBannerColours);
    SCOPED_TRACE(testing::Message() << "setColours(" << c.foreground << ", " << c.background << ", "
                                    << c.border << ")");
    if (c.fails) {
      try {
        console.setColours(c.foreground, c.background, c.border);
        ADD_FAILURE() << "no failure raised";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorNumber(), samdsk::error::kBadColour);
      }
    } else {
      console.setColours(c.foreground, c.background, c.border);
    }
    EXPECT_EQ(console.attribute(), c.attribute);
    EXPECT_EQ(console.borderColour(), c.borderColour);
  }
}

TEST_F(ConsoleTest, SetColoursNeverRepaintsCellsAlreadyShown) {
  console.printText("abc");
  console.setColours(samdsk::kBannerColours);
  EXPECT_EQ(rowAttributes(console.screen(), 1), std::vector<std::uint8_t>(80, kNormal));
}

TEST_F(ConsoleTest, ClearScreenBlanksAllTwentyFiveRowsAndHomesTheCursor) {
  fillTextArea(console);
  console.setColours(samdsk::kBannerColours);
  // The first clear turns row 25 to the banner colours as well. Text and scrolling leave that row
  // alone, so only a second clear that covers all 25 rows can turn it back to the normal ones.
  console.clearScreen();
  console.setColours(7, 1, 5);
  console.clearScreen();
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_TRUE(rowIsBlank(console.screen(), row, kNormal));
  expectCursor(1, 1);
  EXPECT_EQ(console.borderColour(), 5);
}

// --- promptLine ---------------------------------------------------------------

TEST_F(ConsoleTest, PromptLineCutsTheAnswerFromTheTypedLine) {
  // Leading blanks, tabs and line feeds are skipped, but trailing blanks stay. An opening quote
  // makes the answer run to the next quote or the line's end, commas included; without one it
  // stops at the first comma. A quote further in is an ordinary byte, so a"b,c gives a"b.
  const std::pair<std::string, std::string> cases[] = {
      {"  abc  ", "abc  "},
      {"\"a,b\" x", "a,b"},
      {"a,b", "a"},
      {"a,b,c", "a"},
      {"  ab, cd,ef", "ab"},
      {"\"ab", "ab"},
      {"", ""},
      {"    ", ""},
      {"\t\x0a x y", "x y"},
      {"\"\"rest", ""},
      {",abc", ""},
      {"a\"b,c", "a\"b"},
      {"a\tb", "a\tb"},
      {"AbC", "AbC"},
      {" \"a\" \"b\"", "a"},
      {"$", "$"},
  };
  for (const auto& [typed, answer] : cases) {
    EXPECT_EQ(answerTo(keysOf(typed)), answer) << "typed [" << typed << "]";
  }
}

TEST_F(ConsoleTest, PromptLineShowsPromptQuestionMarkAndEchoThenEndsTheLine) {
  EXPECT_EQ(answerTo(keysOf("demo"), "Disk Image Name "), "demo");
  EXPECT_EQ(rowText(console.screen(), 1), "Disk Image Name ? demo");
  expectCursor(2, 1);
  EXPECT_FALSE(console.cursor().visible);
}

// The prompt's 16 bytes do not fit after column 69, and printText would have begun a new line.
// Here the first 11 fill columns 70 to 80 and the rest wraps; rowText leaves out the blank in
// column 80.
TEST_F(ConsoleTest, PromptLineWrapsThePromptWithoutALineEndFirst) {
  moveTo(1, 70);
  answerTo(keysOf(""), "Disk Image Name ");
  EXPECT_EQ(rowText(console.screen(), 1), std::string(69, '.') + "Disk Image");
  EXPECT_EQ(rowText(console.screen(), 2), "Name ?");
  expectCursor(3, 1);
}

// Backspace and Escape on an empty line change nothing, so the prompt cannot be erased. Escape
// drops the whole typed line but the question goes on. A zero byte and control bytes other than
// the editing keys are taken as text; the strings with a zero byte need their lengths.
TEST_F(ConsoleTest, PromptLineEditingKeys) {
  const struct {
    std::vector<std::uint8_t> keys;
    std::string answer;
    std::string row;  // row 1 after the answer
  } cases[] = {
      {{'a', 'b', 'x', key::kBackspace, 'c', key::kEnter}, "abc", "Q ? abc"},
      {{key::kBackspace, key::kEscape, key::kBackspace, 'a', key::kEnter}, "a", "Q ? a"},
      {{'a', 'b', 'c', key::kEscape, 'x', 'y', key::kEnter}, "xy", "Q ? xy"},
      {{'a', key::kEscape, key::kEscape, key::kEnter}, "", "Q ?"},
      {{key::kNoCharacter, 'a', key::kEnter}, std::string("\0a", 2), std::string("Q ? \0a", 6)},
      {{7, 9, 10, 'z', key::kEnter}, "\x07\x09\x0az", "Q ? \x07\x09\x0az"},
  };
  for (const auto& c : cases) {
    console.clearScreen();
    EXPECT_EQ(answerTo(c.keys), c.answer);
    EXPECT_EQ(rowText(console.screen(), 1), c.row);
    EXPECT_TRUE(rowIsBlank(console.screen(), 2, kNormal));
  }
}

// Keys beyond the limit are dropped, not kept for later. After 255 letters the 'b' is ignored,
// Backspace takes away an 'a', 'c' fills the free place and 'd' is ignored again, which leaves 254
// letters and "c".
TEST_F(ConsoleTest, PromptLineIgnoresKeysBeyondTwoHundredFiftyFiveBytes) {
  std::vector<std::uint8_t> keys(300, 'a');
  keys.push_back(key::kEnter);
  EXPECT_EQ(answerTo(keys, ""), std::string(255, 'a'));
  // "? " and 255 bytes: three full rows and 17 cells of the fourth.
  EXPECT_EQ(rowText(console.screen(), 4), std::string(17, 'a'));
  expectCursor(5, 1);

  console.clearScreen();
  keys.assign(255, 'a');
  keys.insert(keys.end(), {'b', key::kBackspace, 'c', 'd', key::kEnter});
  EXPECT_EQ(answerTo(keys, ""), std::string(254, 'a') + "c");
  EXPECT_EQ(rowText(console.screen(), 4), std::string(16, 'a') + "c");
}

// The prompt and "? " take 78 columns, so 'a' goes to 79 and 'b' to 80, and the cursor wraps to
// row 2. Backspace must go back over the row end to the cell it blanks, not to a column on row 2.
TEST_F(ConsoleTest, BackspaceAfterColumnEightyBlanksThatCellAndStaysOnIt) {
  const std::string prompt(76, 'p');  // "? " ends on column 78
  keyboard.keys.keys = {'a', 'b', key::kBackspace, key::kEnter};
  EXPECT_EQ(console.promptLine(prompt), "a");
  ASSERT_EQ(keyboard.cursorsWhileWaiting.size(), 4u);
  EXPECT_EQ(keyboard.cursorsWhileWaiting[2].row, 2);  // 'b' filled column 80
  EXPECT_EQ(keyboard.cursorsWhileWaiting[2].column, 1);
  EXPECT_EQ(keyboard.cursorsWhileWaiting[3].row, 1);
  EXPECT_EQ(keyboard.cursorsWhileWaiting[3].column, 80);
  EXPECT_EQ(rowText(console.screen(), 1), prompt + "? a");
  EXPECT_EQ(console.screen().at(1, 80), (Cell{' ', kNormal}));
  expectCursor(2, 1);
}

// The same prompt on row 24, where 'b' leaves a scroll owed. Backspace must cancel it: if it
// stayed owed, the 'c' typed next would scroll before being written, and more than one row would
// have left the screen.
TEST_F(ConsoleTest, BackspaceAtAPendingScrollBlanksTheLastCellWithoutScrolling) {
  moveTo(24, 1);
  const std::string prompt(76, 'p');
  keyboard.keys.keys = {'a', 'b', key::kBackspace, 'c', key::kBackspace, key::kEnter};
  EXPECT_EQ(console.promptLine(prompt), "a");
  ASSERT_EQ(keyboard.cursorsWhileWaiting.size(), 6u);
  EXPECT_EQ(keyboard.cursorsWhileWaiting[3].row, 24);
  EXPECT_EQ(keyboard.cursorsWhileWaiting[3].column, 80);
  // Only the line end after Enter scrolls.
  EXPECT_EQ(display.scrolledOff.size(), 1u);
  EXPECT_EQ(rowText(console.screen(), 23), prompt + "? a");
  EXPECT_TRUE(rowIsBlank(console.screen(), 24, kNormal));
  expectCursor(24, 1);
}

// "? " ends on column 72, so eight bytes fill row 24 and the ninth scrolls. Escape must erase the
// twelve on row 24 and then the eight on row 23, where the typing now begins, not where it began
// before the scroll. Enter then only steps from row 23 to 24.
TEST_F(ConsoleTest, EscapeErasesBackAcrossARowThatScrolledWhileTyping) {
  moveTo(24, 1);
  const std::string prompt(70, 'p');  // typing starts on column 73
  std::vector<std::uint8_t> keys(20, 't');
  keys.insert(keys.end(), {key::kEscape, 'x', key::kEnter});
  EXPECT_EQ(answerTo(keys, prompt), "x");
  EXPECT_EQ(display.scrolledOff.size(), 1u);  // the 9th byte scrolled; Enter did not
  EXPECT_EQ(rowText(console.screen(), 23), prompt + "? x");
  EXPECT_TRUE(rowIsBlank(console.screen(), 24, kNormal));
  expectCursor(24, 1);
}

// Covers an empty queue and a line begun but not ended by Enter: what was typed so far is not
// returned as an answer.
TEST_F(ConsoleTest, PromptLineThrowsInputEndedWhenTheKeysRunOut) {
  keyboard.keys.keys.clear();
  EXPECT_THROW(console.promptLine("Q "), InputEnded);
  keyboard.keys.type("abc");
  EXPECT_THROW(console.promptLine("Q "), InputEnded);
}

// Runs and fills of every length at every column, on both widths and on a
// row in the middle of the storage and the last, change their own cells and
// marks and nothing else: the screen stores them in blocks of several cells
// at once.
TEST(ScreenRuns, RunsAndFillsOfEveryLengthChangeOnlyTheirOwnCells) {
  // Neither the character nor the attribute occurs in the runs and fills below, so a cell missed
  // inside the run and one touched outside it both show up.
  const Cell before{'.', 0x11};
  for (const int width : {40, 80}) {
    // Row 3 has storage on both sides, while the last row ends it, where a block written too far
    // would leave the rows.
    for (const int runRow : {3, kScreenRows}) {
      for (int column = 1; column <= width; ++column) {
        // Lengths stop at the row's end: these calls do not wrap, so the test keeps each run
        // within its row. All start columns and lengths come to 820 pairs at width 40 and 3240 at
        // width 80.
        for (int length = 1; column + length - 1 <= width; ++length) {
          std::string text;
          for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
          for (const bool isFill : {false, true}) {
            samdsk::Screen screen(width);
            screen.fill(before);
            // The fill above marks cells as changed; without this the marks checked below would
            // cover more than the run.
            screen.clearChanges();
            if (isFill)
              screen.fillRun(runRow, column, length, '#', samdsk::Screen::Repeated(0x4E));
            else
              screen.putRun(runRow, column, text, samdsk::Screen::Repeated(0x4E));
            const std::string what = std::string(isFill ? "fill" : "run") + " of " +
                                     std::to_string(length) + " at row " + std::to_string(runRow) +
                                     " column " + std::to_string(column) + " of " +
                                     std::to_string(width);
            for (int row = 1; row <= kScreenRows; ++row) {
              for (int c = 1; c <= width; ++c) {
                const bool inRun = row == runRow && c >= column && c < column + length;
                Cell expected = before;
                if (inRun) {
                  const auto character =
                      isFill
                          ? std::uint8_t{'#'}
                          : static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - column)]);
                  expected = Cell{character, 0x4E};
                }
                if (screen.at(row, c) != expected) {
                  ADD_FAILURE() << what << ": row " << row << " column " << c;
                  // Stops the whole test at the first wrong cell, since one fault would otherwise
                  // be reported for thousands of runs.
                  return;
                }
              }
            }
            // The marks must be exact at both ends: a run of 3 from column 5 gives 5 and 7. Marks
            // widened to whole storage blocks would fail here although the cells are right.
            const samdsk::Screen::Span changed = screen.changedColumns(runRow);
            ASSERT_EQ(changed.first, column) << what;
            ASSERT_EQ(changed.last, column + length - 1) << what;
            ASSERT_EQ(screen.changedRows().first, runRow) << what;
            ASSERT_EQ(screen.changedRows().last, runRow) << what;
          }
        }
      }
    }
  }
}

}  // namespace
