#pragma once
// The renderer's real surroundings for tests: a started console over a fake
// display, cleared in the normal colours with the cursor at row 1, column 1,
// and a printer output over a fake port.

#include <string>

#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "fakes.hpp"
#include "render/mirrored_output.hpp"
#include "render/output_switches.hpp"
#include "render/render_state.hpp"

namespace samdsk::testing {

inline constexpr std::uint8_t kNormalAttribute = 0x17;  // white on blue
inline constexpr std::uint8_t kBannerAttribute = 0x24;  // red on green

// The three ways a file can go out.
inline constexpr OutputSwitches kMirrored{.mirrorToPrinter = true};
inline constexpr OutputSwitches kPaced{.pauseAfterBytes = true};
inline constexpr OutputSwitches kScreenOnly{};

struct RenderHarness {
  explicit RenderHarness(OutputSwitches switches = kMirrored)
      : switches(switches), output(console, printer, switches.mirrorToPrinter) {
    console.start();
    console.setColours(kNormalColours);
    console.clearScreen();
  }

  // Moves screen and printer to `column` of the first line and forgets what
  // that sent to the printer.
  void startAtColumn(int column) {
    output.tabTo(column);
    port.received.clear();
  }

  FakeDisplay display;
  FakeKeyboard keyboard;
  FakePrinterPort port;
  FakePacer pacer;
  Console console{display, keyboard};
  PrinterOutput printer{port};
  OutputSwitches switches;
  RenderState state;
  MirroredOutput output;
};

}  // namespace samdsk::testing
