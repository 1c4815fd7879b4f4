// The cost of rendering a file byte by byte: one sector of tokenised SAM BASIC
// text through the renderer, and the longest file a disk can hold (a chain of
// all 1,600 sectors) through the walker.

#include <benchmark/benchmark.h>

#include <string>

#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "disk/record/layout.hpp"
#include "fakes.hpp"
#include "image/directory_scan.hpp"
#include "image/image_reader.hpp"
#include "longest_image.hpp"
#include "null_display.hpp"
#include "render/byte_renderer.hpp"
#include "render/mirrored_output.hpp"
#include "render/sector_chain_walker.hpp"

namespace {

using samdsk::testing::FakeKeyboard;

using samdsk::bench::NullDisplay;

// A printer that takes every byte and keeps none.
class DiscardingPort : public samdsk::PrinterPort {
 public:
  // The byte goes through DoNotOptimize so that the work of producing it can't be dropped as
  // unused; the constant ready status means no send reports a fault.
  std::uint8_t sendByte(std::uint8_t byte) override {
    benchmark::DoNotOptimize(byte);
    return samdsk::printer_status::kReady;
  }
  std::uint8_t endJob() override { return samdsk::printer_status::kReady; }
};

// Counts the pauses instead of waiting, so a paused run times the calls and not a delay.
class CountingPacer : public samdsk::Pacer {
 public:
  void pauseAfterByte() override { benchmark::DoNotOptimize(++pauses); }
  long pauses = 0;
};

// The console, the renderer and its state are built once, outside the timed loop, so each sector
// carries on from the screen and state the one before left.
void renderSectors(benchmark::State& state, samdsk::OutputSwitches switches) {
  NullDisplay display;
  FakeKeyboard keyboard;
  samdsk::Console console(display, keyboard);
  console.start();
  DiscardingPort port;
  samdsk::PrinterOutput printer(port);
  CountingPacer pacer;
  samdsk::MirroredOutput output(console, printer, switches.mirrorToPrinter);
  samdsk::RenderState renderState;
  samdsk::ByteRenderer renderer(output, pacer, renderState, switches);
  const std::string record = samdsk::bench::basicSector();

  for (auto _ : state) renderer.renderSector(record);
  // The record is 512 bytes long, but its last two are the link pair, so 510 bytes of text are
  // counted.
  state.SetBytesProcessed(state.iterations() * 510);
  // A rate is the count over the time; inverted, it is seconds per byte. 1,000 sectors in 5.1 ms
  // are 510,000 bytes, which gives 10 ns.
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 510,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenderSectorScreenOnly(benchmark::State& state) {
  renderSectors(state, {});
}
void BM_RenderSectorMirrored(benchmark::State& state) {
  renderSectors(state, {.mirrorToPrinter = true});
}
void BM_RenderSectorPaused(benchmark::State& state) {
  renderSectors(state, {.pauseAfterBytes = true});
}
BENCHMARK(BM_RenderSectorScreenOnly);
BENCHMARK(BM_RenderSectorMirrored);
BENCHMARK(BM_RenderSectorPaused);

// The whole walk of a chain through every sector of a disk, mirrored.
void BM_WalkLongestFile(benchmark::State& state) {
  const std::string image = samdsk::bench::longestImage();
  const samdsk::DirectoryEntry entry = samdsk::bench::longestEntry();

  for (auto _ : state) {
    // Everything but the image and its entry is made anew for each walk, so no walk starts from
    // another's screen or reader position; this set-up is part of the time measured.
    NullDisplay display;
    FakeKeyboard keyboard;
    samdsk::Console console(display, keyboard);
    console.start();
    DiscardingPort port;
    samdsk::PrinterOutput printer(port);
    CountingPacer pacer;
    samdsk::testing::FakeFileSystem files;
    files.addFile("DISK.DSK", image);
    samdsk::ImageReader reader(files);
    reader.openImage("disk");
    samdsk::SectorChainWalker walker(reader, console, printer, pacer);
    walker.walkChain(entry, {.mirrorToPrinter = true});
  }
  // iterations() is 64 bits wide and comes first, so the whole product is too: at 816,000 bytes a
  // walk, a signed 32-bit one would overflow at 2,632 walks.
  state.SetBytesProcessed(state.iterations() * 1600 * 510);
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1600 * 510,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkLongestFile)->Unit(benchmark::kMillisecond);

}  // namespace
