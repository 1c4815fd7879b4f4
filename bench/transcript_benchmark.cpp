// The print of the longest file as the program makes it into a pipe or a
// file, without the process around it: the walker, the renderer, the console
// and the real transcript, written to /dev/null. Screen only, no pause.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "fakes.hpp"
#include "host/host.hpp"
#include "image/image_reader.hpp"
#include "longest_image.hpp"
#include "render/sector_chain_walker.hpp"

namespace {

void BM_PrintLongestFileIntoTheTranscript(benchmark::State& state) {
  const std::string image = samdsk::bench::longestImage();
  const samdsk::DirectoryEntry entry = samdsk::bench::longestEntry();
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) {
    state.SkipWithError("/dev/null cannot be opened");
    return;
  }
  for (auto _ : state) {
    const auto display = samdsk::makeTranscriptDisplay(devNull);
    samdsk::testing::FakeKeyboard keyboard;
    samdsk::Console console(*display, keyboard);
    console.start();
    samdsk::testing::FakePrinterPort port;
    samdsk::PrinterOutput printer(port);
    samdsk::testing::FakePacer pacer;
    samdsk::testing::FakeFileSystem files;
    files.addFile("DISK.DSK", image);
    samdsk::ImageReader reader(files);
    reader.openImage("disk");
    samdsk::SectorChainWalker(reader, console, printer, pacer).walkChain(entry, {});
    console.end();
  }
  ::close(devNull);
  state.SetBytesProcessed(state.iterations() * samdsk::bench::kLongestFileBytes);
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * samdsk::bench::kLongestFileBytes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintLongestFileIntoTheTranscript)->Unit(benchmark::kMillisecond);

}  // namespace
