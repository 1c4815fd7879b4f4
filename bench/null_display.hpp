#pragma once
// A display that shows every operation and keeps nothing, so that millions of
// operations and scrolls cost a benchmark no memory.

#include "console/display.hpp"

namespace samdsk::bench {

class NullDisplay : public Display {
 public:
  int width() const override { return 80; }
  CursorState initialCursor() const override { return {}; }
  void beforeScroll(const Screen&) override {}
  void refresh(Screen& screen, const CursorState&, int) override { screen.clearChanges(); }
  void finish(const Screen&, const CursorState&) override {}
};

}  // namespace samdsk::bench
