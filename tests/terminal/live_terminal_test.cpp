// The real executable on a pseudo-terminal, seen through a terminal emulator.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "emulated_terminal.hpp"
#include "process_runner.hpp"
#include "workspace.hpp"

namespace samdsk::testing {
namespace {

using namespace std::chrono_literals;

// ANSI colour indices of the CGA colours the program paints with.
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kBlue = 4;
constexpr int kWhite = 7;

// What PtyRun reports for a run that died by Ctrl+C's SIGINT.
constexpr int kDiedByInterrupt = 1000 + SIGINT;

constexpr const char* kBanner[] = {
    "*******************************", "***  QUORVELDANTIMBRASKOLE  ***",
    "***           v2.3          ***", "***  SAM Coupe disk viewer  ***",
    "*******************************",
};

PtyRun::Options sized(const Workspace& workspace, int rows, int columns,
                      bool backColourErase = true) {
  PtyRun::Options options;
  options.rows = rows;
  options.columns = columns;
  options.workingDirectory = workspace.path();
  options.backColourErase = backColourErase;
  return options;
}

bool atFirstQuestion(const EmulatedTerminal& terminal) {
  for (int row = 1; row <= std::min(terminal.rows(), 25); ++row) {
    if (terminal.text(row).find("Disk Image Name ? ") != std::string::npos &&
        terminal.cursorVisible())
      return true;
  }
  return false;
}

// The terminal as the program found it: cursor shown, attributes reset, the
// line discipline's modes back as they were.
void expectTerminalGivenBack(PtyRun& run) {
  EXPECT_TRUE(run.terminal().cursorVisible());
  EXPECT_TRUE(run.terminal().penIsReset());
  EXPECT_EQ(run.finalModes().c_lflag, run.initialModes().c_lflag);
  EXPECT_EQ(run.finalModes().c_iflag, run.initialModes().c_iflag);
  EXPECT_EQ(run.finalModes().c_cc[VMIN], run.initialModes().c_cc[VMIN]);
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

class FirstScreen : public ::testing::TestWithParam<Size> {};

TEST_P(FirstScreen, ShowsTheBannerBlockAndTheQuestionWithTheBorderAround) {
  const Size size = GetParam();
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, size.rows, size.columns, size.backColourErase));
  const int width = size.columns >= 80 ? 80 : 40;
  const int shownRows = std::min(size.rows, 25);
  // The frame reaches the terminal in more than one write: its last cell
  // says it is all there.
  ASSERT_TRUE(run.waitUntil([&](const EmulatedTerminal& shown) {
    return atFirstQuestion(shown) && shown.cell(shownRows, width).background == kBlue;
  })) << run.terminal().text(11);
  const EmulatedTerminal& terminal = run.terminal();

  if (width == 80) {
    for (int row = 1; row <= 5; ++row) {
      EXPECT_EQ(terminal.text(row, 20, 50), kBanner[row - 1]);
      for (int column = 1; column <= 80; ++column) {
        const EmulatedCell cell = terminal.cell(row, column);
        const bool banner = column <= 69;
        EXPECT_EQ(cell.background, banner ? kGreen : kBlue) << row << "," << column;
        EXPECT_EQ(cell.foreground, banner ? kRed : kWhite) << row << "," << column;
      }
    }
    for (int row = 6; row <= shownRows; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const EmulatedCell cell = terminal.cell(row, column);
        EXPECT_EQ(cell.background, kBlue) << row << "," << column;
        EXPECT_EQ(cell.foreground, kWhite) << row << "," << column;
        EXPECT_FALSE(cell.blink);
      }
    }
    EXPECT_EQ(terminal.text(7, 23, 48), "*** Image Name or Path ***");
    EXPECT_EQ(terminal.text(8, 16, 55), "*** File name or $ for Sam Directory ***");
    EXPECT_EQ(terminal.text(11, 1, 18), "Disk Image Name ? ");
    EXPECT_EQ(terminal.cursor(), std::make_pair(11, 19));
  } else {
    // Forty columns: the same story laid out by the same rules in W = 40.
    for (int row = 1; row <= shownRows; ++row) {
      for (int column = 1; column <= 40; ++column) {
        const int background = terminal.cell(row, column).background;
        EXPECT_TRUE(background == kGreen || background == kBlue) << row << "," << column;
      }
    }
  }
  // The border colour (blue, from the normal colours) wherever the terminal
  // has room beyond the W x 25 screen.
  for (int row = 1; row <= size.rows; ++row) {
    const int first = row <= 25 ? width + 1 : 1;
    for (int column = first; column <= size.columns; ++column) {
      const EmulatedCell cell = terminal.cell(row, column);
      EXPECT_EQ(cell.background, kBlue) << "border " << row << "," << column;
      EXPECT_EQ(cell.glyph, " ") << "border " << row << "," << column;
    }
  }
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), kDiedByInterrupt);
  expectTerminalGivenBack(run);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstScreen,
                         ::testing::Values(Size{25, 80}, Size{24, 80}, Size{43, 132}, Size{25, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

// TERM=screen: an entry without back-colour erase, on an emulator whose
// erases and scrolls fill with its default colours.
INSTANTIATE_TEST_SUITE_P(SizesWithoutBackColourErase, FirstScreen,
                         ::testing::Values(Size{25, 80, false}, Size{43, 132, false},
                                           Size{25, 60, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

TEST(LiveKeyboard, EditingKeysSequencesAndUtf8AtTheQuestion) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  auto cursorAt = [&](int column) {
    return run.waitUntil([&](const EmulatedTerminal& t) {
      return t.cursor() == std::make_pair(11, column) && t.cursorVisible();
    });
  };
  run.type("ab");
  ASSERT_TRUE(cursorAt(21));
  EXPECT_EQ(run.terminal().text(11, 19, 20), "ab");
  run.type("\x7f");  // Backspace
  ASSERT_TRUE(cursorAt(20));
  run.type("\x1b[D");  // Left arrow
  ASSERT_TRUE(cursorAt(19));
  EXPECT_EQ(run.terminal().text(11, 19, 21), "   ");
  run.type("xyz");
  ASSERT_TRUE(cursorAt(22));
  run.type("\x1b");  // a lone Esc: taken once nothing follows
  ASSERT_TRUE(cursorAt(19));
  EXPECT_EQ(run.terminal().text(11, 19, 22), "    ");
  run.type("\x1bOP");  // F1: a key with no character, a blank cell
  ASSERT_TRUE(cursorAt(20));
  run.type("\x1b[1~");  // Home
  ASSERT_TRUE(cursorAt(21));
  run.type("\x1bx");  // Alt+x
  ASSERT_TRUE(cursorAt(22));
  run.type("\xc3\xa9");  // é, code page 437 byte 0x82
  ASSERT_TRUE(cursorAt(23));
  EXPECT_EQ(run.terminal().text(11, 19, 22), "   \u00e9");
  EXPECT_EQ(run.terminal().cell(11, 22).foreground, kWhite);
  EXPECT_EQ(run.terminal().cell(11, 22).background, kBlue);
  // Enter: the next question, the cursor after it.
  run.type("\r");
  ASSERT_TRUE(run.waitForText(12, "Sam File Name or ($) ? "));
  ASSERT_TRUE(run.waitUntil(
      [](const EmulatedTerminal& t) { return t.cursor() == std::make_pair(12, 24); }));
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), kDiedByInterrupt);
  expectTerminalGivenBack(run);
  // At the end the cursor stands on a fresh line below the last question.
  EXPECT_EQ(run.terminal().cursor(), std::make_pair(13, 1));
}

struct Ending {
  const char* name;
  int signal;  // sent with kill(); 0: Ctrl+C typed, -1: Ctrl+\ typed
  bool paced;  // during the paced print of a long file, else at the first question
  int exitStatus;
};

// Names the case in test listings and failure messages.
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class EndOfRun : public ::testing::TestWithParam<Ending> {};

TEST_P(EndOfRun, GivesTheTerminalBackWithTheSignalsStatus) {
  const Ending ending = GetParam();
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  if (ending.paced) {
    run.type("test\rLONG\rn\r");
    ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) {
      for (int row = 1; row <= 24; ++row)
        if (t.text(row).find("Line 3:") != std::string::npos) return true;
      return false;
    }));
  }
  if (ending.signal == 0) {
    run.type("\x03");
  } else if (ending.signal < 0) {
    run.type("\x1c");
  } else {
    ::kill(run.pid(), ending.signal);
  }
  EXPECT_EQ(run.waitForExit(5s), ending.exitStatus);
  expectTerminalGivenBack(run);
  if (!ending.paced) {
    // Column 1 of the line below the question: the shell's prompt goes there.
    EXPECT_EQ(run.terminal().cursor(), std::make_pair(12, 1));
  }
  if (ending.paced) {
    // Cut off in the middle: the last line of the file never showed.
    EXPECT_EQ(run.terminal().received().find("Line 30:"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndOfRun,
    ::testing::Values(Ending{"CtrlCAtQuestion", 0, false, 1000 + SIGINT},
                      Ending{"SigtermAtQuestion", SIGTERM, false, 1000 + SIGTERM},
                      Ending{"SighupAtQuestion", SIGHUP, false, 1000 + SIGHUP},
                      Ending{"SigquitAtQuestion", SIGQUIT, false, 1000 + SIGQUIT},
                      Ending{"CtrlBackslashAtQuestion", -1, false, 1000 + SIGQUIT},
                      Ending{"CtrlCDuringPacedPrint", 0, true, 1000 + SIGINT},
                      Ending{"SigtermDuringPacedPrint", SIGTERM, true, 1000 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndOfRun, PrintedFileEndsWithStatusZeroAndTheCursorAfterTheText) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  run.type("test\rSHORT\rx\r");
  EXPECT_EQ(run.waitForExit(), 0);
  expectTerminalGivenBack(run);
  bool shown = false;
  for (int row = 1; row <= 24; ++row)
    if (run.terminal().text(row).find("Second line") != std::string::npos) shown = true;
  EXPECT_TRUE(shown);
}

TEST(EndOfRun, InputClosedAtAQuestionEndsWithStatusZeroAndTheCursorShown) {
  Workspace workspace;
  PtyRun::Options options = sized(workspace, 25, 80);
  options.inputFile = workspace.write("answers", "test\r\n$\r\n");
  PtyRun run(SAMDSK_EXECUTABLE, options);
  EXPECT_EQ(run.waitForExit(), 0);
  expectTerminalGivenBack(run);
  bool listed = false;
  for (int row = 1; row <= 24; ++row)
    if (run.terminal().text(row).find("SHORT") != std::string::npos) listed = true;
  EXPECT_TRUE(listed);
}

// A file that fills most of the disk: printed unpaced, its frames go out
// while the next are painted, and the terminal, read only when the test
// pumps it, holds the print back, so it is still going when a signal comes.
constexpr int kBigFileLines = 12000;

// The program, with big.dsk beside test.dsk in the workspace.
PtyRun runBesideABigFile(const Workspace& workspace, const PtyRun::Options& options) {
  imaging::ImageBuilder image;
  image.addFile("BIG", longText(kBigFileLines));
  workspace.write("big.dsk", image.bytes());
  return PtyRun(SAMDSK_EXECUTABLE, options);
}

// Some 200 lines shown: a look at the screen now and then sees one of the
// lines it shows, not all the lines that passed.
bool printedFarEnough(const EmulatedTerminal& terminal) {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = terminal.text(row);
    const std::size_t at = text.find("Line ");
    if (at != std::string::npos && std::atoi(text.c_str() + at + 5) >= 200) return true;
  }
  return false;
}

// The big file's unpaced print (neither y nor n: no pause), well under way.
bool unpacedPrintUnderWay(PtyRun& run) {
  if (!run.waitUntil(atFirstQuestion)) return false;
  run.type("big\rBIG\rq\r");
  return run.waitUntil(printedFarEnough);
}

// A signal in the middle of an unpaced print: the terminal is given back,
// the cursor at column 1, and the run dies by the signal.
TEST(EndOfRun, SignalDuringAnUnpacedPrintGivesTheTerminalBack) {
  Workspace workspace;
  PtyRun run = runBesideABigFile(workspace, sized(workspace, 25, 80));
  ASSERT_TRUE(unpacedPrintUnderWay(run));
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.waitForExit(5s), 1000 + SIGTERM);
  expectTerminalGivenBack(run);
  EXPECT_EQ(run.terminal().cursor().second, 1);
  EXPECT_EQ(run.terminal().received().find("Line " + std::to_string(kBigFileLines) + ":"),
            std::string::npos);
}

// The terminal stops taking what it is sent in the middle of an unpaced
// print, and then a signal comes: the run still ends by it within a tenth of
// a second, the terminal's modes given back.
TEST(EndOfRun, SignalEndsTheRunAtOnceEvenWhenTheTerminalTakesNothing) {
  Workspace workspace;
  PtyRun run = runBesideABigFile(workspace, sized(workspace, 25, 80));
  ASSERT_TRUE(unpacedPrintUnderWay(run));
  // Unread, the terminal fills and every write to it waits.
  std::this_thread::sleep_for(300ms);
  // A tenth of a second, and room for a busy machine and the sanitizers.
  EXPECT_EQ(run.waitForExitUnread(0ms), std::nullopt);
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.waitForExitUnread(1s), 1000 + SIGTERM);
  EXPECT_EQ(run.finalModes().c_lflag, run.initialModes().c_lflag);
  EXPECT_EQ(run.finalModes().c_iflag, run.initialModes().c_iflag);
}

// A slow terminal, still taking what it is sent, when the signal comes: the
// frames it has not taken within the patience are dropped, a cancel byte
// ends what was cut, and the screen is painted afresh, so that it shows the
// screen as it stands (consecutive lines), not what the dropped frames would
// have changed; or it takes everything in time.
TEST(EndOfRun, SignalDuringAnUnpacedPrintOnASlowTerminalLeavesTheScreenAsItStands) {
  Workspace workspace;
  PtyRun run = runBesideABigFile(workspace, sized(workspace, 25, 80));
  ASSERT_TRUE(unpacedPrintUnderWay(run));
  ::kill(run.pid(), SIGTERM);
  // 2 MB a second: the frames held take longer than the patience.
  EXPECT_EQ(run.waitForExitReadingSlowly(2048, 5s), 1000 + SIGTERM);
  expectTerminalGivenBack(run);
  std::vector<int> lines;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = run.terminal().text(row);
    if (const std::size_t at = text.find("Line "); at != std::string::npos)
      lines.push_back(std::atoi(text.c_str() + at + 5));
  }
  ASSERT_GE(lines.size(), 20u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], lines[i - 1] + 1) << i;
}

TEST(BadBytes, DirectoryNameIsShownAsGlyphsAndNeverSentAsItself) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  run.type("test\r$\r");
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) {
    for (int row = 1; row <= 24; ++row)
      if (t.text(row).find(kHostileGlyphs) != std::string::npos) return true;
    return false;
  })) << run.terminal().text(16);
  // The banner was not erased by the name's ESC [ 2 J.
  EXPECT_EQ(run.terminal().text(1, 20, 50), kBanner[0]);
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), kDiedByInterrupt);

  // What went out: valid UTF-8, no BEL, no NUL, and every ESC starts one of
  // the painter's own CSI sequences.
  const std::string& sent = run.terminal().received();
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
  EXPECT_EQ(sent.find('\0'), std::string::npos);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto byte = static_cast<unsigned char>(sent[i]);
    if (byte == 0x1B) {
      ASSERT_LT(i + 1, sent.size());
      EXPECT_EQ(sent[i + 1], '[') << "at " << i;
    } else if (byte >= 0x80) {
      const int continuation = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC2 ? 1 : -1;
      ASSERT_GT(continuation, 0) << "a raw byte " << int(byte) << " at " << i;
      for (int k = 1; k <= continuation; ++k)
        ASSERT_EQ(static_cast<unsigned char>(sent[i + k]) & 0xC0, 0x80) << "at " << i;
      i += static_cast<std::size_t>(continuation);
    }
  }
}

// Both runs print the long file slowly; one is resized in the middle.

struct Resize {
  const char* name;
  Size to;
  bool backColourErase = true;  // of the run that is resized
};

// Names the case in test listings and failure messages.
void PrintTo(const Resize& resize, std::ostream* out) {
  *out << resize.name;
}

class ResizeDuringPrint : public ::testing::TestWithParam<Resize> {};

TEST_P(ResizeDuringPrint, EndsOnTheSameScreenAsARunThatWasNotResized) {
  Workspace workspace;
  auto printLongFile = [&](PtyRun& run) {
    EXPECT_TRUE(run.waitUntil(atFirstQuestion));
    run.type("test\rLONG\rn\r");
  };
  PtyRun steady(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  printLongFile(steady);
  ASSERT_EQ(steady.waitForExit(60s), 0);

  PtyRun resized(SAMDSK_EXECUTABLE, sized(workspace, 25, 80, GetParam().backColourErase));
  printLongFile(resized);
  ASSERT_TRUE(resized.waitUntil([](const EmulatedTerminal& t) {
    for (int row = 1; row <= 24; ++row)
      if (t.text(row).find("Line 12:") != std::string::npos) return true;
    return false;
  }));
  const Size to = GetParam().to;
  resized.resize(to.rows, to.columns);
  ASSERT_EQ(resized.waitForExit(60s), 0);
  expectTerminalGivenBack(resized);

  // The rows that show: all 25 on a tall terminal; on a short one the
  // window that holds the cursor, which ends the run on the text area's
  // last row, moved up by the fresh line the run ends on.
  const bool scrolledForTheFreshLine = to.rows < 25;
  const int shown = std::min(to.rows, 25) - (scrolledForTheFreshLine ? 1 : 0);
  const int top = to.rows >= 24 ? 1 : 24 - to.rows + 2;
  for (int row = 1; row <= shown; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const EmulatedCell want = steady.terminal().cell(top + row - 1, column);
      const EmulatedCell got = resized.terminal().cell(row, column);
      ASSERT_EQ(got.glyph, want.glyph) << row << "," << column;
      ASSERT_EQ(got.background, want.background) << row << "," << column;
      if (want.glyph != " ") {
        ASSERT_EQ(got.foreground, want.foreground) << row << "," << column;
      }
    }
  }
  for (int row = 1; row <= to.rows; ++row) {
    for (int column = row <= 25 ? 81 : 1; column <= to.columns; ++column) {
      ASSERT_EQ(resized.terminal().cell(row, column).background, kBlue)
          << "border " << row << "," << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeDuringPrint,
                         ::testing::Values(Resize{"Larger", Size{30, 100}},
                                           Resize{"Shorter", Size{15, 80}}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(SizesWithoutBackColourErase, ResizeDuringPrint,
                         ::testing::Values(Resize{"Larger", Size{30, 100}, false},
                                           Resize{"Shorter", Size{15, 80}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same run on a terminal whose erases and scrolls carry the background
// and on one whose erases and scrolls fill with its default colours must end
// on the same screen, every cell's glyph, colours and blink, the border
// around included (its foreground is never seen).
struct Viewing {
  const char* name;
  Size size;
  const char* answers;
};

class WithoutBackColourErase : public ::testing::TestWithParam<Viewing> {};

TEST_P(WithoutBackColourErase, EveryCellShowsInItsOwnColours) {
  const Viewing viewing = GetParam();
  Workspace workspace;
  auto runToTheEnd = [&](bool backColourErase) {
    PtyRun::Options options =
        sized(workspace, viewing.size.rows, viewing.size.columns, backColourErase);
    options.inputFile = workspace.write("answers", viewing.answers);
    auto run = std::make_unique<PtyRun>(SAMDSK_EXECUTABLE, options);
    EXPECT_EQ(run->waitForExit(60s), 0);
    return run;
  };
  const auto erasing = runToTheEnd(true);
  const auto plain = runToTheEnd(false);
  const int width = viewing.size.columns >= 80 ? 80 : 40;
  int wrong = 0;
  std::string first;
  for (int row = 1; row <= viewing.size.rows; ++row) {
    for (int column = 1; column <= viewing.size.columns; ++column) {
      const EmulatedCell want = erasing->terminal().cell(row, column);
      const EmulatedCell got = plain->terminal().cell(row, column);
      const bool border = row > 25 || column > width;
      const bool same = got.glyph == want.glyph && got.background == want.background &&
                        (border || (got.foreground == want.foreground && got.blink == want.blink));
      if (same) continue;
      if (wrong++ == 0) first = std::to_string(row) + "," + std::to_string(column);
    }
  }
  EXPECT_EQ(wrong, 0) << "cells shown wrongly, the first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Runs, WithoutBackColourErase,
                         ::testing::Values(Viewing{"ListingIn40Columns", Size{25, 60}, "test\n$\n"},
                                           Viewing{"ScrollingPrint", Size{25, 80},
                                                   "test\nLONG\nx\n"},
                                           Viewing{"ScrollingPrintWithTheBorderAround",
                                                   Size{30, 100}, "test\nLONG\nx\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Suspend, StopAndContinueGiveTheTerminalBackAndTakeItAgainWithARepaint) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  run.type("ab");
  ASSERT_TRUE(run.waitForText(11, "Disk Image Name ? ab"));
  EXPECT_EQ(run.currentModes().c_lflag & ECHO, 0u);

  ::kill(run.pid(), SIGSTOP);
  // Meanwhile a shell takes the terminal: its modes back, its own output.
  run.setModes(run.initialModes());
  run.terminal().feed("\x1b[0m\x1b[2J\x1b[Hshell$ ");
  ::kill(run.pid(), SIGCONT);
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) {
    return t.text(1, 20, 50) == kBanner[0] && t.text(11, 1, 20) == "Disk Image Name ? ab";
  }));
  EXPECT_EQ(run.currentModes().c_lflag & (ECHO | ICANON), 0u);  // raw again
  EXPECT_EQ(run.terminal().cell(1, 1).background, kGreen);
  EXPECT_EQ(run.terminal().cursor(), std::make_pair(11, 21));

  // Ctrl+Z: the terminal is given back; a process group with no shell to
  // stop it for goes straight on, and takes the terminal again.
  run.type("\x1a");
  run.type("c");
  ASSERT_TRUE(run.waitForText(11, "Disk Image Name ? abc"));
  EXPECT_EQ(run.currentModes().c_lflag & (ECHO | ICANON), 0u);
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), kDiedByInterrupt);
  expectTerminalGivenBack(run);
}

TEST(NarrowTerminal, ThirtyColumnsShowsTheClippedScreenAndEndsCleanly) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 12, 30));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  const auto [row, column] = run.terminal().cursor();
  EXPECT_EQ(run.terminal().text(row, 1, 18), "Disk Image Name ? ");
  EXPECT_EQ(column, 19);
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), kDiedByInterrupt);
  expectTerminalGivenBack(run);
}

// Bytes sent per character shown while the long file is printed unpaced.
double bytesPerCharacterOfAnUnpacedPrint(bool backColourErase) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80, backColourErase));
  EXPECT_TRUE(run.waitUntil(atFirstQuestion));
  run.type("test\rLONG\r");
  EXPECT_TRUE(run.waitForText(13, "Printer (y or n)? "));
  const std::size_t before = run.terminal().received().size();
  run.type("x\r");  // neither y nor n: no printer, no pause
  EXPECT_EQ(run.waitForExit(), 0);
  const std::size_t sent = run.terminal().received().size() - before;
  std::size_t characters = 0;
  for (char c : longText(30)) characters += c == '\r' ? 0 : 1;
  const double perCharacter = static_cast<double>(sent) / static_cast<double>(characters);
  std::cout << "bytes sent per character shown: " << perCharacter << " (" << sent << " for "
            << characters << ")\n";
  ::testing::Test::RecordProperty("bytes_per_character", std::to_string(perCharacter));
  return perCharacter;
}

TEST(OutputCost, PlainTextCostsAboutOneBytePerCharacter) {
  EXPECT_LT(bytesPerCharacterOfAnUnpacedPrint(true), 1.3);
}

// Without back-colour erase each row that scrolls in is written whole, its
// blanks too: some 85 bytes for the 52 characters of each line; never a
// repaint of the screen, which would cost some 2,000.
TEST(OutputCost, WithoutBackColourEraseEachRowCostsAboutItsWidth) {
  EXPECT_LT(bytesPerCharacterOfAnUnpacedPrint(false), 2.0);
}

// The row of the terminal that holds `text`, or 0.
int rowWith(const EmulatedTerminal& terminal, const std::string& text) {
  for (int row = 1; row <= terminal.rows(); ++row)
    if (terminal.text(row).find(text) != std::string::npos) return row;
  return 0;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The shell's prompt after a printed file lands on a fresh line of its own,
// not inside the text (a file that ends mid-line left it at column 12).
TEST(EndOfRun, PrintedFileLeavesTheCursorAtColumnOneBelowTheText) {
  struct Case {
    const char* file;
    const char* lastText;
  } cases[] = {{"MIDLINE", "No line end"}, {"SHORT", "Second line"}};
  for (const Case& c : cases) {
    Workspace workspace;
    PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
    ASSERT_TRUE(run.waitUntil(atFirstQuestion));
    run.type(std::string("test\r") + c.file + "\rx\r");
    EXPECT_EQ(run.waitForExit(), 0) << c.file;
    expectTerminalGivenBack(run);
    const int lastRow = rowWith(run.terminal(), c.lastText);
    ASSERT_GT(lastRow, 0) << c.file;
    // Below the text and below the cells the sector's unused tail moved the
    // cursor over (blank, but where the shell would otherwise write).
    const auto [row, column] = run.terminal().cursor();
    EXPECT_EQ(column, 1) << c.file;
    EXPECT_GT(row, lastRow) << c.file;
    EXPECT_LE(row, lastRow + 2) << c.file;
    EXPECT_EQ(run.terminal().text(row).find_first_not_of(' '), std::string::npos) << c.file;
  }
}

// What is typed during a print is for no one: it never reaches the shell.
TEST(EndOfRun, KeysTypedDuringAPacedPrintAreDiscardedAtTheEnd) {
  Workspace workspace;
  PtyRun run(SAMDSK_EXECUTABLE, sized(workspace, 25, 80));
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  run.type("test\rLONG\rn\r");
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) { return rowWith(t, "Line 3:") > 0; }));
  run.type("echo LEAKED\r");
  EXPECT_EQ(run.waitForExit(60s), 0);
  expectTerminalGivenBack(run);
  EXPECT_EQ(run.unreadInput(), 0);
}

// `samdsk > listing.txt` typed at a shell: the person sees the questions and
// types in raw mode on the terminal; the file gets the transcript, the same
// as a piped run's.
TEST(RedirectedOutput, LiveDisplayAndRawKeysOnTheTerminalTranscriptInTheFile) {
  Workspace workspace;
  PtyRun::Options options = sized(workspace, 25, 80);
  options.outputFile = workspace.path() + "/listing.txt";
  PtyRun run(SAMDSK_EXECUTABLE, options);
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  EXPECT_EQ(run.currentModes().c_lflag & (ECHO | ICANON), 0u);
  run.type("tesx\x1b[Dt\r");  // Left arrow takes back the x
  ASSERT_TRUE(run.waitForText(12, "Sam File Name or ($) ? "));
  run.type("SHORT\rx\r");
  EXPECT_EQ(run.waitForExit(), 0);
  expectTerminalGivenBack(run);
  EXPECT_GT(rowWith(run.terminal(), "Second line"), 0);
  const ProcessResult piped = runProcess({SAMDSK_EXECUTABLE}, "test\nSHORT\nx\n", workspace.path());
  ASSERT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(readFile(workspace.path() + "/listing.txt"), piped.output);
}

struct Unpaintable {
  const char* name;
  std::optional<std::string> term;
};

class UnpaintableTerminal : public ::testing::TestWithParam<Unpaintable> {};

// A terminal without cursor addressing gets the transcript, each question
// shown before its answer is typed, the answers echoed and edited by the
// terminal itself, a line at a time; no row twice.
TEST_P(UnpaintableTerminal, GetsTheTranscriptWithEachQuestionShownBeforeItsAnswer) {
  Workspace workspace;
  PtyRun::Options options = sized(workspace, 25, 80);
  options.term = GetParam().term;
  PtyRun run(SAMDSK_EXECUTABLE, options);
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) {
    return t.text(t.cursor().first).find("Disk Image Name ? ") == 0;
  })) << run.terminal().received();
  run.type("tesx\x7ft\r");  // the terminal's own erase takes back the x
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) {
    return t.text(t.cursor().first).find("Sam File Name or ($) ? ") == 0;
  })) << run.terminal().received();
  run.type("$\r");
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) { return rowWith(t, "SHORT") > 0; }));
  run.type("\x04");  // Ctrl+D: the end of input
  EXPECT_EQ(run.waitForExit(), 0);
  const std::string& sent = run.terminal().received();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_EQ(occurrences(sent, "Disk Image Name ? "), 1u);
  EXPECT_EQ(occurrences(sent, "*** Sam Directory ***"), 1u);
  EXPECT_EQ(occurrences(sent, "Sam File Name or ($) ? "), 2u);
  EXPECT_GT(rowWith(run.terminal(), "Disk Image Name ? test"), 0);
  // The shell's prompt would land on a line of its own.
  EXPECT_EQ(run.terminal().cursor().second, 1);
}

// The transcript of a long unpaced print goes to the terminal through the
// writer: every line reaches it, once and in order, as into a pipe.
TEST(UnpaintableTerminal, ALongUnpacedPrintReachesTheTerminalWholeAndInOrder) {
  Workspace workspace;
  PtyRun::Options options = sized(workspace, 25, 80);
  options.term = "dumb";
  PtyRun run = runBesideABigFile(workspace, options);
  for (const auto& [question, answer] :
       {std::pair{"Disk Image Name ? ", "big\r"}, std::pair{"Sam File Name or ($) ? ", "BIG\r"},
        std::pair{"Printer (y or n)? ", "q\r"}}) {
    ASSERT_TRUE(run.waitUntil([&](const EmulatedTerminal& t) {
      return t.text(t.cursor().first).find(question) == 0;
    })) << question;
    run.type(answer);
  }
  EXPECT_EQ(run.waitForExit(), 0);
  std::string sent = run.terminal().received();
  // The tty turned each line end into CR LF.
  std::erase(sent, '\r');
  const ProcessResult piped = runProcess({SAMDSK_EXECUTABLE}, "big\nBIG\nq\n", workspace.path());
  const std::string printerAnswer = "Printer (y or n)? q\n";
  ASSERT_NE(sent.find(printerAnswer), std::string::npos);
  ASSERT_NE(piped.output.find(printerAnswer), std::string::npos);
  EXPECT_TRUE(sent.substr(sent.find(printerAnswer)) ==
              piped.output.substr(piped.output.find(printerAnswer)));
}

INSTANTIATE_TEST_SUITE_P(Terms, UnpaintableTerminal,
                         ::testing::Values(Unpaintable{"Dumb", "dumb"},
                                           Unpaintable{"Unset", std::nullopt},
                                           Unpaintable{"Unknown", "no-such-terminal"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed with the output redirected: the terminal given back, and the file
// holds what the end of input at the same question would have left.
TEST(RedirectedOutput, KilledRunGivesTheTerminalBackAndKeepsTheTranscript) {
  Workspace workspace;
  PtyRun::Options options = sized(workspace, 25, 80);
  options.outputFile = workspace.path() + "/listing.txt";
  PtyRun run(SAMDSK_EXECUTABLE, options);
  ASSERT_TRUE(run.waitUntil(atFirstQuestion));
  run.type("test\r$\r");
  ASSERT_TRUE(run.waitUntil([](const EmulatedTerminal& t) {
    return rowWith(t, "SHORT") > 0 && t.text(t.cursor().first).find("Sam File Name") == 0;
  }));
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.waitForExit(5s), 1000 + SIGTERM);
  expectTerminalGivenBack(run);
  const ProcessResult piped = runProcess({SAMDSK_EXECUTABLE}, "test\n$\n", workspace.path());
  EXPECT_EQ(readFile(workspace.path() + "/listing.txt"), piped.output);
}

}  // namespace
}  // namespace samdsk::testing
