// Writes the seed corpus of the compressed-SAVE fuzzer from bodies built and
// compressed here with our own tools: samdsk_compressed_save_fuzz_seeds
// <corpus-dir>. The seeds in fuzz/corpus/compressed_save were made this way;
// run it again after changing the input layout.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "compressed_save_harness.hpp"
#include "sample_screen.hpp"
#include "save_compressor.hpp"
#include "screen_builder.hpp"

namespace {

using samdsk::fuzzing::CompressedCase;
using samdsk::imaging::ScreenBuilder;

// A screen with stripes and dots, changed colours and a line interrupt.
std::string patterned(int mode) {
  ScreenBuilder screen(mode);
  const int values = mode <= 2 ? 2 : mode == 3 ? 4 : 16;
  for (int y = 0; y < 192; y += 4) {
    for (int x = 0; x < screen.width(); x += y % 8 == 0 ? 1 : 16) {
      screen.setPixel(x, y, (x / 8 + y) % values);
    }
  }
  if (mode <= 2) screen.setAttribute(0, 0, 0xC7);
  screen.setColour(1, 0x2A).addLineInterrupt(60, 1, 0x33, 0x44);
  return screen.body();
}

CompressedCase byteRuns(const std::string& body) {
  return {false, 1, body.size(), samdsk::imaging::encodeByteRuns(body)};
}

CompressedCase nibbleRuns(const std::string& body, int mode) {
  return {true, mode, body.size(), samdsk::imaging::encodeNibbleRuns(body, mode)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: samdsk_compressed_save_fuzz_seeds <corpus-dir>\n";
    return 2;
  }
  try {
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    std::vector<std::pair<std::string, CompressedCase>> seeds;
    std::string everyByte;
    for (int i = 0; i < 600; ++i) everyByte += static_cast<char>(i % 3 == 0 ? 0x41 : i);
    seeds.emplace_back("byte_runs_every_byte", byteRuns(everyByte));
    seeds.emplace_back("byte_runs_mode4", byteRuns(patterned(4)));
    CompressedCase badHead = byteRuns("ABCDEF");
    badHead.stream[0] = 4;
    seeds.emplace_back("byte_runs_bad_head", badHead);
    for (int mode = 1; mode <= 4; ++mode) {
      seeds.emplace_back("nibble_runs_mode" + std::to_string(mode),
                         nibbleRuns(patterned(mode), mode));
    }
    seeds.emplace_back("nibble_runs_sunset", nibbleRuns(samdsk::imaging::sunsetScreen().body(), 4));
    // The pixels, then 0xFFs before the tail and chain padding after it.
    CompressedCase skipped = nibbleRuns(ScreenBuilder(2).body(), 2);
    const std::size_t tail = skipped.stream.size() - 41;
    skipped.stream = skipped.stream.substr(0, tail) + "\xFF\xFF" + skipped.stream.substr(tail) +
                     std::string(20, '\0');
    seeds.emplace_back("nibble_runs_tail_after_0xff", skipped);
    for (const auto& [name, c] : seeds) {
      std::ofstream out(directory / name, std::ios::binary);
      const std::string bytes = samdsk::fuzzing::encodeCompressedInput(c);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + (directory / name).string());
    }
  } catch (const std::exception& failure) {
    std::cerr << "samdsk_compressed_save_fuzz_seeds: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
