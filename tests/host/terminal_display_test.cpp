// The live display's bytes, composed against a buffer: only changed cells go
// out, attributes only when they change, a scroll is a terminal scroll.

#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "fakes.hpp"
#include "host/terminal_painter.hpp"

namespace samdsk {
namespace {

// A display that composes the painter's frames into a buffer, one frame a
// refresh, as the live display writes them.
class BufferDisplay : public Display {
 public:
  explicit BufferDisplay(TerminalSize size, bool lineFeedReturns = true)
      : painter(TerminalPainter::widthFor(size.columns), size, lineFeedReturns) {}
  int width() const override { return painter.width(); }
  CursorState initialCursor() const override { return {}; }
  void beforeScroll(const Screen&) override { painter.noteScroll(); }
  void refresh(Screen& screen, const CursorState& cursor, int border) override {
    frame.clear();
    painter.paint(screen, cursor, border, frame);
    screen.clearChanges();
    ++frames;
  }
  void finish(const Screen&, const CursorState& cursor) override {
    frame.clear();
    painter.finish(cursor, frame);
  }
  TerminalPainter painter;
  std::string frame;  // the last frame
  int frames = 0;
};

// A console on an 80 x 25 terminal, white on blue and cleared.
struct LiveConsole {
  explicit LiveConsole(TerminalSize size = {80, 25}) : display(size), console(display, keyboard) {
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
  }
  BufferDisplay display;
  testing::FakeKeyboard keyboard;
  Console console;
};

TEST(TerminalDisplay, CharactersPrintedOneByOneCostOneByteEach) {
  LiveConsole live;
  live.console.printText("A");
  live.console.printText("B");
  EXPECT_EQ(live.display.frame, "B");
  live.console.printText(" ");
  EXPECT_EQ(live.display.frame, "");  // a space over a blank cell changes nothing
  live.console.printText("C");
  EXPECT_EQ(live.display.frame, " C");  // the skipped blank written again beats a move
}

TEST(TerminalDisplay, OnlyChangedCellsAndChangedAttributesAreSent) {
  LiveConsole live;
  live.console.tabTo(20);
  EXPECT_EQ(live.display.frame, "");
  live.console.setColours(kBannerColours);
  EXPECT_EQ(live.display.frame, "");  // nothing on the screen changed
  live.console.printText("X");
  EXPECT_EQ(live.display.frame, "\x1b[1;20H\x1b[31;42mX");
  live.console.printText("Y");
  EXPECT_EQ(live.display.frame, "Y");
}

TEST(TerminalDisplay, ScrollIsOneLineFeedNotARepaint) {
  LiveConsole live;
  for (int row = 1; row < 24; ++row) live.console.newLine();
  live.console.printText("bottom");
  live.console.newLine();
  EXPECT_EQ(live.display.frame, "\n");  // CR comes from the tty with the LF
  live.console.printText("next");
  EXPECT_EQ(live.display.frame, "next");
}

TEST(TerminalDisplay, ScrollWithoutTheTtyAddingCrReturnsFirst) {
  BufferDisplay display({80, 25}, /*lineFeedReturns=*/false);
  testing::FakeKeyboard keyboard;
  Console console(display, keyboard);
  console.start();
  console.setColours(kNormalColours);
  console.clearScreen();
  for (int row = 1; row < 24; ++row) console.newLine();
  console.printText("bottom");
  console.newLine();
  EXPECT_EQ(display.frame, "\r\n");
}

TEST(TerminalDisplay, BorderIsPaintedBesideAndBelowAndScrollsErasingInTheNewColours) {
  LiveConsole live({100, 30});
  for (int row = 1; row < 24; ++row) live.console.newLine();
  live.console.setColours(kBannerColours);
  // The new border colour: erased right of column 80 on each of the 25 rows
  // and below row 25, in green.
  const std::string& border = live.display.frame;
  EXPECT_EQ(border.rfind("\x1b[1;81H\x1b[42m\x1b[K", 0), 0u) << ::testing::PrintToString(border);
  EXPECT_NE(border.find("\x1b[26H\x1b[J"), std::string::npos);
  std::size_t erases = 0;
  for (std::size_t at = border.find("\x1b[K"); at != std::string::npos;
       at = border.find("\x1b[K", at + 1))
    ++erases;
  EXPECT_EQ(erases, 25u);
  // The row that scrolls in is erased red on green, the border beside it
  // with it: one line feed.
  live.console.newLine();
  EXPECT_EQ(live.display.frame, "\x1b[31m\x1b[24H\n");
}

TEST(TerminalDisplay, ControlBytesInTextGoOutAsTheirGlyphs) {
  LiveConsole live;
  live.console.printText("A");
  live.console.printText(std::string("\x1b[31m\x07\x00\x9b\xff", 9));
  EXPECT_EQ(live.display.frame, "\u2190[31m\u2022 \u00a2\u00a0");
}

TEST(TerminalDisplay, PromptShowsTheCursorAndHidesItAfterEnter) {
  LiveConsole live;
  live.keyboard.type("ok\n");
  live.console.promptLine("Q");
  // The last frame: the line end after the answer, the cursor hidden.
  EXPECT_EQ(live.display.frame, "\x1b[?25l");
}

TEST(TerminalDisplay, EndResetsTheRegionPlacesTheCursorAndShowsIt) {
  LiveConsole live;
  live.console.printText("abc");
  live.console.end();
  EXPECT_EQ(live.display.frame, "\x1b[r\x1b[1;4H\x1b[0m\x1b[?25h");
}

TEST(TerminalDisplay, FirstFrameSetsTheRegionErasesAndHidesTheCursor) {
  BufferDisplay display({80, 25});
  testing::FakeKeyboard keyboard;
  Console console(display, keyboard);
  console.start();
  EXPECT_EQ(display.frame.rfind("\x1b[?25l\x1b[1;24r\x1b[0;37;40m\x1b[2J", 0), 0u) << display.frame;
}

TEST(TerminalDisplay, WidthIsEightyFromEightyColumnsElseForty) {
  EXPECT_EQ(TerminalPainter::widthFor(132), 80);
  EXPECT_EQ(TerminalPainter::widthFor(80), 80);
  EXPECT_EQ(TerminalPainter::widthFor(79), 40);
  EXPECT_EQ(TerminalPainter::widthFor(40), 40);
  EXPECT_EQ(TerminalPainter::widthFor(20), 40);
}

}  // namespace
}  // namespace samdsk
