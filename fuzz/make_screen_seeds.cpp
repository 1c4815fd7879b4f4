// Writes the seed corpus of the screen fuzzer from screens built here with
// our own screen builder: samdsk_screen_fuzz_seeds <screen-corpus-dir>. The
// seeds in fuzz/corpus/screen were made this way; run it again after changing
// the input layout.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "screen_builder.hpp"
#include "screen_harness.hpp"

namespace {

using samdsk::fuzzing::ScreenCase;
using samdsk::imaging::ScreenBuilder;

// A screen with a little of everything: a pattern of pixels, attributes
// with flash and bright, changed colours and two line interrupts.
std::string patterned(int mode) {
  ScreenBuilder screen(mode);
  const int values = mode <= 2 ? 2 : mode == 3 ? 4 : 16;
  for (int y = 0; y < 192; y += 3) {
    for (int x = 0; x < screen.width(); x += 5) screen.setPixel(x, y, (x + y) % values);
  }
  if (mode <= 2) {
    for (int y = 0; y < 192; y += 8) screen.setAttribute(y, y, static_cast<std::uint8_t>(0xC0 | y));
  }
  screen.setColour(1, 0x2A).setAlternateColour(1, 0x15);
  screen.addLineInterrupt(40, 2, 0x33, 0x44).addLineInterrupt(120, 1, 0x7F, 0x00);
  return screen.body();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: samdsk_screen_fuzz_seeds <screen-corpus-dir>\n";
    return 2;
  }
  try {
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    std::vector<std::pair<std::string, ScreenCase>> seeds;
    for (int mode = 1; mode <= 4; ++mode) {
      ScreenCase c;
      c.modeByte = static_cast<std::uint8_t>(mode - 1);
      c.alternate = mode % 2 == 0;
      c.body = patterned(mode);
      seeds.emplace_back("mode" + std::to_string(mode), c);
    }
    ScreenCase compressed = seeds[0].second;
    compressed.flags = 0x0C;
    seeds.emplace_back("compressed", compressed);
    ScreenCase cut = seeds[1].second;
    cut.body.resize(cut.body.size() - 2);
    seeds.emplace_back("line_interrupt_cut_short", cut);
    for (const auto& [name, c] : seeds) {
      std::ofstream out(directory / name, std::ios::binary);
      const std::string bytes = samdsk::fuzzing::encodeScreenInput(c);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + (directory / name).string());
    }
  } catch (const std::exception& failure) {
    std::cerr << "samdsk_screen_fuzz_seeds: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
