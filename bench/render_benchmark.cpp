// The cost of rendering a file byte by byte: one sector of tokenised SAM BASIC
// text through the renderer, and the longest file a disk can hold (a chain of
// all 1,600 sectors) through the walker.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "disk/layout.hpp"
#include "fakes.hpp"
#include "image/directory_scan.hpp"
#include "image/image_reader.hpp"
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
  std::uint8_t sendByte(std::uint8_t byte) override {
    benchmark::DoNotOptimize(byte);
    return samdsk::printer_status::kReady;
  }
  std::uint8_t endJob() override { return samdsk::printer_status::kReady; }
};

class CountingPacer : public samdsk::Pacer {
 public:
  void pauseAfterByte() override { benchmark::DoNotOptimize(++pauses); }
  long pauses = 0;
};

// 510 data bytes of program lines: line number, length, PRINT, a string, a
// prefixed function, a TAB control and the line end; then a link pair.
std::string basicSector() {
  const std::vector<int> line{0,   10,  24,  0,    187, '"', 'H', 'E', 'L', 'L', 'O', ' ',
                              'W', 'O', 'R', 'L',  'D', '"', ';', 255, 108, 'A', '$', 23,
                              4,   0,   '1', 0x0E, 0,   0,   1,   0,   0,   13};
  std::string record;
  while (record.size() < 510)
    record.push_back(static_cast<char>(line[record.size() % line.size()]));
  record.push_back('\x04');
  record.push_back('\x02');
  return record;
}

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
  const std::string record = basicSector();

  for (auto _ : state) renderer.renderSector(record);
  state.SetBytesProcessed(state.iterations() * 510);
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
  std::string image(samdsk::layout::kDiskBytes, '\0');
  const std::string sector = basicSector();
  std::vector<std::pair<int, int>> order;
  for (int cylinder = 0; cylinder < 80; ++cylinder)
    for (int side = 0; side < 2; ++side)
      for (int s = 1; s <= 10; ++s) order.emplace_back(cylinder + 128 * side, s);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [track, s] = order[i];
    const std::size_t at = static_cast<std::size_t>(samdsk::ImageReader::sectorPosition(track, s));
    image.replace(at, 510, sector, 0, 510);
    const bool last = i + 1 == order.size();
    image[at + 510] = static_cast<char>(last ? 0 : order[i + 1].first);
    image[at + 511] = static_cast<char>(last ? 0 : order[i + 1].second);
  }
  std::string record(256, '\0');
  record[0] = 10;
  record[13] = 0;
  record[14] = 1;
  const samdsk::DirectoryEntry entry{record};

  for (auto _ : state) {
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
  state.SetBytesProcessed(state.iterations() * 1600 * 510);
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1600 * 510,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkLongestFile)->Unit(benchmark::kMillisecond);

}  // namespace
