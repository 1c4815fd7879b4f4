// The print of the longest file as the program makes it into a pipe or a
// file, without the process around it: the walker, the renderer, the console
// and the real transcript, written to /dev/null. Screen only, no pause.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "host/host.hpp"
#include "longest_image.hpp"
#include "longest_print.hpp"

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
    samdsk::bench::printLongestFile(*display, image, entry);
  }
  ::close(devNull);
  state.SetBytesProcessed(state.iterations() * samdsk::bench::kLongestFileBytes);
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * samdsk::bench::kLongestFileBytes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintLongestFileIntoTheTranscript)->Unit(benchmark::kMillisecond);

}  // namespace
