#pragma once
// The renderer's state, carried from sector to sector of one file.

#include <string_view>

namespace samdsk {

enum class ControlState {
  kText = 0,       // text, or the start of a control sequence
  kTabColumn = 1,  // after 23: the next byte is the TAB column (unless it is 27)
  kSkipOne = 3,    // the next byte is swallowed
  kSkipTwo = 4,    // the next two bytes are swallowed
};

struct RenderState {
  ControlState controlState = ControlState::kText;
  bool prefixFlag = false;     // a 255 was seen: the next byte is a prefixed keyword
  bool lineStartFlag = false;  // after a line break, TAB column or spaced keyword
};

// How the printer answer switches the output, fixed for a whole file.
struct PrinterAnswerSwitches {
  bool mirrorToPrinter = false;  // the answer is exactly "y"
  bool pauseAfterBytes = false;  // the answer is exactly "n"
};

// The switches of a printer answer, as typed: only the one-byte answers "y"
// and "n" switch anything on; "Y", "N", "yes" and the empty answer leave both
// off.
inline PrinterAnswerSwitches printerAnswerSwitches(std::string_view printerAnswer) {
  return PrinterAnswerSwitches{.mirrorToPrinter = printerAnswer == "y",
                               .pauseAfterBytes = printerAnswer == "n"};
}

}  // namespace samdsk
