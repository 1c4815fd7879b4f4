#pragma once
// A display that keeps nothing, so that millions of operations and scrolls
// cost a benchmark no memory.

#include "console/display.hpp"

namespace samdsk::bench {

class NullDisplay : public Display {
 public:
  int width() const override { return 80; }
  CursorState initialCursor() const override { return {}; }
  void beforeScroll(Screen&, const CursorState&, int) override {}
  void beforeWait(Screen& screen, const CursorState&, int, Wait) override { screen.clearChanges(); }
  void finish(const Screen&, const CursorState&, int) override {}
};

}  // namespace samdsk::bench
