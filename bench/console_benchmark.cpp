// The cost of the console operations the renderer makes most: a one-byte
// printText, a keyword-sized printText, the line end with its scroll, the tab
// to the margin and a print zone, on a display that shows every operation
// and keeps nothing.

#include <benchmark/benchmark.h>

#include "console/console.hpp"
#include "fakes.hpp"
#include "null_display.hpp"

namespace {

using samdsk::bench::NullDisplay;

struct Bench {
  Bench() : console(display, keyboard) {
    console.start();
    console.setColours(samdsk::kNormalColours);
    console.clearScreen();
  }
  NullDisplay display;
  samdsk::testing::FakeKeyboard keyboard;
  samdsk::Console console;
};

// One byte at a time, wrapping and scrolling as a long line of text does.
void PrintOneByte(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.console.printText("A");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintOneByte);

// A keyword with its spaces, as one string.
void PrintKeyword(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.console.printText(" PRINT ");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintKeyword);

// A line end on row 24 (a scroll each time) and the tab to the margin.
void LineEndAndMargin(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    bench.console.newLine();
    bench.console.tabTo(10);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LineEndAndMargin);

// Print zones, as a directory listing moves through them.
void NextZone(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.console.nextZone();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NextZone);

}  // namespace
