#include "sample_screen.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace samdsk::imaging {
namespace {

// Palette entries of the picture.
constexpr int kBlack = 0;
constexpr int kSky = 1;
constexpr int kSun = 2;
constexpr int kStar = 3;
constexpr int kSeaDark = 4;
constexpr int kSeaLight = 5;
constexpr int kGlitter = 6;
constexpr int kHills = 7;
constexpr int kFirstRampEntry = 8;  // 8-15: a rainbow shown in the bar

constexpr int kHorizon = 120;
constexpr int kBarTop = 180;

struct Rgb {
  double red, green, blue;
};

// The SAM colour nearest to an RGB: each channel has a high, a middle and a
// shared low bit (red bits 5, 1; green 6, 2; blue 4, 0; bit 3 low), its
// level v of 0..7 shown as v * 255 / 7.
std::uint8_t nearestColour(Rgb want) {
  std::uint8_t best = 0;
  double bestDistance = 1e9;
  for (int colour = 0; colour < 128; ++colour) {
    const auto level = [colour](int high, int middle) {
      const int v = ((colour >> high) & 1) * 4 + ((colour >> middle) & 1) * 2 + ((colour >> 3) & 1);
      return v * 255.0 / 7.0;
    };
    const double r = level(5, 1) - want.red;
    const double g = level(6, 2) - want.green;
    const double b = level(4, 0) - want.blue;
    const double distance = r * r + g * g + b * b;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint8_t>(colour);
    }
  }
  return best;
}

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
          a.blue + (b.blue - a.blue) * t};
}

// Height of the hills above the horizon at column x.
int hillHeight(int x) {
  const double t = x / 256.0 * 6.283;
  return static_cast<int>(9 + 6 * std::sin(t * 1.5 + 0.7) + 4 * std::sin(t * 4.0));
}

}  // namespace

ScreenBuilder sunsetScreen() {
  ScreenBuilder screen(4);
  const Rgb night{0, 0, 70};
  const Rgb dusk{190, 60, 110};
  const Rgb glow{255, 170, 40};

  const std::array<std::pair<int, std::uint8_t>, 8> fixed = {{
      {kBlack, 0x00},
      {kStar, 0x7F},
      {kSeaDark, 0x01},
      {kSeaLight, 0x11},
      {kGlitter, nearestColour({255, 200, 60})},
      {kHills, nearestColour({40, 20, 40})},
      {kSky, nearestColour(night)},
      {kSun, nearestColour({255, 255, 110})},
  }};
  for (const auto& [entry, colour] : fixed) {
    screen.setColour(entry, colour).setAlternateColour(entry, colour);
  }
  screen.setAlternateColour(kStar, 0x08);  // the stars dim in the other frame
  // A rainbow for the bar.
  const std::array<Rgb, 8> rainbow = {{{255, 0, 0},
                                       {255, 140, 0},
                                       {255, 255, 0},
                                       {0, 220, 0},
                                       {0, 255, 255},
                                       {0, 80, 255},
                                       {140, 0, 255},
                                       {255, 0, 200}}};
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t colour = nearestColour(rainbow[static_cast<std::size_t>(i)]);
    screen.setColour(kFirstRampEntry + i, colour).setAlternateColour(kFirstRampEntry + i, colour);
  }

  // The sky: one entry, a new colour every 8 lines down to the horizon.
  for (int line = 7; line < kHorizon; line += 8) {
    const double t = (line + 1) / static_cast<double>(kHorizon);
    const Rgb sky = t < 0.5 ? mix(night, dusk, t * 2) : mix(dusk, glow, t * 2 - 1);
    const std::uint8_t colour = nearestColour(sky);
    screen.addLineInterrupt(line, kSky, colour, colour);
  }
  // The sun turns orange towards the horizon.
  screen.addLineInterrupt(95, kSun, nearestColour({255, 200, 60}), nearestColour({255, 200, 60}));
  screen.addLineInterrupt(107, kSun, nearestColour({255, 140, 30}), nearestColour({255, 140, 30}));
  // The sea darkens twice further down.
  screen.addLineInterrupt(150, kSeaLight, 0x10, 0x10);
  screen.addLineInterrupt(165, kSeaDark, 0x00, 0x00);

  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 256; ++x) {
      int entry = kSky;
      if (y >= kBarTop) {
        // All 16 entries, as the bottom lines show them, a black line between.
        entry = y == kBarTop || x % 16 == 15 ? kBlack : x / 16;
      } else if (y < kHorizon) {
        const double dx = x - 128.0;
        const double dy = y - 104.0;
        if (dx * dx + dy * dy < 34.0 * 34.0) entry = kSun;
        if (y >= kHorizon - hillHeight(x) && (x < 70 || x > 180)) entry = kHills;
        // Stars: a sparse scatter in the dark top of the sky.
        if (entry == kSky && y < 56 && ((x * 7 + y * 13) * 31 + x * y) % 97 == 0) entry = kStar;
      } else {
        // The sea in wavy stripes, the sun's glitter a narrowing path.
        const int wave = static_cast<int>(3 * std::sin(x / 9.0 + y * 0.9));
        entry = ((y + wave) / 3) % 2 == 0 ? kSeaDark : kSeaLight;
        const int half = 30 - (y - kHorizon) / 3;
        if (std::abs(x - 128 + wave * 2) < half && (x + y * 3) % 5 < 2) entry = kGlitter;
      }
      screen.setPixel(x, y, entry);
    }
  }
  return screen;
}

ImageBuilder sunsetDisk() {
  // As SAVE "SUNSET" SCREEN$ leaves it on an empty disk: the first sector
  // track 4 sector 1, loaded where SCREEN$ files are, 0x20 at byte 220.
  const ScreenBuilder screen = sunsetScreen();
  SamFile file;
  file.name = "SUNSET";
  file.type = 20;
  file.body = screen.body();
  file.start = 507'904;
  file.screenMode = screen.mode();
  file.recordFlags = 0x20;
  ImageBuilder disk;
  disk.allocateAsDos();
  disk.addSamFile(file);
  return disk;
}

}  // namespace samdsk::imaging
