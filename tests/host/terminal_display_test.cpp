// The live display's bytes, composed against a buffer: only changed cells go
// out, attributes only when they change, a scroll is a terminal scroll.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "fakes.hpp"
#include "host/terminal/terminal_painter.hpp"

namespace samdsk {
namespace {

// A display that composes the painter's frames into a buffer, as the live
// display writes them: before each scroll when `gathering`, as the live
// display does during an unpaced print, and when a key is awaited; and,
// through the console below, after every console operation.
class BufferDisplay : public Display {
 public:
  explicit BufferDisplay(TerminalSize size, bool lineFeedReturns = true,
                         bool backColourErase = true, bool gathering = false)
      : painter(TerminalPainter::widthFor(size.columns), size, lineFeedReturns, backColourErase),
        gathering_(gathering) {}
  int width() const override { return painter.width(); }
  CursorState initialCursor() const override { return {}; }
  void beforeScroll(Screen& screen, const CursorState& cursor, int border) override {
    if (gathering_) paintNow(screen, cursor, border);
    painter.noteScroll();
  }
  void beforeWait(Screen& screen, const CursorState& cursor, int border, Wait) override {
    paintNow(screen, cursor, border);
  }
  void finish(const Screen& screen, const CursorState& cursor, int border) override {
    frame.clear();
    if (gathering_) painter.paint(screen, cursor, border, frame);
    painter.finish(cursor, frame);
    sent += frame;
  }
  void paintNow(Screen& screen, const CursorState& cursor, int border) {
    frame.clear();
    painter.paint(screen, cursor, border, frame);
    screen.clearChanges();
    ++frames;
    sent += frame;
  }
  TerminalPainter painter;
  std::string frame;  // the last frame
  std::string sent;   // every frame so far
  int frames = 0;

 private:
  bool gathering_;
};

// A console over a buffer display, each of its operations painted as it
// returns: a frame an operation, the finest the live display ever paints. The
// console is told to show its screen as before a wait.
class PaintedConsole {
 public:
  explicit PaintedConsole(BufferDisplay& display) : console_(display, keyboard) {}
  void start() {
    paintAfter([&] { console_.start(); });
  }
  void printText(std::string_view text) {
    paintAfter([&] { console_.printText(text); });
  }
  void newLine() {
    paintAfter([&] { console_.newLine(); });
  }
  void tabTo(int n) {
    paintAfter([&] { console_.tabTo(n); });
  }
  void nextZone() {
    paintAfter([&] { console_.nextZone(); });
  }
  void setColours(ColourSet set) {
    paintAfter([&] { console_.setColours(set); });
  }
  void setColours(int foreground, int background, int border) {
    paintAfter([&] { console_.setColours(foreground, background, border); });
  }
  void clearScreen() {
    paintAfter([&] { console_.clearScreen(); });
  }
  void promptLine(std::string_view prompt) {
    paintAfter([&] { console_.promptLine(prompt); });
  }
  void end() { console_.end(); }

  testing::FakeKeyboard keyboard;

 private:
  template <typename Operation>
  void paintAfter(Operation operation) {
    operation();
    console_.showBeforeWait(Wait::kPause);
  }
  Console console_;
};

// A console on an 80 x 25 terminal, white on blue and cleared.
struct LiveConsole {
  explicit LiveConsole(TerminalSize size = {80, 25}) : display(size), console(display) {
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
  }
  BufferDisplay display;
  PaintedConsole console;
  testing::FakeKeyboard& keyboard = console.keyboard;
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
  PaintedConsole console(display);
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

// The SGR codes in force, as a terminal follows them.
struct SgrPen {
  int foreground = 39;  // 39, 49: the terminal's default colours
  int background = 49;
  bool blink = false;
  friend bool operator==(const SgrPen&, const SgrPen&) = default;
};

void PrintTo(const SgrPen& pen, std::ostream* out) {
  *out << "{" << pen.foreground << ", " << pen.background << (pen.blink ? ", blink}" : "}");
}

// Follows the SGRs of `bytes` and gives the pen in force at each occurrence
// of `mark`: one byte (a glyph) or a whole control sequence.
std::vector<SgrPen> pensAt(std::string_view bytes, std::string_view mark) {
  std::vector<SgrPen> pens;
  SgrPen pen;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at + 1;
    if (bytes.substr(at, 2) == "\x1b[") {
      end = bytes.find_first_not_of("0123456789;?", at + 2) + 1;
      if (bytes[end - 1] == 'm') {
        std::istringstream codes(std::string(bytes.substr(at + 2, end - at - 3)));
        for (std::string code; std::getline(codes, code, ';');) {
          const int n = std::stoi(code);
          if (n == 0)
            pen = SgrPen{};
          else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
            pen.foreground = n;
          else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107))
            pen.background = n;
          else if (n == 5 || n == 25)
            pen.blink = n == 5;
          else
            ADD_FAILURE() << "unexpected SGR " << n;
        }
      }
    }
    if (bytes.substr(at, end - at) == mark) pens.push_back(pen);
    at = end;
  }
  return pens;
}

// The CGA colours in their order (black, blue, green, cyan, red, magenta,
// brown, light grey, then the bright eight) as SGR foreground codes, and as
// backgrounds with the bright ones from 100 on.
constexpr std::array<int, 16> kSgrForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};
constexpr std::array<int, 16> kSgrBackground = {40,  44,  42,  46,  41,  45,  43,  47,
                                                100, 104, 102, 106, 101, 105, 103, 107};

TEST(TerminalDisplay, EveryAttributeShowsInItsSgrColoursAndBlink) {
  // Bits 0-3 the foreground, 4-6 the background, 7 blink: all 256.
  for (int attribute = 0; attribute < 256; ++attribute) {
    TerminalPainter painter(80, {80, 25});
    Screen screen(80);
    screen.fill(Cell{'X', static_cast<std::uint8_t>(attribute)});
    std::string frame;
    painter.paint(screen, CursorState{}, 0, frame);
    const SgrPen expected{kSgrForeground[attribute & 0x0F], kSgrBackground[(attribute >> 4) & 0x07],
                          (attribute & 0x80) != 0};
    const std::vector<SgrPen> pens = pensAt(frame, "X");
    EXPECT_EQ(pens.size(), 80u * 25u) << "attribute " << attribute;
    EXPECT_EQ(std::count(pens.begin(), pens.end(), expected), std::ssize(pens))
        << "attribute " << attribute << ": " << ::testing::PrintToString(pens.front());
  }
}

TEST(TerminalDisplay, EveryBorderColourErasesInItsSgrBackground) {
  // The border takes all 16 colours, the bright eight too.
  for (int colour = 0; colour < 16; ++colour) {
    TerminalPainter painter(80, {90, 30});
    Screen screen(80);
    std::string frame;
    painter.paint(screen, CursorState{}, colour, frame);
    const std::vector<SgrPen> pens = pensAt(frame, "\x1b[2J");
    ASSERT_EQ(pens.size(), 1u) << "colour " << colour;
    EXPECT_EQ(pens.front().background, kSgrBackground[static_cast<std::size_t>(colour)])
        << "colour " << colour;
  }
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
  PaintedConsole console(display);
  console.start();
  EXPECT_EQ(display.frame.rfind("\x1b[?25l\x1b[1;24r\x1b[0;37;40m\x1b[2J", 0), 0u) << display.frame;
}

// FNV-1a, 64 bits: a fingerprint of a byte stream.
std::uint64_t fingerprint(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// A fixed run of every kind of console operation, with a resize and a
// repaint in the middle; every frame the painter sent for it.
std::string framesOfAFixedRun(TerminalSize size, bool backColourErase = true) {
  BufferDisplay display(size, true, backColourErase);
  PaintedConsole console(display);
  testing::FakeKeyboard& keyboard = console.keyboard;
  std::mt19937 random(1987u);
  auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % (high - low + 1));
  };
  console.start();
  console.setColours(kBannerColours);
  console.clearScreen();
  console.printText("***  banner  ***");
  console.newLine();
  console.setColours(kNormalColours);
  for (int step = 0; step < 600; ++step) {
    switch (pick(0, 7)) {
      case 0:
      case 1: {
        std::string text(static_cast<std::size_t>(pick(1, 40)), ' ');
        for (char& c : text) c = static_cast<char>(pick(0, 7) == 0 ? pick(0, 255) : pick(32, 126));
        console.printText(text);
        break;
      }
      case 2:
        console.newLine();
        break;
      case 3:
        console.nextZone();
        break;
      case 4:
        console.tabTo(pick(0, 90));
        break;
      case 5:
        if (pick(0, 3) == 0) console.setColours(pick(0, 31), pick(0, 7), pick(0, 15));
        break;
      case 6:
        keyboard.type(std::string(static_cast<std::size_t>(pick(0, 30)), 'k') + "\x08\n");
        console.promptLine("Q");
        break;
      case 7:
        for (int line = pick(1, 30); line > 0; --line) console.newLine();
        break;
    }
    if (step == 200) display.painter.resize(TerminalSize{size.columns + 7, size.rows + 3});
    if (step == 400) display.painter.forgetShown();
    if (step == 500) console.clearScreen();
  }
  console.end();
  return display.sent;
}

// On a terminal whose erases carry the background the painter sends the
// very bytes it always has: these fingerprints were taken before blank cells
// could be written out for terminals without back-colour erase.
TEST(TerminalDisplay, FramesOnABackColourEraseTerminalStayAsTheyWere) {
  struct Case {
    TerminalSize size;
    std::size_t length;
    std::uint64_t fingerprint;
  };
  for (const Case& c :
       {Case{{80, 25}, 30859, 0x27456b154bd65656u}, Case{{100, 30}, 41148, 0xe0da180fb3b8eca7u},
        Case{{60, 25}, 42119, 0x9170d539aeda6556u}, Case{{80, 10}, 29127, 0x70b186cf9133aaadu},
        Case{{30, 12}, 8469, 0xd7bb392fe052bd98u}}) {
    const std::string sent = framesOfAFixedRun(c.size);
    EXPECT_EQ(sent.size(), c.length) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(fingerprint(sent), c.fingerprint) << c.size.columns << "x" << c.size.rows;
  }
}

// Without back-colour erase, blank cells are written out; these
// fingerprints were taken before rows scrolled in were looked at only where
// they were written.
TEST(TerminalDisplay, FramesOnATerminalWithoutBackColourEraseStayAsTheyWere) {
  struct Case {
    TerminalSize size;
    std::size_t length;
    std::uint64_t fingerprint;
  };
  for (const Case& c :
       {Case{{80, 25}, 177408, 0xf417709a8de2d297u}, Case{{100, 30}, 240259, 0x63c8997e4a49dbb2u},
        Case{{80, 10}, 170281, 0xdb113f3868ba2e8eu}, Case{{30, 12}, 73661, 0xd41bc8b0a8d8858eu}}) {
    const std::string sent = framesOfAFixedRun(c.size, /*backColourErase=*/false);
    EXPECT_EQ(sent.size(), c.length) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(fingerprint(sent), c.fingerprint) << c.size.columns << "x" << c.size.rows;
  }
}

// An unpaced print as the live display paints it: each row appended to at
// the bottom is painted once, just before it scrolls up, then the next comes
// in. Lines of every length (blank, short, wrapping, filling the row), tabs
// and zones, colour changes and the odd control byte shown as its glyph.
std::string framesOfALongPrint(TerminalSize size, bool backColourErase) {
  BufferDisplay display(size, true, backColourErase, /*gathering=*/true);
  testing::FakeKeyboard keyboard;
  Console console(display, keyboard);
  std::mt19937 random(2001u);
  auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % (high - low + 1));
  };
  console.start();
  console.setColours(kNormalColours);
  console.clearScreen();
  for (int line = 0; line < 1500; ++line) {
    const int length = pick(0, 9) == 0 ? 0 : pick(1, 170);
    for (int at = 0; at < length; ++at) {
      const int kind = pick(0, 60);
      if (kind == 0) {
        console.nextZone();
      } else if (kind == 1) {
        console.tabTo(pick(0, 79));
      } else if (kind == 2) {
        console.setColours(pick(0, 31), pick(0, 7), pick(0, 15));
      } else if (kind == 3) {
        console.setColours(kNormalColours);
      } else {
        const char byte = static_cast<char>(kind == 4 ? pick(0, 255) : pick(32, 126));
        console.printText(std::string_view(&byte, 1));
      }
    }
    console.newLine();
  }
  console.end();
  return display.sent;
}

TEST(TerminalDisplay, FramesOfALongUnpacedPrintStayAsTheyWere) {
  // Taken before rows scrolled in were looked at only where they were
  // written: with back-colour erase the same bytes, and without it no more.
  struct Case {
    TerminalSize size;
    bool backColourErase;
    std::size_t length;
    std::uint64_t fingerprint;
  };
  for (const Case& c : {Case{{80, 25}, true, 157232, 0xcec5aa51eb9c67b7u},
                        Case{{80, 25}, false, 334298, 0xef73562aa9e7465fu},
                        Case{{100, 30}, true, 582133, 0x786bac1d0a425a8u},
                        Case{{40, 25}, false, 276184, 0xefc35b7a9d55d9cau},
                        Case{{80, 10}, true, 156548, 0xeb3285ca3ed073cbu}}) {
    const std::string sent = framesOfALongPrint(c.size, c.backColourErase);
    const std::string name = std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows) +
                             (c.backColourErase ? " bce" : " no bce");
    EXPECT_EQ(sent.size(), c.length) << name;
    EXPECT_EQ(fingerprint(sent), c.fingerprint) << name;
  }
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
