#pragma once
// The renderer's state, carried from sector to sector of one file.

namespace samdsk {

// Where the renderer stands in a control sequence.
enum class ControlState {
  kText,       // text, or the start of a control sequence
  kTabColumn,  // after 23: the next byte is the TAB column (unless it is 27)
  kSkipOne,    // the next byte is swallowed
  kSkipTwo,    // the next two bytes are swallowed
};

struct RenderState {
  ControlState controlState = ControlState::kText;
  bool prefixFlag = false;     // a 255 was seen: the next byte is a prefixed keyword
  bool lineStartFlag = false;  // after a line break, TAB column or spaced keyword
};

}  // namespace samdsk
