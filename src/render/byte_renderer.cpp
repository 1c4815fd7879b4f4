#include "render/byte_renderer.hpp"

#include "common/byte_string.hpp"
#include "disk/layout.hpp"

namespace samdsk {

namespace {

bool isPrintable(char byte) {
  const int value = static_cast<unsigned char>(byte);
  return value >= control::kFirstPrintable && value <= control::kLastPrintable;
}

}  // namespace

void ByteRenderer::renderSector(std::string_view record) {
  // Text is mostly runs of printable bytes between tokens and line breaks.
  // A run leaves the control state and the prefix flag as they are and the
  // line-start flag at 0, whatever its length, so it goes out in one call
  // that prints its bytes as one-byte texts; every other byte takes the
  // steps of renderByte.
  const std::string_view data = record.substr(0, layout::kSectorDataBytes);
  std::size_t next = 0;
  while (next < data.size()) {
    if (const std::size_t run = plainTextRun(data.substr(next)); run > 0) {
      output_.screenCharacters(data.substr(next, run));
      state_.lineStartFlag = false;
      next += run;
      // The run ended at a byte that is not printable, or at the end.
      if (next == data.size()) break;
    }
    renderByte(static_cast<unsigned char>(data[next]));
    ++next;
  }
  // The positions a short record does not reach.
  for (std::size_t missing = next; missing < layout::kSectorDataBytes; ++missing) renderByte(-1);
}

std::size_t ByteRenderer::plainTextRun(std::string_view data) const {
  if (!printsRunsAtOnce_ || state_.prefixFlag || state_.controlState != ControlState::kText) {
    return 0;
  }
  std::size_t length = 0;
  while (length < data.size() && isPrintable(data[length])) ++length;
  return length;
}

// The tests run in a fixed order and the first that ends the step wins; a
// step that ends early gets no pause. A line break does not end its step: it
// falls through the tests below, none of which takes a 13 in Text, to the
// pause.
void ByteRenderer::renderByte(int byte) {
  if (state_.prefixFlag) {
    keywords_.prefixedKeyword(byte);
    return;
  }
  if (state_.controlState == ControlState::kText && byte == control::kLineBreak) {
    output_.newLine();
    output_.tabTo(kLeftMarginColumn);
    state_.lineStartFlag = true;
  }
  if (state_.controlState == ControlState::kSkipOne) {
    state_.controlState = ControlState::kText;
    return;
  }
  if (state_.controlState == ControlState::kSkipTwo) {
    state_.controlState = ControlState::kSkipOne;
    return;
  }
  // An escape starts afresh even where a TAB column was due.
  if (byte == control::kEscape) {
    state_.controlState = ControlState::kSkipTwo;
    return;
  }
  if (state_.controlState == ControlState::kTabColumn) {
    state_.controlState = ControlState::kSkipOne;
    // The file's column 0 is the margin; a missing byte (-1) lands one left of it.
    output_.tabTo(byte + kLeftMarginColumn);
    state_.lineStartFlag = true;
    return;
  }
  if (byte == control::kTab) {
    state_.controlState = ControlState::kTabColumn;
    return;
  }
  if (byte >= control::kFirstPrintable && byte <= control::kLastPrintable) {
    const char character = static_cast<char>(byte);
    output_.text(std::string_view(&character, 1));
    state_.lineStartFlag = false;
  }
  if (byte >= token::kFirstMain) keywords_.mainKeyword(byte);
  if (pauseAfterBytes_) pacer_.pauseAfterByte();
}

}  // namespace samdsk
