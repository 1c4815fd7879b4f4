// The cost of reading an image: sectors in disk order, sectors far apart
// (the units between them read and dropped on the way), and the directory
// pass, all over an image held in memory.

#include <benchmark/benchmark.h>

#include <string>

#include "disk/record/layout.hpp"
#include "fakes.hpp"
#include "image/image_reader.hpp"
#include "longest_image.hpp"

namespace {

using samdsk::ImageReader;

struct OpenImage {
  OpenImage() {
    files.addFile("DISK.DSK", samdsk::bench::longestImage());
    reader.openImage("disk");
  }
  samdsk::testing::FakeFileSystem files;
  ImageReader reader{files};
};

// Every sector once, in the order the longest file's chain takes them.
void BM_ReadEverySectorInDiskOrder(benchmark::State& state) {
  OpenImage image;
  const auto order = samdsk::bench::diskOrder();
  for (auto _ : state) {
    for (const auto& [track, sector] : order)
      benchmark::DoNotOptimize(image.reader.readSector(track, sector));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(samdsk::layout::kDiskBytes));
}
BENCHMARK(BM_ReadEverySectorInDiskOrder)->Unit(benchmark::kMicrosecond);

// Sector 10 of side 1 of every track: 19 sectors read and dropped before
// each one.
void BM_ReadOneSectorATrack(benchmark::State& state) {
  OpenImage image;
  for (auto _ : state) {
    for (int track = 0; track < 80; ++track)
      benchmark::DoNotOptimize(image.reader.readSector(128 + track, 10));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(samdsk::layout::kDiskBytes));
}
BENCHMARK(BM_ReadOneSectorATrack)->Unit(benchmark::kMicrosecond);

// The directory pass from the open on: 80 records, side 1 of each of the
// four tracks skipped.
void BM_OpenAndReadTheDirectory(benchmark::State& state) {
  OpenImage image;
  for (auto _ : state) {
    image.reader.openImage("disk");
    for (int record = 1; record <= 80; ++record) {
      benchmark::DoNotOptimize(image.reader.readBytes(256));
      if (record % 20 == 0) benchmark::DoNotOptimize(image.reader.readBytes(5120));
    }
  }
}
BENCHMARK(BM_OpenAndReadTheDirectory)->Unit(benchmark::kMicrosecond);

}  // namespace
