// The screen's change marks: what a display may leave unlooked-at. A row a
// scroll brought in counts as wholly changed, and also tells its fill and the
// columns written over it since, until the display has looked.

#include <gtest/gtest.h>

#include "console/screen.hpp"

namespace samdsk {
namespace {

constexpr Cell kFill{' ', 0x17};

void expectSpan(Screen::Span span, int first, int last, const char* what) {
  EXPECT_EQ(span.first, first) << what;
  EXPECT_EQ(span.last, last) << what;
}

TEST(ScreenMarks, ARowScrolledInIsWhollyChangedAndKnowsItsFillAndTheColumnsWrittenSince) {
  Screen screen(80);
  screen.clearChanges();
  screen.scrollTextArea(kFill.character, Screen::Repeated(kFill.attribute));
  EXPECT_TRUE(screen.writtenColumns(24).empty());
  screen.putRun(24, 5, "text", Screen::Repeated(0x1F));
  screen.fillRun(24, 20, 1, 'x', Screen::Repeated(0x17));
  expectSpan(screen.changedColumns(24), 1, 80, "changed");
  expectSpan(screen.writtenColumns(24), 5, 20, "written");
  ASSERT_TRUE(screen.scrollFill(24).has_value());
  EXPECT_EQ(*screen.scrollFill(24), kFill);
  expectSpan(screen.changedRows(), 24, 24, "rows: the moved rows are the display's to move");

  // A second scroll before the display looks: the row moves up with its
  // marks, and the one that comes in starts afresh in its own fill.
  screen.scrollTextArea(' ', Screen::Repeated(0x40));
  expectSpan(screen.writtenColumns(23), 5, 20, "moved up");
  EXPECT_EQ(*screen.scrollFill(23), kFill);
  EXPECT_TRUE(screen.writtenColumns(24).empty());
  EXPECT_EQ(*screen.scrollFill(24), (Cell{' ', 0x40}));
  EXPECT_FALSE(screen.scrollFill(22).has_value());  // never scrolled in
  EXPECT_FALSE(screen.scrollFill(25).has_value());  // row 25 never scrolls

  // Looking clears the fill: later writes are plain changes.
  screen.clearChanges();
  EXPECT_FALSE(screen.scrollFill(24).has_value());
  screen.fillRun(24, 7, 1, 'y', Screen::Repeated(0x17));
  expectSpan(screen.changedColumns(24), 7, 7, "changed after a look");
  expectSpan(screen.writtenColumns(24), 7, 7, "written after a look");
}

TEST(ScreenMarks, AFillOfTheScreenAfterAScrollLeavesNoScrollFill) {
  Screen screen(40);
  screen.clearChanges();
  screen.scrollTextArea(kFill.character, Screen::Repeated(kFill.attribute));
  screen.fill(Cell{'#', 0x70});  // every cell now differs from the scroll's fill
  EXPECT_FALSE(screen.scrollFill(24).has_value());
  expectSpan(screen.changedColumns(24), 1, 40, "changed");
  expectSpan(screen.writtenColumns(24), 1, 40, "written");
}

}  // namespace
}  // namespace samdsk
