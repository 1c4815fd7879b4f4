// The transcript: rows written as lines when they scroll off and at the end,
// each cell as the UTF-8 of its glyph, trailing blanks dropped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "console/console.hpp"
#include "fakes.hpp"
#include "host/host.hpp"

namespace samdsk {
namespace {

// Runs `operations` on a console over the transcript display, writing into a
// temporary file; what the file holds at the end.
template <typename Operations>
std::string transcriptOf(Operations operations) {
  std::FILE* file = std::tmpfile();
  testing::FakeKeyboard keyboard;
  {
    std::unique_ptr<Display> display = makeTranscriptDisplay(fileno(file));
    Console console(*display, keyboard);
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
    operations(console);
    console.end();
  }
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST(TranscriptDisplay, BlankScreenWritesNothing) {
  EXPECT_EQ(transcriptOf([](Console&) {}), "");
}

TEST(TranscriptDisplay, FinalRowsDownToTheLastThatIsNotBlank) {
  EXPECT_EQ(transcriptOf([](Console& console) {
              console.printText("first");
              console.newLine();
              console.newLine();
              console.tabTo(5);
              console.printText("third");
            }),
            "first\n\n    third\n");
}

TEST(TranscriptDisplay, RowsLeavingTheTopAreWrittenAsTheyLeave) {
  std::string expected;
  for (int line = 1; line <= 30; ++line) expected += "line " + std::to_string(line) + "\n";
  EXPECT_EQ(transcriptOf([](Console& console) {
              for (int line = 1; line <= 30; ++line) {
                if (line > 1) console.newLine();
                console.printText("line " + std::to_string(line));
              }
            }),
            expected);
}

TEST(TranscriptDisplay, CellsAreGlyphsAndOnlyTrailingSpacesAndZerosAreDropped) {
  // A zero inside a row is a space; at the end, with spaces, it is dropped.
  // 0xFF is a no-break space and stays; control bytes are their glyphs.
  EXPECT_EQ(transcriptOf([](Console& console) {
              console.printText(std::string("a\0b\x1b\x07\x0d\x9b\xff \0 ", 12));
              console.newLine();
              console.printText(std::string(80, 'x'));
            }),
            "a b\u2190\u2022\u266a\u00a2\u00a0\n" + std::string(80, 'x') + "\n");
}

TEST(TranscriptDisplay, OneByteOutsidePrintableAsciiAnywhereInARowIsItsGlyph) {
  // A row of 80 'x' with one byte changed, scrolled off the top: each byte
  // next to the edges of 0x20 to 0x7E, in each sixteen-column stretch of the
  // row, the first and the last column too.
  struct Case {
    char byte;
    std::string shown;
  };
  const std::vector<Case> cases{{'\x00', " "},     {'\x1f', "\u25bc"}, {' ', " "},
                                {'~', "~"},        {'\x7f', "\u2302"}, {'\x80', "\u00c7"},
                                {'\xff', "\u00a0"}};
  for (const Case& c : cases) {
    for (const std::size_t column : {1, 2, 16, 17, 33, 48, 49, 64, 65, 79, 80}) {
      std::string row(80, 'x');
      row[column - 1] = c.byte;
      std::string expected(80, 'x');
      expected.replace(column - 1, 1, c.shown);
      // Trailing blanks are dropped.
      if (column == 80 && (c.byte == ' ' || c.byte == '\x00')) expected.pop_back();
      EXPECT_EQ(transcriptOf([&](Console& console) {
                  // The full row leaves the cursor on row 2; the last line end
                  // scrolls row 1 off, and the screen left is blank.
                  console.printText(row);
                  for (int line = 2; line <= kTextRows; ++line) console.newLine();
                }),
                expected + "\n")
          << "byte " << static_cast<int>(static_cast<unsigned char>(c.byte)) << " in column "
          << column;
    }
  }
}

// A row that a scroll brought in is read only as far as it was written since:
// text that ends anywhere, far out or at column 80, trailing spaces written
// and not, the rows of the first screen and those that came in after them.
TEST(TranscriptDisplay, RowsAScrollBroughtInAreWrittenWhereverTheirTextEnds) {
  const std::vector<std::function<void(Console&)>> lines{
      [](Console& console) { console.printText("a short line"); },
      [](Console& console) {
        console.tabTo(70);
        console.printText("far");
      },
      [](Console&) {},
      [](Console& console) { console.printText(std::string(79, 'y') + "z"); },
      [](Console& console) { console.printText("spaces after   "); },
      [](Console& console) {
        console.printText(std::string(16, 'q'));
        console.nextZone();
        console.printText("Q");  // in column 29: one past a block of sixteen
      },
      [](Console& console) {
        console.tabTo(65);
        console.printText("R");
      },
  };
  std::string expected;
  for (int line = 0; line < 70; ++line) {
    const int kind = line % static_cast<int>(lines.size());
    expected +=
        std::vector<std::string>{"a short line",
                                 std::string(69, ' ') + "far",
                                 "",
                                 std::string(79, 'y') + "z",
                                 "spaces after",
                                 std::string(16, 'q') + std::string(12, ' ') + "Q",
                                 std::string(64, ' ') + "R"}[static_cast<std::size_t>(kind)];
    // A full row leaves the cursor on the next row: the line end makes one
    // more, empty.
    expected += kind == 3 ? "\n\n" : "\n";
  }
  EXPECT_EQ(transcriptOf([&](Console& console) {
              for (int line = 0; line < 70; ++line) {
                lines[static_cast<std::size_t>(line) % lines.size()](console);
                console.newLine();
              }
              console.printText("the end");
            }),
            expected + "the end\n");
}

// The transcript on a terminal that cannot be painted: what the terminal
// shows, taken before each key is read. The terminal's own echo of the
// answers is not in it.
class ReadingTerminal : public Keyboard {
 public:
  ReadingTerminal(std::FILE* output, const std::string& typed) : output_(output), keys_(typed) {}
  std::optional<std::uint8_t> readKey() override {
    std::fflush(output_);
    std::string shown;
    std::rewind(output_);
    for (int c; (c = std::fgetc(output_)) != EOF;) shown.push_back(static_cast<char>(c));
    shownBeforeKey.push_back(shown);
    return keys_.readKey();
  }
  std::vector<std::string> shownBeforeKey;

 private:
  std::FILE* output_;
  testing::FakeKeyboard keys_;
};

struct TerminalTranscript {
  std::vector<std::string> shownBeforeKey;
  std::string atTheEnd;
};

template <typename Operations>
TerminalTranscript terminalTranscriptOf(const std::string& typed, Operations operations) {
  std::FILE* file = std::tmpfile();
  ReadingTerminal keyboard(file, typed);
  {
    std::unique_ptr<Display> display = makeTerminalTranscriptDisplay(fileno(file), -1);
    Console console(*display, keyboard);
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
    try {
      operations(console);
    } catch (const InputEnded&) {
    }
    console.end();
  }
  TerminalTranscript result{keyboard.shownBeforeKey, {}};
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) result.atTheEnd.push_back(static_cast<char>(c));
  std::fclose(file);
  return result;
}

TEST(TerminalTranscript, QuestionIsWrittenUpToTheCursorBeforeItsFirstKeyAndNoRowTwice) {
  const TerminalTranscript run = terminalTranscriptOf("ab\n", [](Console& console) {
    console.printText("line 1");
    console.newLine();
    console.promptLine("Name ");
    console.printText("after");
    console.newLine();
    console.promptLine("Next ");  // input ends here
  });
  const std::vector<std::string> expected = {
      "line 1\nName ? ",  // before "a"
      "line 1\nName ? ",  // before "b": the terminal echoes, nothing more is written
      "line 1\nName ? ",  // before Enter
      "line 1\nName ? after\nNext ? ",
  };
  EXPECT_EQ(run.shownBeforeKey, expected);
  // Input ended at the question: its open line is ended.
  EXPECT_EQ(run.atTheEnd, "line 1\nName ? after\nNext ? \n");
}

TEST(TerminalTranscript, RowsWrittenBeforeAQuestionAreNotWrittenAgainWhenTheyScrollOff) {
  std::string lines;
  for (int line = 1; line <= 30; ++line) lines += "line " + std::to_string(line) + "\n";
  const TerminalTranscript run = terminalTranscriptOf("x\n", [](Console& console) {
    console.printText("top");
    console.newLine();
    console.promptLine("Q ");
    for (int line = 1; line <= 30; ++line) {
      console.printText("line " + std::to_string(line));
      console.newLine();
    }
  });
  EXPECT_EQ(run.atTheEnd, "top\nQ ? " + lines);
}

}  // namespace
}  // namespace samdsk
