#include "render/mirrored_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "render_harness.hpp"
#include "screen_text.hpp"

namespace {

using samdsk::testing::kPaced;
using samdsk::testing::kScreenOnly;
using samdsk::testing::RenderHarness;
using samdsk::testing::rowAttributes;
using samdsk::testing::rowsText;

// A text (the line-fit rule applies to it as a whole) or characters.
struct Piece {
  bool text;
  std::string bytes;
};

// A line as the renderer hands it over: keyword words between runs, one run
// longer than a row.
const std::vector<Piece> kLine = {
    {true, "PRINT "},      {false, "\"SAM Coupe\";a$;"},
    {true, " TAB "},       {false, "b"},
    {true, " STEP "},      {false, "12345678901"},
    {true, " THEN "},      {false, std::string(90, 'x')},
    {true, "CLS "},        {false, "i"},
    {true, " RANDOMIZE "},
};

// Without the printer the pieces are gathered; through the console one by
// one they are not. Both leave the same cells, cursor and scrolled-off rows,
// wherever on its row the line starts, a scroll pending among them.
TEST(MirroredOutput, GatheredPiecesShowAsEachPieceByItself) {
  for (int before = 0; before <= 80; ++before) {
    SCOPED_TRACE(std::to_string(before) + " columns written before the line");
    RenderHarness gathered(kScreenOnly);
    RenderHarness direct(kScreenOnly);
    for (RenderHarness* harness : {&gathered, &direct}) {
      for (int row = 1; row < samdsk::kTextRows; ++row) harness->console.newLine();
      harness->console.printCharacters(std::string(static_cast<std::size_t>(before), '.'));
    }
    for (const Piece& piece : kLine) {
      if (piece.text) {
        gathered.output.text(piece.bytes);
        direct.console.printText(piece.bytes);
      } else {
        gathered.output.characters(piece.bytes);
        direct.console.printCharacters(piece.bytes);
      }
    }
    gathered.output.send();
    EXPECT_EQ(rowsText(gathered.console.screen(), 1, samdsk::kScreenRows),
              rowsText(direct.console.screen(), 1, samdsk::kScreenRows));
    EXPECT_EQ(rowAttributes(gathered.console.screen(), samdsk::kTextRows),
              rowAttributes(direct.console.screen(), samdsk::kTextRows));
    EXPECT_EQ(gathered.console.cursor().row, direct.console.cursor().row);
    EXPECT_EQ(gathered.console.cursor().column, direct.console.cursor().column);
    EXPECT_EQ(gathered.display.scrolledOff, direct.display.scrolledOff);
  }
}

// What was gathered is on the screen before anything else reaches it: a
// line end, a tab, the pause.
TEST(MirroredOutput, GatheredPiecesGoOutBeforeTheNextOperation) {
  RenderHarness harness(kPaced);
  harness.output.text("IF ");
  harness.output.characters("a");
  harness.output.beforePause();
  EXPECT_EQ(harness.display.lastCursor.column, 5);

  harness.output.characters("bc");
  harness.output.tabTo(20);
  harness.output.characters("d");
  harness.output.newLine();
  EXPECT_EQ(rowsText(harness.console.screen(), 1, 2),
            (std::vector<std::string>{"IF abc" + std::string(13, ' ') + "d", ""}));
}

}  // namespace
