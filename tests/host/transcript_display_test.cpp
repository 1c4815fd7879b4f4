// The transcript: rows written as lines when they scroll off and at the end,
// each cell as the UTF-8 of its glyph, trailing blanks dropped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace samdsk
