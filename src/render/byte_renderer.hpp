#pragma once
// Turns the data bytes of a file into text, one byte at a time: 13 ends a line
// at the left margin, 23 c x moves to column c + 10 and drops x, 27 x y drops
// x and y, 32 to 127 show as themselves, 133 to 254 become keyword words, 255
// k becomes the prefixed keyword of k, and every other byte vanishes. The
// control state and the two keyword flags carry over from sector to sector,
// so a sequence begun at the end of one sector goes on at the start of the
// next.

#include <string_view>

#include "render/keyword_tables.hpp"
#include "render/mirrored_output.hpp"
#include "render/output_switches.hpp"
#include "render/pacer.hpp"
#include "render/render_state.hpp"

namespace samdsk {

// The left margin of the file text, on screen and printer alike: a line break
// of the file tabs here, and a TAB control counts its column from here.
inline constexpr int kLeftMarginColumn = 10;

// Control bytes of the file text.
namespace control {
inline constexpr int kLineBreak = 13;
inline constexpr int kTab = 23;     // 23 c x: to column c + 10, x dropped
inline constexpr int kEscape = 27;  // 27 x y: x and y dropped
inline constexpr int kFirstPrintable = 32;
inline constexpr int kLastPrintable = 127;
}  // namespace control

class ByteRenderer {
 public:
  // Prints through `output`, pauses through `pacer` when the switches ask for
  // it, and keeps its control state and flags in `state`, which the walker
  // resets before a file's first sector.
  ByteRenderer(MirroredOutput& output, Pacer& pacer, RenderState& state, OutputSwitches switches)
      : output_(output),
        pacer_(pacer),
        state_(state),
        keywords_(output, state),
        pauseAfterBytes_(switches.pauseAfterBytes),
        printsRunsAtOnce_(!switches.mirrorToPrinter && !switches.pauseAfterBytes) {}

  // Renders data bytes 1 to 510 of `record`; the link bytes are never
  // rendered. Positions a short record does not reach have the value -1. A
  // printer failure is raised through and leaves the rest unrendered.
  void renderSector(std::string_view record);

  // One data byte (0 to 255, or -1 for a position the record did not reach)
  // through the control states.
  void renderByte(int byte);

 private:
  // One step of the control states, the only place where they change: the
  // byte that `data` starts with, or -1 for an empty `data`. Text that shows
  // as itself leaves the states as they are whatever its length, so a
  // printable byte in Text takes the printable bytes right after it into
  // its step when they can go out at once. The bytes of `data` the step
  // took: 1 or more (1 for -1).
  std::size_t renderStep(std::string_view data);
  // The per-byte pause, with the screen shown before it.
  void pause();

  MirroredOutput& output_;
  Pacer& pacer_;
  RenderState& state_;
  KeywordTables keywords_;
  bool pauseAfterBytes_;
  // A run of printable bytes goes to the screen in one call only with the
  // pause off (no pause between its bytes) and the printer off: a printer can
  // fail at any byte, and the state must then be what it would be after the
  // bytes that got out.
  bool printsRunsAtOnce_;
};

}  // namespace samdsk
