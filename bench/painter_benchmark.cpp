// The live display's painter on the print of the longest file, as the live
// display paints it: unpaced, the rows gathered and painted before each
// scroll, then the end; paced, the screen painted before every pause (the
// pause itself left out), as it is for the answer n. Composed into a frame
// that is dropped once it is large instead of being written, on an 80 x 25
// terminal with back-colour erase (xterm) and without (tmux and GNU screen
// as their entries say). Screen only.

#include <benchmark/benchmark.h>

#include <string>

#include "console/display.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "longest_image.hpp"
#include "longest_print.hpp"

namespace {

using samdsk::CursorState;
using samdsk::Screen;
using samdsk::TerminalPainter;

class PaintingDisplay : public samdsk::Display {
 public:
  explicit PaintingDisplay(bool backColourErase)
      : painter_(80, samdsk::TerminalSize{80, 25}, true, backColourErase) {}
  int width() const override { return painter_.width(); }
  CursorState initialCursor() const override { return {}; }
  void beforeScroll(Screen& screen, const CursorState& cursor, int border) override {
    paint(screen, cursor, border);
    painter_.noteScroll();
  }
  void beforeWait(Screen& screen, const CursorState& cursor, int border, samdsk::Wait) override {
    paint(screen, cursor, border);
  }
  void finish(const Screen& screen, const CursorState& cursor, int border) override {
    painter_.paint(screen, cursor, border, frame_);
    painter_.finish(cursor, frame_);
    sent += frame_.size();
  }
  std::size_t sent = 0;

 private:
  void paint(Screen& screen, const CursorState& cursor, int border) {
    painter_.paint(screen, cursor, border, frame_);
    screen.clearChanges();
    if (frame_.size() >= 1 << 16) {
      sent += frame_.size();
      frame_.clear();
    }
  }
  TerminalPainter painter_;
  std::string frame_;
};

void paintLongestPrint(benchmark::State& state, bool backColourErase, bool paced = false) {
  const std::string image = samdsk::bench::longestImage();
  const samdsk::DirectoryEntry entry = samdsk::bench::longestEntry();
  std::size_t sent = 0;
  for (auto _ : state) {
    PaintingDisplay display(backColourErase);
    samdsk::bench::printLongestFile(display, image, entry, {.pauseAfterBytes = paced});
    sent = display.sent;
  }
  state.counters["bytes sent"] = static_cast<double>(sent);
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * samdsk::bench::kLongestFileBytes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PaintLongestPrintWithBackColourErase(benchmark::State& state) {
  paintLongestPrint(state, true);
}
void BM_PaintLongestPrintWithoutBackColourErase(benchmark::State& state) {
  paintLongestPrint(state, false);
}
void BM_PaintLongestPacedPrintWithBackColourErase(benchmark::State& state) {
  paintLongestPrint(state, true, true);
}
void BM_PaintLongestPacedPrintWithoutBackColourErase(benchmark::State& state) {
  paintLongestPrint(state, false, true);
}
BENCHMARK(BM_PaintLongestPrintWithBackColourErase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLongestPrintWithoutBackColourErase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLongestPacedPrintWithBackColourErase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLongestPacedPrintWithoutBackColourErase)->Unit(benchmark::kMillisecond);

}  // namespace
