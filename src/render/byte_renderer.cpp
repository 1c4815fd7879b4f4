#include "render/byte_renderer.hpp"

#include "common/blocks.hpp"
#include "disk/record/layout.hpp"

namespace samdsk {

namespace {

bool isPrintable(int byte) {
  return byte >= control::kFirstPrintable && byte <= control::kLastPrintable;
}

// How many bytes `data` starts with that are printable.
std::size_t printableLength(std::string_view data) {
  return blocks::leadingInRange(data, control::kFirstPrintable, control::kLastPrintable);
}

}  // namespace

void ByteRenderer::renderSector(std::string_view record) {
  std::string_view rest = record.substr(0, layout::kSectorDataBytes);
  const std::size_t reached = rest.size();
  while (!rest.empty()) rest.remove_prefix(renderStep(rest));
  // The positions a short record does not reach.
  for (std::size_t missing = reached; missing < layout::kSectorDataBytes; ++missing) renderStep({});
  output_.send();
}

void ByteRenderer::renderByte(int byte) {
  const char character = static_cast<char>(byte);
  renderStep(byte < 0 ? std::string_view() : std::string_view(&character, 1));
  output_.send();
}

// The tests run in a fixed order and the first that ends the step wins; a
// step that ends early gets no pause. A line break does not end its step: it
// falls through the tests below, none of which takes a 13 in Text, to the
// pause. Text that shows as itself and keyword tokens, the commonest steps
// by far, are tested first: in Text with no prefix pending, none of the
// other tests takes a printable byte or one from 133 up. Inlined into the
// sector's loop: a call a step costs about as much as a short step.
[[gnu::always_inline]] inline std::size_t ByteRenderer::renderStep(std::string_view data) {
  const int byte = data.empty() ? -1 : static_cast<unsigned char>(data.front());
  const bool plainText = !state_.prefixFlag && state_.controlState == ControlState::kText;
  if (plainText && isPrintable(byte)) {
    const std::size_t length = printsRunsAtOnce_ ? printableLength(data) : 1;
    output_.characters(data.substr(0, length));
    state_.lineStartFlag = false;
    if (pauseAfterBytes_) pause();
    return length;
  }
  if (plainText && byte >= token::kFirstMain) {
    keywords_.mainKeyword(byte);
    if (pauseAfterBytes_) pause();
    return 1;
  }
  if (state_.prefixFlag) {
    keywords_.prefixedKeyword(byte);
    return 1;
  }
  if (state_.controlState == ControlState::kText && byte == control::kLineBreak) {
    output_.newLine();
    output_.tabTo(kLeftMarginColumn);
    state_.lineStartFlag = true;
  }
  if (state_.controlState == ControlState::kSkipOne) {
    state_.controlState = ControlState::kText;
    return 1;
  }
  if (state_.controlState == ControlState::kSkipTwo) {
    state_.controlState = ControlState::kSkipOne;
    return 1;
  }
  // An escape starts afresh even where a TAB column was due.
  if (byte == control::kEscape) {
    state_.controlState = ControlState::kSkipTwo;
    return 1;
  }
  if (state_.controlState == ControlState::kTabColumn) {
    state_.controlState = ControlState::kSkipOne;
    // The file's column 0 is the margin; a missing byte (-1) lands one left of it.
    output_.tabTo(byte + kLeftMarginColumn);
    state_.lineStartFlag = true;
    return 1;
  }
  if (byte == control::kTab) {
    state_.controlState = ControlState::kTabColumn;
    return 1;
  }
  if (pauseAfterBytes_) pause();
  return 1;
}

void ByteRenderer::pause() {
  output_.beforePause();
  pacer_.pauseAfterByte();
}

}  // namespace samdsk
