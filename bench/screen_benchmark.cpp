// Pictures a second: a SCREEN$ of each mode decoded, and decoded then
// encoded as PNG. Two kinds of picture: noise (every pixel random, the worst
// case for PNG's compression) and the sample sunset (mode 4, a picture as
// people draw them). Each screen has a few line interrupts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "commands/png_encoder.hpp"
#include "disk/screen/screen_decoder.hpp"
#include "sample_screen.hpp"
#include "screen_builder.hpp"

namespace {

using samdsk::disk::FlashFrame;
using samdsk::disk::Picture;

// Seeded with the mode, so every run draws the same noise and its PNG sizes can be compared with
// another run's.
std::vector<std::uint8_t> noiseBody(int mode) {
  samdsk::imaging::ScreenBuilder screen(mode);
  std::mt19937 random(static_cast<unsigned>(mode));
  // The values a pixel can take: 2 in modes 1 and 2, 4 in mode 3, 16 in mode 4. Each divides 2^32,
  // so the remainder below favours none.
  const int values = mode <= 2 ? 2 : mode == 3 ? 4 : 16;
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      screen.setPixel(x, y, static_cast<int>(random() % static_cast<unsigned>(values)));
    }
    if (mode <= 2) {
      // One attribute for each 8 pixels of the line, so 32 a line.
      for (int x = 0; x < 256; x += 8)
        screen.setAttribute(x, y, static_cast<std::uint8_t>(random()));
    }
  }
  for (int line = 20; line < 192; line += 40) screen.addLineInterrupt(line, 1, 0x22, 0x44);
  const std::string body = screen.body();
  return {body.begin(), body.end()};
}

std::vector<std::uint8_t> sunsetBody() {
  const std::string body = samdsk::imaging::sunsetScreen().body();
  return {body.begin(), body.end()};
}

// std::get throws if the decoder returned anything but a picture, so a failed decode can't be
// timed as a fast one.
Picture decode(const std::vector<std::uint8_t>& body, int mode) {
  return std::get<Picture>(samdsk::disk::decodeScreen(body, mode, FlashFrame::kNormal));
}

// The picture is made and destroyed inside the loop, so its memory is part of the cost.
void Decode(benchmark::State& state, const std::vector<std::uint8_t>& body, int mode) {
  for (auto _ : state) {
    Picture picture = decode(body, mode);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void DecodeAndEncodePng(benchmark::State& state, const std::vector<std::uint8_t>& body, int mode) {
  std::size_t pngBytes = 0;
  for (auto _ : state) {
    // The decode is timed too; the cost of the encoding alone is the difference from Decode on the
    // same body.
    const std::vector<std::uint8_t> png = samdsk::commands::encodePng(decode(body, mode));
    pngBytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

// The bodies are static because the benchmarks run after this function has returned, and the
// lambdas still refer to them then.
void registerAll() {
  static const std::vector<std::vector<std::uint8_t>> noise = {noiseBody(1), noiseBody(2),
                                                               noiseBody(3), noiseBody(4)};
  static const std::vector<std::uint8_t> sunset = sunsetBody();
  for (int mode = 1; mode <= 4; ++mode) {
    const auto& body = noise[static_cast<std::size_t>(mode - 1)];
    const std::string suffix = "/mode" + std::to_string(mode) + "/noise";
    // mode is captured by value, since the loop variable is gone when the benchmark runs; body
    // refers into the static noise.
    benchmark::RegisterBenchmark(("Decode" + suffix).c_str(),
                                 [&body, mode](benchmark::State& s) { Decode(s, body, mode); });
    benchmark::RegisterBenchmark(
        ("DecodeAndEncodePng" + suffix).c_str(),
        [&body, mode](benchmark::State& s) { DecodeAndEncodePng(s, body, mode); });
  }
  benchmark::RegisterBenchmark("Decode/mode4/sunset",
                               [](benchmark::State& s) { Decode(s, sunset, 4); });
  benchmark::RegisterBenchmark("DecodeAndEncodePng/mode4/sunset",
                               [](benchmark::State& s) { DecodeAndEncodePng(s, sunset, 4); });
}

// Initialising this constant is what calls registerAll, before main runs the benchmarks; the comma
// discards the void result and leaves 0 as the value.
const int registered = (registerAll(), 0);

}  // namespace
