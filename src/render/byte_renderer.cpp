#include "render/byte_renderer.hpp"

#include "common/byte_string.hpp"

namespace samdsk {

void ByteRenderer::renderSector(std::string_view record) {
  for (int position = sector::kFirstDataByte; position <= sector::kLastDataByte; ++position) {
    renderByte(byteAt(record, position));
  }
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
