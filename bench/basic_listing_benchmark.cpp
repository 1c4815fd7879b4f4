// The numbered BASIC listing of the largest program a disk can hold, per
// byte, against the dialogue's renderer on the same bytes; and the whole
// `samdsk basic` command on a disk holding it.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "basic_tokeniser.hpp"
#include "commands/command_line.hpp"
#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "disk/basic/basic_listing.hpp"
#include "fake_command_io.hpp"
#include "fakes.hpp"
#include "image_builder.hpp"
#include "null_display.hpp"
#include "render/byte_renderer.hpp"
#include "render/mirrored_output.hpp"
#include "render/output_switches.hpp"

namespace {

using samdsk::bench::NullDisplay;
using samdsk::imaging::BasicProgramBuilder;
using samdsk::testing::FakeKeyboard;

// A file can have every data sector of the disk: 1,560 sectors of 510 bytes,
// its 9-byte header first.
constexpr std::size_t kLargestBody = 1'560 * 510 - 9;

const char* const kLines =
    "10 REM Higher or Lower, a card game for the SAM Coupe\n"
    "20 FOR i=1 TO 13: READ c$(i): NEXT i\n"
    "30 PRINT AT 10,4;\"Higher or lower (H/L)? \";\n"
    "40 LET k$=INKEY$: LOOP IF k$<>\"h\" AND k$<>\"l\"\n"
    "50 LET nxt=INT (RND*13)+1: showcard nxt\n"
    "60 IF score>best THEN LET best=score: BEEP 0.1,12\n"
    "70 PRINT \"{16}{2}Best so far: \";best;TAB 8;1.5E-3\n"
    "80 DEF PROC showcard n: LOCAL s$: END PROC\n";

// Program lines filling the largest body, numbered 1, 2, 3..., then the end
// marker: the program length is the body's length.
std::string largestProgram() {
  const std::string block = BasicProgramBuilder().lines(kLines).build().body;
  std::vector<std::string_view> lines;  // each without its number
  for (std::size_t at = 0; static_cast<unsigned char>(block[at]) != 0xff;) {
    const std::size_t length =
        static_cast<unsigned char>(block[at + 2]) | static_cast<unsigned char>(block[at + 3]) << 8;
    lines.push_back(std::string_view(block).substr(at + 2, 2 + length));
    at += 4 + length;
  }
  std::string program;
  for (std::size_t i = 0; program.size() + 2 + lines[i % lines.size()].size() + 1 <= kLargestBody;
       ++i) {
    const std::size_t number = i + 1;
    program += static_cast<char>(number >> 8);
    program += static_cast<char>(number & 0xff);
    program += lines[i % lines.size()];
  }
  return program + '\xff';
}

const std::string& program() {
  static const std::string bytes = largestProgram();
  return bytes;
}

void perByte(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bytes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void listLargestProgram(benchmark::State& state, bool showHiddenNumbers) {
  const std::string& body = program();
  for (auto _ : state) {
    samdsk::BasicListing listing =
        samdsk::listBasicProgram(body, body.size(), {.showHiddenNumbers = showHiddenNumbers});
    benchmark::DoNotOptimize(listing);
  }
  state.counters["lines"] =
      static_cast<double>(samdsk::listBasicProgram(body, body.size()).lines.size());
  perByte(state, body.size());
}

void BM_ListLargestProgram(benchmark::State& state) {
  listLargestProgram(state, false);
}
void BM_ListLargestProgramWithHiddenNumbers(benchmark::State& state) {
  listLargestProgram(state, true);
}
BENCHMARK(BM_ListLargestProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLargestProgramWithHiddenNumbers)->Unit(benchmark::kMillisecond);

// The same bytes through the dialogue's renderer, screen only, in the
// 510-byte pieces the walker hands it.
void BM_RenderLargestProgram(benchmark::State& state) {
  const std::string& body = program();
  for (auto _ : state) {
    NullDisplay display;
    FakeKeyboard keyboard;
    samdsk::Console console(display, keyboard);
    console.start();
    samdsk::testing::FakePrinterPort port;
    samdsk::PrinterOutput printer(port);
    samdsk::testing::FakePacer pacer;
    const samdsk::OutputSwitches switches{};  // screen only, at full speed
    samdsk::MirroredOutput output(console, printer, switches.mirrorToPrinter);
    samdsk::RenderState renderState;
    samdsk::ByteRenderer renderer(output, pacer, renderState, switches);
    for (std::size_t at = 0; at < body.size(); at += 510)
      renderer.renderSector(body.substr(at, 510));
  }
  perByte(state, body.size());
}
BENCHMARK(BM_RenderLargestProgram)->Unit(benchmark::kMillisecond);

// `samdsk basic` as the command line runs it: the image decoded, every file
// read and checked, the program found and listed, the text written out.
void BM_BasicCommandOnLargestProgram(benchmark::State& state) {
  const std::string& body = program();
  samdsk::imaging::ImageBuilder disk;
  disk.allocateAsDos();
  samdsk::imaging::SamFile big;
  big.name = "BIG";
  big.type = 16;
  big.body = body;
  big.start = 23765;
  disk.addSamFile(big);
  samdsk::testing::FakeCommandIo io;
  io.files["big.mgt"] = disk.bytes();
  const std::vector<std::string> arguments = {"samdsk", "basic", "big.mgt", "BIG"};
  for (auto _ : state) {
    io.output.clear();
    if (samdsk::commands::runCommandLine(arguments, io) != 0) state.SkipWithError("basic failed");
    benchmark::DoNotOptimize(io.output);
  }
  perByte(state, body.size());
}
BENCHMARK(BM_BasicCommandOnLargestProgram)->Unit(benchmark::kMillisecond);

}  // namespace
