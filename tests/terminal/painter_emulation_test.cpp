// The painter's frames fed to a terminal emulator must leave it showing the
// console's model, cell for cell, whatever the console did and whatever the
// terminal's size: the property that lets the painter send so little.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "console/console.hpp"
#include "emulated_terminal.hpp"
#include "fakes.hpp"
#include "host/cp437.hpp"
#include "host/terminal/terminal_painter.hpp"

namespace samdsk::testing {
namespace {

constexpr int kCgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
int ansi(int cga) {
  return cga < 8 ? kCgaToAnsi[cga] : 8 + kCgaToAnsi[cga - 8];
}

// A painter feeding an emulated terminal. It paints before each wait, and,
// when `gathering`, before each scroll, as the live display does; the tests
// paint besides when they please, through the console.
class EmulatedDisplay : public Display {
 public:
  EmulatedDisplay(int rows, int columns, bool backColourErase = true)
      : terminal(rows, columns, backColourErase),
        painter(TerminalPainter::widthFor(columns), TerminalSize{columns, rows}, false,
                backColourErase) {}
  int width() const override { return painter.width(); }
  CursorState initialCursor() const override { return {}; }
  void beforeScroll(Screen& screen, const CursorState& cursor, int border) override {
    if (gathering) paint(screen, cursor, border);
    painter.noteScroll();
  }
  void beforeWait(Screen& screen, const CursorState& cursor, int border, Wait) override {
    paint(screen, cursor, border);
  }
  void paint(Screen& screen, const CursorState& cursor, int border) {
    std::string frame;
    painter.paint(screen, cursor, border, frame);
    screen.clearChanges();
    terminal.feed(frame);
    lastBorder = border;
  }
  void finish(const Screen&, const CursorState&, int) override {}
  void resize(int rows, int columns) {
    terminal.resize(rows, columns);
    painter.resize(TerminalSize{columns, rows});
  }

  EmulatedTerminal terminal;
  TerminalPainter painter;
  int lastBorder = 0;
  bool gathering = false;
};

// Has `console` show its screen on `display` now, as before a wait.
void show(Console& console) {
  console.showBeforeWait(Wait::kPause);
}

// Compares what the emulator shows with the model: the window of rows that
// holds the cursor, the border around, the cursor itself.
void expectShowsModel(const EmulatedDisplay& display, const Console& console,
                      const std::string& step) {
  const EmulatedTerminal& terminal = display.terminal;
  const Screen& screen = console.screen();
  const int shown = std::min(terminal.rows(), 25);
  const int columns = std::min(terminal.columns(), screen.width());
  const auto position = display.painter.terminalPosition(console.cursor());
  const int top = console.cursor().row - position.row + 1;
  ASSERT_GE(top, 1) << step;
  ASSERT_LE(top + shown - 1, 25) << step;
  for (int row = 1; row <= shown; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.at(top + row - 1, column);
      const EmulatedCell seen = terminal.cell(row, column);
      const std::uint8_t character = cell.character == 0 ? ' ' : cell.character;
      ASSERT_EQ(seen.glyph, std::string(cp437::toUtf8(character)))
          << step << " at " << row << "," << column;
      ASSERT_EQ(seen.background, ansi((cell.attribute >> 4) & 7))
          << step << " at " << row << "," << column;
      ASSERT_EQ(seen.foreground, ansi(cell.attribute & 15))
          << step << " at " << row << "," << column;
      ASSERT_EQ(seen.blink, (cell.attribute & 0x80) != 0) << step << " at " << row << "," << column;
    }
  }
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = row <= 25 ? screen.width() + 1 : 1; column <= terminal.columns(); ++column) {
      ASSERT_EQ(terminal.cell(row, column).background, ansi(display.lastBorder))
          << step << " border at " << row << "," << column;
    }
  }
  if (console.cursor().visible) {
    EXPECT_EQ(terminal.cursor(), std::make_pair(position.row, position.column)) << step;
  }
}

struct Size {
  int rows;
  int columns;
  bool backColourErase = true;
};

// Columns x rows, in test listings and failure messages.
void PrintTo(const Size& size, std::ostream* out) {
  *out << size.columns << "x" << size.rows;
}

class PainterOnEmulator : public ::testing::TestWithParam<Size> {};

TEST_P(PainterOnEmulator, RandomConsoleOperationsLeaveTheModelOnScreen) {
  const Size size = GetParam();
  EmulatedDisplay display(size.rows, size.columns, size.backColourErase);
  FakeKeyboard keyboard;
  Console console(display, keyboard);
  console.start();
  show(console);
  std::mt19937 random(20240611u + static_cast<unsigned>(size.rows * 1000 + size.columns));
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int step = 0; step < 1500; ++step) {
    std::string what;
    switch (pick(0, 9)) {
      case 0:
      case 1:
      case 2: {
        std::string text(static_cast<std::size_t>(pick(1, 30)), ' ');
        for (char& c : text) c = static_cast<char>(pick(0, 9) == 0 ? pick(0, 255) : pick(32, 126));
        console.printText(text);
        show(console);
        what = "printText";
        break;
      }
      case 3:
        console.printText(std::string(1, static_cast<char>(pick(0, 255))));
        show(console);
        what = "printText one";
        break;
      case 4:
        console.newLine();
        show(console);
        what = "newLine";
        break;
      case 5:
        console.tabTo(pick(-2, 260));
        show(console);
        what = "tabTo";
        break;
      case 6:
        console.nextZone();
        show(console);
        what = "nextZone";
        break;
      case 7:
        console.setColours(pick(0, 31), pick(0, 7), pick(0, 15));
        show(console);
        what = "setColours";
        break;
      case 8:
        if (pick(0, 20) == 0) {
          console.clearScreen();
          show(console);
          what = "clearScreen";
        } else {
          keyboard.type(std::string(static_cast<std::size_t>(pick(0, 90)), 'k') + "\x08\x1b" +
                        "q\n");
          console.promptLine("Q");
          show(console);
          what = "promptLine";
        }
        break;
      case 9:
        for (int i = 0; i < 30; ++i) {
          console.newLine();
          show(console);
        }
        what = "many newLines";
        break;
    }
    expectShowsModel(display, console, "step " + std::to_string(step) + " " + what);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PainterOnEmulator,
                         ::testing::Values(Size{25, 80}, Size{24, 80}, Size{43, 132}, Size{25, 60},
                                           Size{10, 80}, Size{12, 30}, Size{1, 80}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

// A terminal whose erases and scrolls fill with its default colours, not the
// current background: every blank cell must be written out.
INSTANTIATE_TEST_SUITE_P(SizesWithoutBackColourErase, PainterOnEmulator,
                         ::testing::Values(Size{25, 80, false}, Size{43, 132, false},
                                           Size{25, 60, false}, Size{10, 80, false},
                                           Size{12, 30, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

// An unpaced print as the live display paints it: rows appended to at the
// bottom are painted before each scroll and now and then in between, so that
// a row comes in, is written, and scrolls on with none of it seen or part of
// it seen, in colours that change along the way.
TEST(PainterOnEmulator, GatheredPrintLeavesTheModelOnScreen) {
  for (const Size size : {Size{25, 80}, Size{25, 80, false}, Size{10, 80}, Size{30, 100, false},
                          Size{25, 40}, Size{12, 30, false}}) {
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                             (size.backColourErase ? "" : " without back-colour erase");
    EmulatedDisplay display(size.rows, size.columns, size.backColourErase);
    std::mt19937 random(1234u + static_cast<unsigned>(size.rows * 1000 + size.columns));
    auto pick = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    display.gathering = true;
    FakeKeyboard keyboard;
    Console console(display, keyboard);
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
    for (int line = 0; line < 400; ++line) {
      const int length = pick(0, 5) == 0 ? 0 : pick(1, 170);
      for (int at = 0; at < length; ++at) {
        const int kind = pick(0, 50);
        if (kind == 0) {
          console.nextZone();
        } else if (kind == 1) {
          console.setColours(pick(0, 31), pick(0, 7), pick(0, 15));
        } else if (kind == 2) {
          console.setColours(kNormalColours);
        } else {
          console.printText(std::string(1, static_cast<char>(pick(32, 126))));
        }
        if (pick(0, 40) == 0) {
          show(console);
          expectShowsModel(display, console, name + " line " + std::to_string(line));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
      console.newLine();
    }
    show(console);
    expectShowsModel(display, console, name + " at the end");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(PainterOnEmulator, ResizesRepaintTheModelAtEachSize) {
  for (const bool backColourErase : {true, false}) {
    EmulatedDisplay display(25, 80, backColourErase);
    FakeKeyboard keyboard;
    Console console(display, keyboard);
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
    for (int line = 0; line < 40; ++line) {
      console.printText("line " + std::to_string(line));
      show(console);
      console.newLine();
      show(console);
    }
    for (const Size size : {Size{30, 100}, Size{12, 80}, Size{25, 70}, Size{43, 132}}) {
      display.resize(size.rows, size.columns);
      console.printText(".");
      show(console);
      expectShowsModel(display, console,
                       "after resize to " + std::to_string(size.columns) + "x" +
                           std::to_string(size.rows) +
                           (backColourErase ? "" : " without back-colour erase"));
    }
  }
}

// When the window of a short terminal moves back up, the rows it shows again
// are unknown to the painter and are painted in full, the cells whose bytes
// match the painter's mark for an unknown cell (0x00, black on black) too.
TEST(PainterOnEmulator, RowsShownAgainAfterTheWindowMovesUpArePaintedInFull) {
  EmulatedTerminal terminal(10, 80);
  TerminalPainter painter(80, TerminalSize{80, 10});
  Screen screen(80);
  screen.fill(Cell{'.', 0x17});
  screen.fillRun(1, 1, 80, 0x00, Screen::Repeated(0x00));
  auto paintWithCursorOn = [&](int row) {
    std::string frame;
    painter.paint(screen, CursorState{row, 1, false}, 0, frame);
    screen.clearChanges();
    terminal.feed(frame);
  };
  paintWithCursorOn(1);
  paintWithCursorOn(20);  // the window moves down over rows 11..20
  paintWithCursorOn(1);
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(terminal.cell(1, column).glyph, " ") << column;
    ASSERT_EQ(terminal.cell(1, column).background, 0) << column;
    ASSERT_EQ(terminal.cell(2, column).glyph, ".") << column;
  }
}

}  // namespace
}  // namespace samdsk::testing
